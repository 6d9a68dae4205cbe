/*
 * Drives NetworkServiceEditor against a JSON store in a temporary folder, which the fixture names
 * through QARVO_NETWORK_STORE. The fixture's save and load open the preferences anew on each call,
 * so what a test reads back has gone through the file and not through a shared object. Secrets are
 * kept apart from the JSON in a file beside it and are read back directly from there. The tests
 * cover the life of a service from creation to removal, the refusals that must leave the store
 * unchanged, and the lock, commit and authorisation steps around a save.
 */
#include "Network/FileNetworkPreferences.h"
#include "Network/NetworkServiceEditor.h"
#include "SampleNetworkEntry.h"
#include "TempDir.h"

#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

using namespace qarvo;
using Editor = NetworkServiceEditor;
using Entry = Editor::Entry;
using Kind = Editor::Kind;
using Failure = Editor::Failure;
using PasswordType = NetworkPreferences::PasswordType;

namespace {

// The test store in a temporary folder, with an Ethernet, a Wi-Fi and a modem interface.
class NetworkStore : public ::testing::Test {
protected:
    // The store starts without services or sets, so the first save has to create both. The
    // Bluetooth interface has an empty bsdName and must not be offered as a device.
    void SetUp() override {
        test::writeFile(file_, R"({"interfaces": [
            {"type": "Ethernet", "bsdName": "en0", "displayName": "Ethernet"},
            {"type": "IEEE80211", "bsdName": "wlan0", "displayName": "Wi-Fi"},
            {"type": "Modem", "bsdName": "ttyACM0", "displayName": "USB Modem"},
            {"type": "Bluetooth", "bsdName": "", "displayName": "No name"}]})");
        ::setenv("QARVO_NETWORK_STORE", file_.c_str(), 1);
    }
    void TearDown() override { ::unsetenv("QARVO_NETWORK_STORE"); }

    // Saves with commit and returns the service's identifier, which is new for an entry without
    // one.
    std::string save(const Entry& entry) {
        return Editor::save(entry, *Editor::authorizedPreferences(), true);
    }
    // The preferences are a temporary that lives to the end of the full expression, so the raw
    // pointer is valid for the whole load.
    std::optional<Entry> load(const std::string& id) {
        return Editor::load(id, Editor::readOnlyPreferences().get());
    }
    std::optional<std::string> secret(const std::string& id, PasswordType type) {
        return FileNetworkPreferences::storedSecret(file_, id, type);
    }
    nlohmann::json document() { return nlohmann::json::parse(test::readFile(file_)); }

    // Must be declared before file_, whose initialiser uses it; members are initialised in the
    // order of declaration.
    test::TempDir dir_;
    std::filesystem::path file_ = dir_ / "network.json";
};

Entry l2tp() {
    return test::officeL2TP();
}

TEST_F(NetworkStore, CreatesReadsChangesAndRemovesEachKind) {
    struct Case {
        Entry entry;
        std::vector<std::pair<PasswordType, std::string>> secrets;
    };
    // The same password field is stored under a different type by kind: as ppp for PPPoE and L2TP,
    // as xauth for IPsec. The modem entry has no password and so expects no secrets.
    const std::vector<Case> cases = {
        {{.name = "DSL",
          .kind = Kind::pppoe,
          .device = "en0",
          .address = "",
          .user = "u@isp",
          .password = "pppw"},
         {{PasswordType::ppp, "pppw"}}},
        {l2tp(), {{PasswordType::ipsecSharedSecret, "psk"}, {PasswordType::ppp, "pw"}}},
        {{.name = "HQ, \"main\" = 1",
          .kind = Kind::ipsec,
          .address = "10.0.0.1",
          .user = "bob",
          .password = "xa",
          .secret = "s3",
          .group = "grp"},
         {{PasswordType::ipsecSharedSecret, "s3"}, {PasswordType::xauth, "xa"}}},
        {{.name = "Modem", .kind = Kind::modem, .device = "ttyACM0", .address = "0123", .user = "m"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry.name);
        const auto id = save(c.entry);
        auto expected = c.entry;
        expected.serviceID = id;
        expected.password.reset();
        expected.secret.reset();
        // Of the kinds tried here only IPsec keeps its group: "grp" comes back, while the "sales"
        // of the L2TP entry does not.
        if (Editor::usesDevice(c.entry.kind) || c.entry.kind == Kind::l2tp) expected.group.clear();
        EXPECT_EQ(load(id), expected) << "load never returns secrets";
        for (const auto& [type, value] : c.secrets)
            EXPECT_EQ(secret(id, type), value);
        // The quotes make this a search for the password as a whole JSON string. An entry without
        // a password looks for "@none@" instead, since an empty string would match the empty
        // bsdName.
        EXPECT_EQ(test::readFile(file_).find("\"" + c.entry.password.value_or("@none@") + "\""),
                  std::string::npos)
            << "no secret in the JSON";

        // A loaded entry carries its identifier, so the save changes that service instead of
        // adding one. Its password and secret are unset, which is different from empty.
        auto changed = *load(id);
        changed.address = "changed.example.com";
        changed.user = "carol";
        EXPECT_EQ(save(changed), id);
        EXPECT_EQ(load(id), changed);
        for (const auto& [type, value] : c.secrets)
            EXPECT_EQ(secret(id, type), value) << "a secret of none keeps the stored one";

        Editor::remove(id, *Editor::authorizedPreferences(), true);
        EXPECT_EQ(load(id), std::nullopt);
        for (const auto& [type, value] : c.secrets)
            EXPECT_EQ(secret(id, type), std::nullopt);
    }
    // The secrets file remains after the last service is removed, readable and writable by its
    // owner alone.
    EXPECT_EQ(std::filesystem::status(dir_ / "network.json.secrets").permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// An L2TP entry has no group (NetworkManager's plug-in has none): none is stored, and any save drops
// one stored before.
TEST_F(NetworkStore, AnEmptySecretRemovesTheStoredOneAndAnL2TPEntryKeepsNoGroup) {
    const auto id = save(l2tp());
    EXPECT_EQ(load(id)->group, "");
    // The group is put into the file by hand because a save of an L2TP entry would not write one.
    auto doc = document();
    for (auto& service : doc["services"])
        service["stack"][0]["extended"]["IPSec"]["LocalIdentifier"] = "stored before";
    test::writeFile(file_, doc.dump());
    auto edit = *load(id);
    // Empty means remove. The shared secret is left unset in the same save and so must survive as
    // "psk".
    edit.password = "";
    save(edit);
    EXPECT_EQ(secret(id, PasswordType::ppp), std::nullopt);
    EXPECT_EQ(secret(id, PasswordType::ipsecSharedSecret), "psk");
    EXPECT_EQ(document().dump().find("stored before"), std::string::npos);
}

TEST_F(NetworkStore, AnExistingServiceKeepsItsInterfaceStack) {
    auto entry = Entry{.name = "DSL", .kind = Kind::pppoe, .device = "en0"};
    const auto id = save(entry);
    auto edit = *load(id);
    // Kind and device come from the stored interface stack. For an existing service the values in
    // the entry are ignored without a failure, so PPPoE on en0 is still there after asking for
    // L2TP on wlan0.
    edit.kind = Kind::l2tp;
    edit.device = "wlan0";
    save(edit);
    const auto stored = load(id);
    EXPECT_EQ(stored->kind, Kind::pppoe);
    EXPECT_EQ(stored->device, "en0");
}

TEST_F(NetworkStore, FirstServiceGoesIntoANewAutomaticSet) {
    const auto id = save(l2tp());
    const auto doc = document();
    ASSERT_EQ(doc["sets"].size(), 1u);
    EXPECT_EQ(doc["sets"][0]["name"], "Automatic");
    // The current set is named by identifier, and the set lists its services by identifier too.
    EXPECT_EQ(doc["currentSet"], doc["sets"][0]["id"]);
    EXPECT_EQ(doc["sets"][0]["services"], nlohmann::json::array({id}));
}

TEST_F(NetworkStore, RefusalsAndFaultsAreFailuresThatStoreNothing) {
    save(l2tp());
    const auto before = test::readFile(file_);
    struct Case {
        const char* what;
        Entry entry;
        Failure expected;
    };
    // The names DSL, IKE and X differ from the stored "Office", so these cases cannot fail on the
    // duplicate name and each reaches its own refusal.
    const std::vector<Case> cases = {
        {"a name another service of the set has", l2tp(),
         Failure(Failure::Kind::failed, "a service of that name exists")},
        {"no device",
         {.name = "DSL", .kind = Kind::pppoe, .device = "eth9"},
         Failure(Failure::Kind::noDevice)},
        {"IKEv2", {.name = "IKE", .kind = Kind::ikev2}, Failure(Failure::Kind::failed, "IKEv2")},
        {"an unknown service",
         {.serviceID = "gone", .name = "X", .kind = Kind::l2tp},
         Failure(Failure::Kind::failed, "service not found")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            save(c.entry);
            ADD_FAILURE() << "saved";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure, c.expected);
        }
        // Compared byte for byte, so even a rewrite of the same content in another layout would
        // fail.
        EXPECT_EQ(test::readFile(file_), before);
    }
    EXPECT_THROW(Editor::remove("gone", *Editor::authorizedPreferences(), true), Failure);
}

TEST_F(NetworkStore, WithoutCommitNoLockIsTakenAndNoSecretWritten) {
    // Another program holds the lock: a save without commit must not wait for it.
    const int other = ::open((file_.string() + ".lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    auto prefs = Editor::authorizedPreferences();
    // The new service exists only in prefs; the load below opens the file afresh and does not find
    // it.
    const auto id = Editor::save(l2tp(), *prefs, false);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "network.json.secrets"));
    EXPECT_EQ(load(id), std::nullopt) << "nothing committed";
    // With commit the lock is waited for, then given up with a clear error.
    try {
        Editor::save(l2tp(), *Editor::authorizedPreferences(), true);
        ADD_FAILURE() << "saved while locked";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.text, "the network settings are locked by another program");
    }
    ::close(other);
}

TEST_F(NetworkStore, AFailedCommitLeavesNoSecretBehind) {
    // Opened while the store is still a file, so that the failure comes from the commit and not
    // from the opening.
    auto prefs = Editor::authorizedPreferences();
    // The store's name now holds a folder, which no file can replace.
    std::filesystem::remove(file_);
    std::filesystem::create_directory(file_);
    EXPECT_THROW(Editor::save(l2tp(), *prefs, true), Failure);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "network.json.secrets"));
}

TEST_F(NetworkStore, AuthorisationCanBeRefusedAndIsAskedAgain) {
    test::writeFile(dir_ / "network.json.authorization", R"({"deny": 1})");
    try {
        Editor::authorizedPreferences();
        ADD_FAILURE() << "authorised";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.kind, Failure::Kind::notAuthorized);
    }
    // A refusal is not remembered: the second call asks again and succeeds, which makes two
    // requests in the file.
    EXPECT_NE(Editor::authorizedPreferences(), nullptr);
    EXPECT_EQ(nlohmann::json::parse(test::readFile(dir_ / "network.json.authorization"))["requests"], 2);
}

TEST_F(NetworkStore, ADamagedStoreIsAClearError) {
    // Cut off in the middle of an array. Reading gives null and an empty device list, while
    // opening for a change throws, so the user can be told why.
    test::writeFile(file_, "{\"services\": [");
    EXPECT_EQ(Editor::readOnlyPreferences(), nullptr);
    EXPECT_TRUE(Editor::devices(Kind::pppoe).empty());
    try {
        Editor::authorizedPreferences();
        ADD_FAILURE() << "opened";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.kind, Failure::Kind::failed);
        EXPECT_NE(failure.text.find("is damaged"), std::string::npos);
    }
}

TEST_F(NetworkStore, DevicesByKind) {
    // PPPoE runs over Ethernet and Wi-Fi alike. The label is the display name with the bsdName in
    // brackets.
    EXPECT_EQ(Editor::devices(Kind::pppoe),
              (std::vector<Editor::Device>{{"en0", "Ethernet (en0)"}, {"wlan0", "Wi-Fi (wlan0)"}}));
    EXPECT_EQ(Editor::devices(Kind::modem),
              (std::vector<Editor::Device>{{"ttyACM0", "USB Modem (ttyACM0)"}}));
    for (auto kind : {Kind::l2tp, Kind::ipsec, Kind::ikev2})
        EXPECT_TRUE(Editor::devices(kind).empty());
}

TEST(NetworkServiceKinds, ValuesCategoriesAndUses) {
    // A number outside the five kinds gives no value, on either side of the range.
    EXPECT_EQ(Editor::kind(3), Kind::ipsec);
    EXPECT_EQ(Editor::kind(5), std::nullopt);
    EXPECT_EQ(Editor::kind(-1), std::nullopt);
    EXPECT_EQ(Editor::allKinds().size(), 5u);
    EXPECT_EQ(Editor::category(Kind::pppoe), NetworkConnection::Category::dialup);
    // IKEv2 has a category and a secret like the other VPN kinds, although a save of it is
    // refused.
    EXPECT_EQ(Editor::category(Kind::ikev2), NetworkConnection::Category::vpn);
    EXPECT_TRUE(Editor::usesSecret(Kind::ikev2));
    EXPECT_FALSE(Editor::usesSecret(Kind::modem));
}

} // namespace
