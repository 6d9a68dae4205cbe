/*
 * Forwards each password call to the back end last given to use(), or to the local settings while
 * there is none.
 */
#include "Settings/Keychain.h"

#include "Settings/LocalSettings.h"

#include <atomic>

namespace qarvo {

namespace {
// Not owned: a back end handed to use() must outlive every later password call.
std::atomic<SettingsBackend*> current{nullptr};
} // namespace

SettingsBackend& Keychain::backend() {
    SettingsBackend* chosen = current.load();
    return chosen ? *chosen : LocalSettings::shared();
}

void Keychain::use(SettingsBackend& backend) {
    current.store(&backend);
}

std::optional<std::string> Keychain::password(const std::string& account) {
    return backend().password(account);
}

bool Keychain::setPassword(const std::string& password, const std::string& account) {
    return backend().setPassword(password, account);
}

bool Keychain::remove(const std::string& account) {
    return backend().removePassword(account);
}

} // namespace qarvo
