#pragma once
// Where the settings are kept: this machine's JSON stores and keyring, or one portable INI file.
// Chosen at start (and when the user switches portable mode) and handed to the stores and to the
// keyring, which then save and look up passwords through it without asking which one it is.
#include <optional>
#include <string>

namespace qarvo {

class HostStore;
class OptionStore;

class SettingsBackend {
public:
    virtual ~SettingsBackend() = default;

    // Keeps the store's settings; true when they reached a file.
    virtual bool saveHosts(HostStore& store) = 0;
    virtual bool saveOptions(OptionStore& store) = 0;

    // The password kept under the account, or none.
    virtual std::optional<std::string> password(const std::string& account) = 0;
    // Keeps the password (an empty one removes the account's password); false when it failed.
    virtual bool setPassword(const std::string& password, const std::string& account) = 0;
    // False only when the store reported an error.
    virtual bool removePassword(const std::string& account) = 0;
};

} // namespace qarvo
