#include "Settings/Keychain.h"

#include "Settings/AppLanguage.h"
#include "Settings/KeyringSchema.h"
#include "SettingsFiles/PortableSettings.h"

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

std::optional<std::string> Keychain::password(const std::string& account) {
    if (PortableSettings::isActive()) {
        const auto& map = PortableSettings::passwords();
        auto found = map.find(account);
        if (found == map.end()) return std::nullopt;
        return found->second;
    }
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "service", service.c_str(),
                                                "account", account.c_str(), nullptr);
    if (failed(error) || !secret) return std::nullopt;
    std::optional<std::string> result;
    if (g_utf8_validate(secret, -1, nullptr)) result = std::string(secret);
    secret_password_free(secret);
    return result;
}

bool Keychain::setPassword(const std::string& password, const std::string& account) {
    if (PortableSettings::isActive()) {
        PortableSettings::storePassword(password, account);
        return true;
    }
    if (password.empty()) return remove(account);
    const std::string label = L("Qarvo Mac のホストのパスワード", "Qarvo Mac host password");
    GError* error = nullptr;
    // The Secret Service replaces an item with the same attributes, so the old password is
    // never gone before the new one is in place.
    gboolean stored = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                 password.c_str(), nullptr, &error, "service",
                                                 service.c_str(), "account", account.c_str(), nullptr);
    return !failed(error) && stored;
}

bool Keychain::remove(const std::string& account) {
    if (PortableSettings::isActive()) {
        PortableSettings::storePassword("", account);
        return true;
    }
    GError* error = nullptr;
    // Clearing removes every matching item; "nothing to remove" is not an error.
    secret_password_clear_sync(schema(), nullptr, &error, "service", service.c_str(), "account",
                               account.c_str(), nullptr);
    return !failed(error);
}

} // namespace qarvo
