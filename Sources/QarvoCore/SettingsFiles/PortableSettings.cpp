/*
 * Keeps one process-wide record of whether the settings live in an INI file, which file that is,
 * and which two stores it mirrors. open() and enable() enter that mode, write() exports the
 * registered stores to the file, and disable() carries passwords and settings back to the machine.
 * Saves of a store come in through interceptSave(), which turns them into a write() while the mode
 * is on. Entering and leaving both empty the password map, so passwords are filled in after
 * entering and copied out before leaving.
 */
#include "SettingsFiles/PortableSettings.h"

#include "Platform/AppPaths.h"
#include "Platform/AtomicFile.h"
#include "Platform/StringHelpers.h"
#include "Settings/AppLanguage.h"
#include "Settings/HostStore.h"
#include "Settings/Keychain.h"
#include "Settings/OptionStore.h"
#include "SettingsFiles/RandomSourceError.h"

#include <system_error>

namespace qarvo {

namespace {

// The file and the two store pointers are set and cleared together. The stores are not owned, so
// they must live until portable mode is left. The save switch and the error handler survive a
// change of mode.
struct State {
    std::optional<std::filesystem::path> iniURL;
    bool saveSuppressed = false;
    std::map<std::string, std::string> passwords;
    HostStore* hostStore = nullptr;
    OptionStore* optionStore = nullptr;
    bool applying = false;
    PortableSettings::WriteErrorHandler onWriteError;
};

State& state() {
    static State s;
    return s;
}

// Set while open() applies what it read: the stores' saves then write nothing.
class Applying {
public:
    // The destructor clears the flag on an exception too. It is a plain flag, not a counter, so an
    // inner instance would end the outer one's protection.
    Applying() { state().applying = true; }
    ~Applying() { state().applying = false; }
    Applying(const Applying&) = delete;
    Applying& operator=(const Applying&) = delete;
};

// "~/a.ini" is cut to "a.ini" before joining, because joining a path that starts with "/" would
// replace the home folder. Forms such as "~name/a.ini" pass through unchanged.
std::filesystem::path expandedTilde(const std::string& path) {
    if (path == "~") return AppPaths::home();
    if (path.starts_with("~/")) return AppPaths::home() / path.substr(2);
    return path;
}

// Made absolute at once, so that a later change of the working directory does not move the file.
// Normalising works on the text alone and does not resolve symbolic links.
std::filesystem::path fileURL(const std::string& path) {
    return std::filesystem::absolute(expandedTilde(path)).lexically_normal();
}

PortableSettingsError writeError(const std::filesystem::path& file, const std::string& reason) {
    return PortableSettingsError(L("設定ファイル " + file.string() + " を書き込めません: " + reason,
                                   "Cannot write the settings file " + file.string() + ": " + reason));
}

void report(const PortableSettingsError& error) {
    if (state().onWriteError) state().onWriteError(error);
}

// Every account whose password moves with the settings: the default host, the hosts, the history
// entries and the master password.
std::vector<std::string> accountsOf(const HostStore& hostStore, const OptionStore& optionStore) {
    // An id that occurs twice does no harm, since enable() collects the passwords in a map.
    std::vector<std::string> accounts = {hostStore.defaultSetting.id};
    for (const auto& host : hostStore.allHosts())
        accounts.push_back(host.id);
    for (const auto& entry : optionStore.options.history)
        accounts.push_back(entry.id);
    accounts.push_back(PortableSettings::masterPasswordAccount);
    return accounts;
}

} // namespace

const std::optional<std::filesystem::path>& PortableSettings::iniURL() {
    return state().iniURL;
}

bool PortableSettings::saveSuppressed() {
    return state().saveSuppressed;
}

void PortableSettings::setSaveSuppressed(bool suppressed) {
    state().saveSuppressed = suppressed;
}

void PortableSettings::setOnWriteError(WriteErrorHandler handler) {
    state().onWriteError = std::move(handler);
}

std::map<std::string, std::string>& PortableSettings::passwords() {
    return state().passwords;
}

void PortableSettings::storePassword(const std::string& password, const std::string& account) {
    // An empty password means no entry, and write() exports a missing password as an empty one.
    if (password.empty()) {
        passwords().erase(account);
    } else {
        passwords()[account] = password;
    }
    // Host passwords wait in the map until the next write().
    if (account != masterPasswordAccount || !isActive()) return;
    try {
        write();
    } catch (const PortableSettingsError& error) {
        // The map keeps the new password after a failed write, so the next write() uses it again.
        report(error);
    }
}

std::filesystem::path PortableSettings::defaultURL(const std::filesystem::path& executable,
                                                   const std::vector<std::string>& arguments,
                                                   const std::map<std::string, std::string>& environment) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // Compared in lower case, so "-N" and "--INI" count as well.
        const std::string option = asciiLowercased(arguments[i]);
        if (option != "-n" && option != "--ini") continue;
        if (i + 1 < arguments.size()) return fileURL(arguments[i + 1]);
        break; // only the first counts, and it names nothing
    }
    // An empty variable counts as unset.
    if (const auto variable = environment.find(environmentVariable);
        variable != environment.end() && !variable->second.empty())
        return fileURL(variable->second);
    return executable.parent_path() / fileName;
}

void PortableSettings::open(const std::filesystem::path& file, HostStore& hostStore, OptionStore& optionStore,
                            const SettingsIO::MasterPasswordPrompt& masterPassword) {
    std::string accepted;
    // The import comes first because it can throw, and at this point neither the mode nor the
    // stores have changed.
    ImportedSettings settings = SettingsIO::importSettingsFrom(file, true, masterPassword, accepted);

    // The mode must be on before the settings are applied: Keychain then puts the imported
    // passwords into the map instead of the keyring. Entering later would empty the map again.
    enterPortableMode(file, &hostStore, &optionStore);
    const Applying applying;
    SettingsIO::applyWithKeychain(std::move(settings), hostStore, optionStore, true);
    // Set after the import is applied, so that it holds whatever value the file's options carried.
    optionStore.options.regType = 1;
    if (!accepted.empty()) passwords()[masterPasswordAccount] = accepted;
}

void PortableSettings::enable(const std::filesystem::path& file, HostStore& hostStore,
                              OptionStore& optionStore) {
    // When the mode is already on, the call does nothing, even if it names another file.
    if (isActive()) return;
    // Read while the keyring is still the password store.
    std::map<std::string, std::string> moved;
    for (const auto& account : accountsOf(hostStore, optionStore))
        if (const auto password = Keychain::password(account)) moved[account] = *password;

    // Set before write(), so that the exported options already contain it.
    optionStore.options.regType = 1;
    enterPortableMode(file, &hostStore, &optionStore);
    // Must stand between entering, which empties the map, and write(), which takes the passwords
    // from it.
    passwords() = std::move(moved);
    try {
        write();
    } catch (const PortableSettingsError&) {
        // The keyring was only read, so emptying the map here loses no password.
        leavePortableMode();
        optionStore.options.regType = 0;
        throw;
    }
}

void PortableSettings::write() {
    const State& s = state();
    // Does nothing outside portable mode or while open() is applying a file.
    if (!s.iniURL || s.applying || !s.hostStore || !s.optionStore) return;
    const auto master = s.passwords.find(masterPasswordAccount);
    // While the mode is on, this lookup reads the password map and not the keyring.
    const SettingsIO::PasswordSource password = [](const HostSetting& host) {
        return Keychain::password(host.id).value_or("");
    };
    try {
        const std::string data = SettingsIO::exportIni(
            s.hostStore->nodes, s.hostStore->defaultSetting, s.optionStore->options, password,
            master == s.passwords.end() ? "" : master->second, std::nullopt, 0);
        // The whole text is built before the file is touched, so a failed export leaves the old
        // file as it was. Mode 0600 gives access to the owner alone, as the file holds passwords.
        AtomicFile::write(*s.iniURL, data, 0600);
    } catch (const std::system_error& error) {
        // Both kinds of failure become a PortableSettingsError, the one type that the callers here
        // catch.
        throw writeError(*s.iniURL, error.code().message());
    } catch (const RandomSourceError& error) {
        throw writeError(*s.iniURL, error.what());
    }
}

bool PortableSettings::disable(HostStore& hostStore, OptionStore& optionStore) {
    if (!isActive()) return true;
    // Copies, because leaving the mode clears both the path and the map.
    const std::filesystem::path file = *iniURL();
    const std::map<std::string, std::string> kept = passwords();
    // Must come before the saves below: while the mode is on, passwords would go back into the map
    // and the stores into the INI file.
    leavePortableMode();

    bool everythingWritten = true;
    for (const auto& [account, password] : kept)
        everythingWritten = Keychain::setPassword(password, account) && everythingWritten;
    optionStore.options.regType = 0;
    everythingWritten = hostStore.save() && everythingWritten;
    everythingWritten = optionStore.save() && everythingWritten;
    if (!everythingWritten) {
        // The file is the only complete copy of the settings now: keep it.
        report(PortableSettingsError(
            L("設定の一部をこのコンピュータに保存できなかったため、設定ファイル " + file.string() +
                  " を残しました。",
              "Some settings could not be stored on this computer, so the settings file " + file.string() +
                  " was kept.")));
        // Portable mode stays off even though the result is false.
        return false;
    }
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    return true;
}

std::optional<bool> PortableSettings::interceptSave(const HostStore* hostStore,
                                                    const OptionStore* optionStore) {
    // Only the shared stores, by identity: a store a test or an import made for itself still saves.
    if (saveSuppressed() && (HostStore::isShared(hostStore) || OptionStore::isShared(optionStore)))
        return false;
    const State& s = state();
    // One store is enough to match, as the caller passes null for the other. The write() below
    // then exports both stores, whichever one asked.
    const bool registered =
        (hostStore && hostStore == s.hostStore) || (optionStore && optionStore == s.optionStore);
    if (!s.iniURL || !registered) return std::nullopt;
    if (s.applying) return true; // the file holds what is being applied
    try {
        write();
        return true;
    } catch (const PortableSettingsError& error) {
        report(error);
        return false;
    }
}

void PortableSettings::enterPortableMode(std::filesystem::path ini, HostStore* hostStore,
                                         OptionStore* optionStore) {
    State& s = state();
    s.iniURL = std::move(ini);
    s.hostStore = hostStore;
    s.optionStore = optionStore;
    s.passwords = {};
}

void PortableSettings::leavePortableMode() {
    State& s = state();
    s.iniURL.reset();
    s.hostStore = nullptr;
    s.optionStore = nullptr;
    s.passwords = {};
}

} // namespace qarvo
