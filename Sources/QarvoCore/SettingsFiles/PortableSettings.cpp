#include "SettingsFiles/PortableSettings.h"

#include "Platform/AppPaths.h"
#include "Platform/AtomicFile.h"
#include "Platform/ScopeGuard.h"
#include "Platform/StringHelpers.h"
#include "Settings/AppLanguage.h"
#include "Settings/HostStore.h"
#include "Settings/Keychain.h"
#include "Settings/LocalSettings.h"
#include "Settings/OptionStore.h"
#include "SettingsFiles/RandomSourceError.h"

#include <system_error>

namespace qarvo {

namespace {

std::filesystem::path expandedTilde(const std::string& path) {
    if (path == "~") return AppPaths::home();
    if (path.starts_with("~/")) return AppPaths::home() / path.substr(2);
    return path;
}

std::filesystem::path fileURL(const std::string& path) {
    return std::filesystem::absolute(expandedTilde(path)).lexically_normal();
}

PortableSettingsError writeError(const std::filesystem::path& file, const std::string& reason) {
    return PortableSettingsError(L("設定ファイル " + file.string() + " を書き込めません: " + reason,
                                   "Cannot write the settings file " + file.string() + ": " + reason));
}

// Every account whose password moves with the settings: the default host, the hosts, the history
// entries and the master password.
std::vector<std::string> accountsOf(const HostStore& hostStore, const OptionStore& optionStore) {
    std::vector<std::string> accounts = {hostStore.defaultSetting.id};
    for (const auto& host : hostStore.allHosts())
        accounts.push_back(host.id);
    for (const auto& entry : optionStore.options.history)
        accounts.push_back(entry.id);
    accounts.push_back(PortableSettings::masterPasswordAccount);
    return accounts;
}

} // namespace

PortableSettings& PortableSettings::backend() {
    static PortableSettings portable;
    return portable;
}

const std::optional<std::filesystem::path>& PortableSettings::iniURL() {
    return backend().iniURL_;
}

bool PortableSettings::saveSuppressed() {
    return HostStore::shared().savesSuppressed;
}

void PortableSettings::setSaveSuppressed(bool suppressed) {
    HostStore::shared().savesSuppressed = suppressed;
    OptionStore::shared().savesSuppressed = suppressed;
}

void PortableSettings::setOnWriteError(WriteErrorHandler handler) {
    backend().onWriteError_ = std::move(handler);
}

void PortableSettings::report(const PortableSettingsError& error) const {
    if (onWriteError_) onWriteError_(error);
}

std::map<std::string, std::string>& PortableSettings::passwords() {
    return backend().passwords_;
}

void PortableSettings::storePassword(const std::string& password, const std::string& account) {
    if (password.empty()) {
        passwords().erase(account);
    } else {
        passwords()[account] = password;
    }
    if (account != masterPasswordAccount || !isActive()) return;
    try {
        write();
    } catch (const PortableSettingsError& error) {
        backend().report(error);
    }
}

std::filesystem::path PortableSettings::defaultURL(const std::filesystem::path& executable,
                                                   const std::vector<std::string>& arguments,
                                                   const std::map<std::string, std::string>& environment) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string option = asciiLowercased(arguments[i]);
        if (option != "-n" && option != "--ini") continue;
        if (i + 1 < arguments.size()) return fileURL(arguments[i + 1]);
        break; // only the first counts, and it names nothing
    }
    if (const auto variable = environment.find(environmentVariable);
        variable != environment.end() && !variable->second.empty())
        return fileURL(variable->second);
    return executable.parent_path() / fileName;
}

void PortableSettings::open(const std::filesystem::path& file, HostStore& hostStore, OptionStore& optionStore,
                            const SettingsIO::MasterPasswordPrompt& masterPassword) {
    std::string accepted;
    ImportedSettings settings = SettingsIO::importSettingsFrom(file, true, masterPassword, accepted);

    enterPortableMode(file, &hostStore, &optionStore);
    // The file holds what is being applied: the stores' saves meanwhile write nothing.
    backend().applying_ = true;
    ScopeGuard applied([]() noexcept { backend().applying_ = false; });
    SettingsIO::applyWithKeychain(std::move(settings), hostStore, optionStore, true);
    optionStore.options.regType = 1;
    if (!accepted.empty()) passwords()[masterPasswordAccount] = accepted;
}

void PortableSettings::enable(const std::filesystem::path& file, HostStore& hostStore,
                              OptionStore& optionStore) {
    if (isActive()) return;
    // Read while the keyring is still the password store.
    std::map<std::string, std::string> moved;
    for (const auto& account : accountsOf(hostStore, optionStore))
        if (const auto password = Keychain::password(account)) moved[account] = *password;

    optionStore.options.regType = 1;
    enterPortableMode(file, &hostStore, &optionStore);
    passwords() = std::move(moved);
    try {
        write();
    } catch (const PortableSettingsError&) {
        leavePortableMode();
        optionStore.options.regType = 0;
        throw;
    }
}

void PortableSettings::write() {
    const PortableSettings& s = backend();
    if (!s.iniURL_ || s.applying_ || !s.hostStore_ || !s.optionStore_) return;
    const auto master = s.passwords_.find(masterPasswordAccount);
    const SettingsIO::PasswordSource password = [](const HostSetting& host) {
        return Keychain::password(host.id).value_or("");
    };
    try {
        const std::string data = SettingsIO::exportIni(
            s.hostStore_->nodes, s.hostStore_->defaultSetting, s.optionStore_->options, password,
            master == s.passwords_.end() ? "" : master->second, std::nullopt, 0);
        AtomicFile::write(*s.iniURL_, data, 0600);
    } catch (const std::system_error& error) {
        throw writeError(*s.iniURL_, error.code().message());
    } catch (const RandomSourceError& error) {
        throw writeError(*s.iniURL_, error.what());
    }
}

bool PortableSettings::disable(HostStore& hostStore, OptionStore& optionStore) {
    if (!isActive()) return true;
    const std::filesystem::path file = *iniURL();
    const std::map<std::string, std::string> kept = passwords();
    leavePortableMode();

    bool everythingWritten = true;
    for (const auto& [account, password] : kept)
        everythingWritten = Keychain::setPassword(password, account) && everythingWritten;
    optionStore.options.regType = 0;
    everythingWritten = hostStore.save() && everythingWritten;
    everythingWritten = optionStore.save() && everythingWritten;
    if (!everythingWritten) {
        // The file is the only complete copy of the settings now: keep it.
        backend().report(PortableSettingsError(
            L("設定の一部をこのコンピュータに保存できなかったため、設定ファイル " + file.string() +
                  " を残しました。",
              "Some settings could not be stored on this computer, so the settings file " + file.string() +
                  " was kept.")));
        return false;
    }
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    return true;
}

bool PortableSettings::saveHosts(HostStore&) {
    return saveStore();
}

bool PortableSettings::saveOptions(OptionStore&) {
    return saveStore();
}

bool PortableSettings::saveStore() {
    if (applying_) return true;
    try {
        write();
        return true;
    } catch (const PortableSettingsError& error) {
        report(error);
        return false;
    }
}

std::optional<std::string> PortableSettings::password(const std::string& account) {
    const auto found = passwords_.find(account);
    if (found == passwords_.end()) return std::nullopt;
    return found->second;
}

bool PortableSettings::setPassword(const std::string& password, const std::string& account) {
    storePassword(password, account);
    return true;
}

bool PortableSettings::removePassword(const std::string& account) {
    storePassword("", account);
    return true;
}

void PortableSettings::enterPortableMode(std::filesystem::path ini, HostStore* hostStore,
                                         OptionStore* optionStore) {
    leavePortableMode(); // stores of an earlier file go back to their own back end
    PortableSettings& s = backend();
    s.iniURL_ = std::move(ini);
    s.hostStore_ = hostStore;
    s.optionStore_ = optionStore;
    if (hostStore) hostStore->use(s);
    if (optionStore) optionStore->use(s);
    Keychain::use(s);
}

void PortableSettings::leavePortableMode() {
    PortableSettings& s = backend();
    if (s.hostStore_) s.hostStore_->use(LocalSettings::shared());
    if (s.optionStore_) s.optionStore_->use(LocalSettings::shared());
    Keychain::use(LocalSettings::shared());
    s.iniURL_.reset();
    s.hostStore_ = nullptr;
    s.optionStore_ = nullptr;
    s.passwords_ = {};
}

} // namespace qarvo
