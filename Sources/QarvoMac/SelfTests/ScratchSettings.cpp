/*
 * Swaps the settings backends, the save suppression and two environment variables in the
 * constructor and puts the earlier ones back in the destructor. In between, the two save calls
 * write nothing and return false, while passwords go through a map guarded by a mutex.
 */
#include "SelfTests/ScratchSettings.h"

#include "Platform/SecretWipe.h"
#include "SelfTests/ModeRun.h"
#include "Settings/HostStore.h"
#include "Settings/Keychain.h"
#include "Settings/OptionStore.h"
#include "SettingsFiles/PortableSettings.h"

#include <cstdlib>

namespace qarvo {

namespace {
// Every file the application keeps is found through these two when it is read or written.
constexpr const char* dataHomeVariable = "XDG_DATA_HOME";
constexpr const char* configHomeVariable = "XDG_CONFIG_HOME";

// No recorded value removes the variable instead of setting it to an empty string.
void restoreVariable(const char* name, const std::optional<std::string>& value) {
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
}
} // namespace

// previous_ is declared first and so is filled first, before the body replaces what it records. If
// the folder cannot be made, the body has not run and nothing needs switching back.
ScratchSettings::ScratchSettings()
    : previous_{HostStore::shared().backend(),
                OptionStore::shared().backend(),
                Keychain::backend(),
                PortableSettings::saveSuppressed(),
                ModeRun::variable(dataHomeVariable),
                ModeRun::variable(configHomeVariable)},
      folder_(ModeRun::privateFolder("qarvo-mode-")) {
    PortableSettings::setSaveSuppressed(true);
    HostStore::shared().use(*this);
    OptionStore::shared().use(*this);
    Keychain::use(*this);
    ::setenv(dataHomeVariable, (folder_ / "data").c_str(), 1);
    ::setenv(configHomeVariable, (folder_ / "config").c_str(), 1);
}

// The backends go back before the passwords are wiped and the folder is deleted, so the stores no
// longer use this object while it is taken apart. The earlier backends are held by reference and
// must outlive it.
ScratchSettings::~ScratchSettings() {
    restoreVariable(dataHomeVariable, previous_.dataHome);
    restoreVariable(configHomeVariable, previous_.configHome);
    Keychain::use(previous_.keyring);
    OptionStore::shared().use(previous_.options);
    HostStore::shared().use(previous_.hosts);
    PortableSettings::setSaveSuppressed(previous_.savesSuppressed);
    for (auto& entry : passwords_)
        wipeSecret(entry.second);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

bool ScratchSettings::saveHosts(HostStore&) {
    return false;
}

bool ScratchSettings::saveOptions(OptionStore&) {
    return false;
}

std::optional<std::string> ScratchSettings::password(const std::string& account) {
    std::lock_guard guard(mutex_);
    const auto found = passwords_.find(account);
    if (found == passwords_.end()) return std::nullopt;
    return found->second;
}

bool ScratchSettings::setPassword(const std::string& password, const std::string& account) {
    // Handed on before the lock is taken: removePassword locks the same mutex, which is not
    // recursive. Afterwards password() gives nullopt for the account, not an empty string.
    if (password.empty()) return removePassword(account);
    std::lock_guard guard(mutex_);
    passwords_[account] = password;
    return true;
}

bool ScratchSettings::removePassword(const std::string& account) {
    std::lock_guard guard(mutex_);
    if (const auto found = passwords_.find(account); found != passwords_.end()) {
        wipeSecret(found->second);
        passwords_.erase(found);
    }
    return true;
}

} // namespace qarvo
