#pragma once
// The portable INI file as the settings back end: whether portable mode is on and with which file,
// the passwords it keeps in memory, and moving them when the mode changes. Entering portable mode
// hands this back end to the two stores and the keyring; leaving hands them the machine's own
// again. Used on the main thread.
#include "Settings/SettingsBackend.h"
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

class PortableSettings final : public SettingsBackend {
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

    // Enters portable mode with the file and the two stores it keeps (handing them and the
    // keyring this back end); the password map starts empty. Leaving hands them the machine's
    // own back end, clears all three together and empties the map again.
    static void enterPortableMode(std::filesystem::path ini, HostStore* hostStore, OptionStore* optionStore);
    static void leavePortableMode();

    // A save of either store writes the INI file (nothing while open() applies what it read).
    bool saveHosts(HostStore& store) override;
    bool saveOptions(OptionStore& store) override;
    std::optional<std::string> password(const std::string& account) override;
    bool setPassword(const std::string& password, const std::string& account) override;
    bool removePassword(const std::string& account) override;

private:
    PortableSettings() = default;
    static PortableSettings& backend();
    bool saveStore();
    void report(const PortableSettingsError& error) const;

    std::optional<std::filesystem::path> iniURL_;
    std::map<std::string, std::string> passwords_;
    HostStore* hostStore_ = nullptr;
    OptionStore* optionStore_ = nullptr;
    bool applying_ = false;
    WriteErrorHandler onWriteError_;
};

} // namespace qarvo
