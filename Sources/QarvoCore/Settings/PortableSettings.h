#pragma once
// The switch between the stores of this machine (JSON files and the keyring) and the portable INI
// file: whether portable mode is on and with which file, the passwords it keeps in memory, and the
// decision, for every save of a store, whether the JSON file is written. Used on the main thread.
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace qarvo {

class HostStore;
class OptionStore;

class PortableSettings {
public:
    // The account of the settings' master password, in the keyring or in passwords().
    static inline const std::string masterPasswordAccount = "Vcwfy qmkgow ciotmxpb";

    // The INI file while portable mode is on; none in normal mode.
    static const std::optional<std::filesystem::path>& iniURL();
    static bool isActive() { return iniURL().has_value(); }

    // Saves of the two shared stores are dropped (command line --saveoff, self-test modes).
    static bool saveSuppressed();
    static void setSaveSuppressed(bool suppressed);

    // Account name → password; Keychain works on this map instead of the keyring while isActive().
    static std::map<std::string, std::string>& passwords();

    // Asked first by HostStore::save (optionStore null) and OptionStore::save (hostStore null):
    // true when the save has been dealt with and the JSON file must not be written.
    static bool interceptSave(const HostStore* hostStore, const OptionStore* optionStore);

    // Enters portable mode with the file and the two stores it keeps; the password map starts
    // empty. Leaving clears all three together and empties the map again.
    static void enterPortableMode(std::filesystem::path ini, HostStore* hostStore, OptionStore* optionStore);
    static void leavePortableMode();
};

} // namespace qarvo
