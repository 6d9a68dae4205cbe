#pragma once
// The switch between the stores of this machine (JSON files and the keyring) and the portable INI
// file: whether portable mode is on and with which file, the passwords it keeps in memory, moving
// them when the mode changes, and the decision, for every save of a store, whether the JSON file
// is written, the INI file or nothing. Used on the main thread.
#include "SettingsFiles/SettingsIO.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qarvo {

class HostStore;
class OptionStore;

// The portable settings file could not be written, or leaving portable mode could not keep every
// setting; the message is ready to show.
class PortableSettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PortableSettings {
public:
    // The account of the settings' master password, in the keyring or in passwords().
    static inline const std::string masterPasswordAccount = "Vcwfy qmkgow ciotmxpb";
    static inline const std::string environmentVariable = "QARVO_INI";
    static inline const std::string fileName = "qarvo.ini";

    // The INI file while portable mode is on; none in normal mode.
    static const std::optional<std::filesystem::path>& iniURL();
    static bool isActive() { return iniURL().has_value(); }

    // Saves of the two shared stores are dropped (command line --saveoff, self-test modes).
    static bool saveSuppressed();
    static void setSaveSuppressed(bool suppressed);

    // Told when a save into the INI file fails, and when leaving portable mode has to keep the file.
    using WriteErrorHandler = std::function<void(const PortableSettingsError&)>;
    static void setOnWriteError(WriteErrorHandler handler);

    // Account name → password; Keychain works on this map instead of the keyring while isActive().
    static std::map<std::string, std::string>& passwords();
    // Keychain's way into the map: a change of the master password rewrites the file at once, so
    // the file is always encrypted with the password the user last chose.
    static void storePassword(const std::string& password, const std::string& account);

    // The file named after "-n"/"--ini" on the command line, else by QARVO_INI, else qarvo.ini
    // beside the executable (our stand-in for the application bundle).
    static std::filesystem::path defaultURL(const std::filesystem::path& executable,
                                            const std::vector<std::string>& arguments,
                                            const std::map<std::string, std::string>& environment);

    // Switches to portable mode with the file's settings. Throws SettingsIOError before changing
    // anything when the file cannot be read or opened. Writes nothing.
    static void open(const std::filesystem::path& file, HostStore& hostStore, OptionStore& optionStore,
                     const SettingsIO::MasterPasswordPrompt& masterPassword);
    // Switches to portable mode with the current settings and writes the file; a failed write
    // undoes the switch and is thrown (PortableSettingsError).
    static void enable(const std::filesystem::path& file, HostStore& hostStore, OptionStore& optionStore);
    // Writes the file from the registered stores now; throws PortableSettingsError.
    static void write();
    // Back to the keyring and the JSON files. The INI file is deleted only when every password and
    // both stores were written; otherwise it stays, onWriteError is told and the result is false.
    static bool disable(HostStore& hostStore, OptionStore& optionStore);

    // Asked first by HostStore::save (optionStore null) and OptionStore::save (hostStore null).
    // None: the caller writes its JSON file. Otherwise the save was dealt with here, and the value
    // says whether the settings reached a file.
    static std::optional<bool> interceptSave(const HostStore* hostStore, const OptionStore* optionStore);

    // Enters portable mode with the file and the two stores it keeps; the password map starts
    // empty. Leaving clears all three together and empties the map again.
    static void enterPortableMode(std::filesystem::path ini, HostStore* hostStore, OptionStore* optionStore);
    static void leavePortableMode();
};

} // namespace qarvo
