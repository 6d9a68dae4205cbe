#pragma once
// The settings a start-up mode works on once it has taken the launch over: saves of the host and
// option stores are dropped, passwords live in memory, and the user-defaults and application-data
// files go to a private folder of the run. The modes run on the user's own account: nothing they
// do (answers they give, hosts they connect to, certificates they trust) may reach the user's
// settings, keyring or files. Switched back when it goes.
#include "Settings/SettingsBackend.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace qarvo {

class ScratchSettings final : public SettingsBackend {
public:
    // Switches the process over. Throws std::system_error when the private folder cannot be made.
    ScratchSettings();
    ~ScratchSettings() override;
    ScratchSettings(const ScratchSettings&) = delete;
    ScratchSettings& operator=(const ScratchSettings&) = delete;

    bool saveHosts(HostStore& store) override;
    bool saveOptions(OptionStore& store) override;
    std::optional<std::string> password(const std::string& account) override;
    bool setPassword(const std::string& password, const std::string& account) override;
    bool removePassword(const std::string& account) override;

private:
    // What the process used before, given back at the end.
    struct Previous {
        SettingsBackend& hosts;
        SettingsBackend& options;
        SettingsBackend& keyring;
        bool savesSuppressed;
        std::optional<std::string> dataHome, configHome;
    };

    const Previous previous_;
    const std::filesystem::path folder_;
    std::mutex mutex_;
    std::map<std::string, std::string> passwords_;
};

} // namespace qarvo
