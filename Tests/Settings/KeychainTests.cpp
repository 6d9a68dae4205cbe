#include "KeyringSession.h"
#include "Settings/Keychain.h"
#include "Settings/KeyringSchema.h"
#include "Settings/UUID.h"
#include "SettingsFiles/PortableSettings.h"

#include <gtest/gtest.h>

namespace qarvo {
namespace {

// A look into the keyring from outside Keychain: every item of an account, under any service.
const SecretSchema* probeSchema() {
    static const SecretSchema s = keyringSchema("org.qarvo.Probe");
    return &s;
}

int itemCount(const std::string& service, const std::string& account) {
    GError* error = nullptr;
    GList* items = secret_password_search_sync(probeSchema(), SECRET_SEARCH_ALL, nullptr, &error, "service",
                                               service.c_str(), "account", account.c_str(), nullptr);
    EXPECT_EQ(error, nullptr);
    if (error) g_error_free(error);
    int count = static_cast<int>(g_list_length(items));
    g_list_free_full(items, g_object_unref);
    return count;
}

void storeUnderService(const std::string& service, const std::string& account, const std::string& password) {
    GError* error = nullptr;
    secret_password_store_sync(probeSchema(), SECRET_COLLECTION_DEFAULT, "other", password.c_str(), nullptr,
                               &error, "service", service.c_str(), "account", account.c_str(), nullptr);
    ASSERT_EQ(error, nullptr) << error->message;
}

std::string freshAccount() {
    return UUID::make();
}

TEST(Keychain, StoreReplaceAndRemove) {
    test::withKeyring([] {
        const std::string account = freshAccount();
        EXPECT_EQ(Keychain::password(account), std::nullopt);
        EXPECT_TRUE(Keychain::setPassword("first", account));
        EXPECT_EQ(Keychain::password(account), "first");
        EXPECT_TRUE(Keychain::setPassword("second", account));
        EXPECT_EQ(Keychain::password(account), "second");
        EXPECT_EQ(itemCount("Qarvo Mac", account), 1);
        EXPECT_TRUE(Keychain::setPassword("", account));
        EXPECT_EQ(Keychain::password(account), std::nullopt);
        EXPECT_EQ(itemCount("Qarvo Mac", account), 0);
        EXPECT_TRUE(Keychain::setPassword("again", account));
        EXPECT_TRUE(Keychain::remove(account));
        EXPECT_EQ(itemCount("Qarvo Mac", account), 0);
        EXPECT_TRUE(Keychain::remove(account)); // nothing left to remove is no failure
    });
}

TEST(Keychain, NonAsciiPasswordsReadBackUnchanged) {
    test::withKeyring([] {
        const std::string account = "history:" + freshAccount();
        const std::string password = "パスワード\xF0\x9F\x94\x91 ü";
        ASSERT_TRUE(Keychain::setPassword(password, account));
        EXPECT_EQ(Keychain::password(account), password);
    });
}

TEST(Keychain, OtherServicesAreNeitherReadNorRemoved) {
    test::withKeyring([] {
        const std::string account = freshAccount();
        storeUnderService("Another App", account, "theirs");
        EXPECT_EQ(Keychain::password(account), std::nullopt);
        Keychain::setPassword("ours", account);
        Keychain::remove(account);
        EXPECT_EQ(itemCount("Another App", account), 1);
    });
}

TEST(Keychain, PortableModeUsesTheInMemoryMapOnly) {
    test::withKeyring([] {
        const std::string account = freshAccount();
        ASSERT_TRUE(Keychain::setPassword("in keyring", account));
        PortableSettings::enterPortableMode("/nonexistent/qarvo.ini", nullptr, nullptr);
        EXPECT_EQ(Keychain::password(account), std::nullopt);
        Keychain::setPassword("portable", account);
        EXPECT_EQ(PortableSettings::passwords().at(account), "portable");
        EXPECT_EQ(Keychain::password(account), "portable");
        Keychain::remove(account);
        EXPECT_EQ(PortableSettings::passwords().count(account), 0u);
        Keychain::setPassword("portable again", account);
        PortableSettings::leavePortableMode();
        EXPECT_EQ(Keychain::password(account), "in keyring");
        EXPECT_EQ(itemCount("Qarvo Mac", account), 1);
    });
}

// Runs in a freshly started copy of this program: the D-Bus client library keeps the first
// session connection for the life of the process.
TEST(KeychainDeathTest, WithoutASecretServiceReadsGiveNothingAndWritesFail) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // A bus address where nothing listens: no service can be reached.
            ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/qarvo-test-bus", 1);
            bool quiet = !Keychain::password("fwallPass") && !Keychain::setPassword("x", "fwallPass");
            std::exit(quiet ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace qarvo
