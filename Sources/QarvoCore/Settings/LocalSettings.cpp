#include "Settings/LocalSettings.h"

#include "Settings/AppLanguage.h"
#include "Settings/HostStore.h"
#include "Settings/Keychain.h"
#include "Settings/KeyringSchema.h"
#include "Settings/OptionStore.h"

#include <iostream>

namespace qarvo {

namespace {

const SecretSchema* schema() {
    static const SecretSchema s = keyringSchema("org.qarvo.Password");
    return &s;
}

// Takes ownership of a GError and says whether there was one.
bool failed(GError* error) {
    if (!error) return false;
    g_error_free(error);
    return true;
}

} // namespace

LocalSettings& LocalSettings::shared() {
    static LocalSettings backend;
    return backend;
}

bool LocalSettings::saveHosts(HostStore& store) {
    return store.writeFile();
}

bool LocalSettings::saveOptions(OptionStore& store) {
    const std::string& firewallPassword = store.options.fwallPass;
    const bool passwordKept = setPassword(firewallPassword, OptionStore::firewallPasswordAccount);
    if (!passwordKept && !firewallPassword.empty())
        std::cerr << "qarvo: the firewall password could not be kept in the keyring\n";
    return store.writeFile() && (passwordKept || firewallPassword.empty());
}

std::optional<std::string> LocalSettings::password(const std::string& account) {
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(
        schema(), nullptr, &error, "service", Keychain::service.c_str(), "account", account.c_str(), nullptr);
    if (failed(error) || !secret) return std::nullopt;
    std::optional<std::string> result;
    if (g_utf8_validate(secret, -1, nullptr)) result = std::string(secret);
    secret_password_free(secret);
    return result;
}

bool LocalSettings::setPassword(const std::string& password, const std::string& account) {
    if (password.empty()) return removePassword(account);
    const std::string label = L("Qarvo Mac のホストのパスワード", "Qarvo Mac host password");
    GError* error = nullptr;
    // The Secret Service replaces an item with the same attributes, so the old password is
    // never gone before the new one is in place.
    gboolean stored = secret_password_store_sync(
        schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), password.c_str(), nullptr, &error, "service",
        Keychain::service.c_str(), "account", account.c_str(), nullptr);
    return !failed(error) && stored;
}

bool LocalSettings::removePassword(const std::string& account) {
    GError* error = nullptr;
    // Clearing removes every matching item; "nothing to remove" is not an error.
    secret_password_clear_sync(schema(), nullptr, &error, "service", Keychain::service.c_str(), "account",
                               account.c_str(), nullptr);
    return !failed(error);
}

} // namespace qarvo
