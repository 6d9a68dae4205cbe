#pragma once
// Passwords kept out of the host records and the JSON stores, under an account name (a host's id,
// "history:<UUID>", "fwallPass", the master-password account), kept by the settings back end it
// was handed: items of the Secret Service (service "Qarvo Mac") until then.
#include <optional>
#include <string>

namespace qarvo {

class SettingsBackend;

struct Keychain {
    static inline const std::string service = "Qarvo Mac";

    // Hands the keyring the back end chosen at start or at a switch of portable mode.
    static void use(SettingsBackend& backend);
    // The back end in use now.
    static SettingsBackend& backend();

    // The stored password, or none (never stored, unreadable, no Secret Service).
    static std::optional<std::string> password(const std::string& account);
    // Stores the password, replacing the account's item in place, or removes it when the password
    // is empty. The old password stays until the new one is stored. Returns whether it worked.
    static bool setPassword(const std::string& password, const std::string& account);
    // Removes the account's password ("delete" is a C++ keyword). Returns false only when the
    // store reported an error.
    static bool remove(const std::string& account);
};

} // namespace qarvo
