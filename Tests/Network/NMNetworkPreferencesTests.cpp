// The NetworkManager back end of the service editor against python-dbusmock's NetworkManager on a
// private bus, made as strict as NetworkManager (libnm parses and verifies every connection, a
// VPN's keys must be its plug-in's): the connections NetworkManager keeps after create, change and
// remove, and what it refuses.
#include "Network/NMNetworkPreferences.h"
#include "Network/NetworkServiceEditor.h"
#include "NetworkManagerMock.h"
#include "Platform/LoginName.h"
#include "SampleNetworkEntry.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

using namespace qarvo;
using Editor = NetworkServiceEditor;
using Entry = Editor::Entry;
using Kind = Editor::Kind;

namespace {

const std::string firstConnection = "/org/freedesktop/NetworkManager/Settings/0";

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string connectionPath(std::size_t index) {
    return "/org/freedesktop/NetworkManager/Settings/" + std::to_string(index);
}

std::string login() {
    const passwd* account = ::getpwuid(::getuid());
    return account ? account->pw_name : "";
}

// The failure a save ends with; none when it succeeded.
std::optional<Editor::Failure> saveFailureWith(const Entry& entry, NetworkPreferences& prefs,
                                               const std::string& newID = {}) {
    try {
        Editor::save(entry, prefs, true, newID);
    } catch (const Editor::Failure& failure) {
        return failure;
    }
    return std::nullopt;
}

std::optional<Editor::Failure> saveFailure(const Entry& entry) {
    return saveFailureWith(entry, *Editor::authorizedPreferences());
}

class NMEditor : public ::testing::Test {
protected:
    void SetUp() override {
        ::unsetenv("QARVO_NETWORK_STORE");
        if (!nm_.running()) GTEST_SKIP();
        nm_.addEthernet("eth0");
        nm_.addWiFi("wlan0");
    }
    std::string save(const Entry& entry) {
        return Editor::save(entry, *Editor::authorizedPreferences(), true);
    }
    std::optional<Entry> load(const std::string& id) {
        return Editor::load(id, Editor::readOnlyPreferences().get());
    }

    test::NetworkManagerMock nm_;
};

TEST_F(NMEditor, PPPoEGoesToNetworkManagerAsOneDictionary) {
    EXPECT_EQ(Editor::devices(Kind::pppoe),
              (std::vector<Editor::Device>{{"eth0", "Ethernet (eth0)"}, {"wlan0", "Wi-Fi (wlan0)"}}));
    EXPECT_TRUE(Editor::devices(Kind::modem).empty()) << "NetworkManager has no analog modems";
    const auto id = save({.name = "DSL \"home\", a=b",
                          .kind = Kind::pppoe,
                          .device = "eth0",
                          .address = "isp",
                          .user = "u@isp",
                          .password = "pppw"});
    // NetworkManager keeps UUIDs lower-cased: the one the save answers finds the connection again.
    EXPECT_EQ(id, [&] {
        auto lower = id;
        std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
        return lower;
    }());
    const auto stored = nm_.settings(firstConnection);
    for (const std::string& part : std::vector<std::string>{
             "'id': <'DSL \"home\", a=b'>", "'uuid': <'" + id + "'>", "'type': <'pppoe'>",
             "'parent': <'eth0'>", "'service': <'isp'>", "'username': <'u@isp'>", "'autoconnect': <false>",
             "'permissions': <['user:" + login() + ":']>"})
        EXPECT_TRUE(contains(stored, part)) << part << " in " << stored;
    EXPECT_TRUE(contains(nm_.secrets(firstConnection, "pppoe"), "'password': <'pppw'>"));
    EXPECT_EQ(load(id), (Entry{.serviceID = id,
                               .name = "DSL \"home\", a=b",
                               .kind = Kind::pppoe,
                               .device = "eth0",
                               .address = "isp",
                               .user = "u@isp"}));
}

// Each VPN kind with its plug-in's data and secrets. An IKEv2 entry becomes a strongSwan VPN: a
// shared secret means a pre-shared key with the user as local identity, else the user signs in with
// EAP; the editor leaves it to NetworkManager's own tools afterwards, as any VPN it does not know.
TEST_F(NMEditor, VPNsCarryTheirDataAndSecrets) {
    nm_.installPlugins();
    struct Case {
        Entry entry;
        std::vector<std::string> settings, secrets, absent{};
    };
    const std::string strongSwan = "'service-type': <'org.freedesktop.NetworkManager.strongswan'>";
    const std::vector<Case> cases = {
        {test::officeL2TP(),
         {"'service-type': <'org.freedesktop.NetworkManager.l2tp'>", "'gateway': 'vpn.example.com'",
          "'user': 'alice'", "'ipsec-enabled': 'yes'", "'password-flags': '0'"},
         {"'password': 'pw'", "'ipsec-psk': 'psk'"},
         {"ipsec-group-name", "sales"}},
        {{.name = "HQ",
          .kind = Kind::ipsec,
          .address = "10.0.0.1",
          .user = "bob",
          .password = "xa",
          .secret = "s3",
          .group = "grp"},
         {"'service-type': <'org.freedesktop.NetworkManager.vpnc'>", "'IPSec gateway': '10.0.0.1'",
          "'Xauth username': 'bob'", "'IPSec ID': 'grp'"},
         {"'IPSec secret': 's3'", "'Xauth password': 'xa'"}},
        {{.name = "Lab",
          .kind = Kind::ikev2,
          .address = "vpn.example.org",
          .user = "alice@example.org",
          .password = "unused",
          .secret = "a shared secret of some length",
          .group = "gw.example.org"},
         {strongSwan, "'type': <'vpn'>", "'address': 'vpn.example.org'", "'method': 'psk'",
          "'local-identity': 'alice@example.org'", "'remote-identity': 'gw.example.org'", "'virtual': 'yes'",
          "'encap': 'no'", "'ipcomp': 'no'", "'proposal': 'no'", "'password-flags': '0'"},
         {"{'password': 'a shared secret of some length'}"},
         {"'user':", "unused", "a shared secret"}},
        {{.name = "Road", .kind = Kind::ikev2, .address = "203.0.113.7", .user = "bob", .password = "pw"},
         {strongSwan, "'address': '203.0.113.7'", "'method': 'eap'", "'user': 'bob'",
          "'password-flags': '0'"},
         {"{'password': 'pw'}"},
         {"remote-identity", "local-identity", "'pw'"}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.entry.name);
        const auto id = save(c.entry);
        const auto path = "/org/freedesktop/NetworkManager/Settings/" + std::to_string(i);
        const auto stored = nm_.settings(path);
        for (const auto& part : c.settings)
            EXPECT_TRUE(contains(stored, part)) << part << " in " << stored;
        for (const auto& part : c.absent)
            EXPECT_FALSE(contains(stored, part)) << part << " in " << stored;
        const auto secrets = nm_.secrets(path, "vpn");
        for (const auto& part : c.secrets)
            EXPECT_TRUE(contains(secrets, part)) << part << " in " << secrets;
        auto expected = c.entry;
        expected.serviceID = id;
        expected.password.reset();
        expected.secret.reset();
        if (c.entry.kind == Kind::l2tp) expected.group.clear(); // the plug-in has no group
        EXPECT_EQ(load(id), c.entry.kind == Kind::ikev2 ? std::nullopt : std::optional(expected));
    }
}

TEST_F(NMEditor, ChangeKeepsUnchangedSecretsAndRemoveDeletesTheConnection) {
    nm_.installPlugins();
    const auto id = save({.name = "Office",
                          .kind = Kind::l2tp,
                          .address = "old.example.com",
                          .user = "alice",
                          .password = "pw",
                          .secret = "psk"});
    auto edit = *load(id);
    edit.address = "new.example.com";
    edit.name = "Office 2";
    edit.password = "";
    save(edit);
    const auto stored = nm_.settings(firstConnection);
    EXPECT_TRUE(contains(stored, "'gateway': 'new.example.com'")) << stored;
    EXPECT_TRUE(contains(stored, "'id': <'Office 2'>")) << stored;
    const auto secrets = nm_.secrets(firstConnection, "vpn");
    EXPECT_TRUE(contains(secrets, "'ipsec-psk': 'psk'")) << secrets;
    EXPECT_FALSE(contains(secrets, "'password'")) << secrets;

    Editor::remove(id, *Editor::authorizedPreferences(), true);
    EXPECT_FALSE(contains(nm_.connections(), firstConnection));
    EXPECT_EQ(load(id), std::nullopt);
}

// Modem entries run over NetworkManager's mobile devices: ModemManager modems (GSM or CDMA by their
// capabilities) and phones that offer dial-up over Bluetooth. Each is created as the connection its
// device takes, changed in the setting of its own type (type kept) and removed. A GSM network is
// told by its access point name (gsm.number is not read); a CDMA modem is given a number, "#777"
// when none is typed.
TEST_F(NMEditor, ModemEntriesOnMobileBroadbandAndBluetoothDialUp) {
    nm_.addModem("ttyUSB0", 4);                         // GSM/UMTS
    nm_.addModem("cdc-wdm0", 2);                        // CDMA
    nm_.addModem("ttyS0", 1);                           // a phone-line modem: NetworkManager cannot dial it
    nm_.addBluetooth("00:1A:7D:DA:71:13", "Phone", 1);  // dial-up networking
    nm_.addBluetooth("00:1A:7D:DA:71:14", "Tablet", 2); // network access only
    EXPECT_EQ(Editor::devices(Kind::modem),
              (std::vector<Editor::Device>{{"ttyUSB0", "Mobile broadband (ttyUSB0)"},
                                           {"cdc-wdm0", "Mobile broadband (cdc-wdm0)", true},
                                           {"00:1A:7D:DA:71:13", "Phone (00:1A:7D:DA:71:13)"}}));
    struct Case {
        std::string device, setting, address, stored, edited, storedEdited;
        std::vector<std::string> parts; // of the stored connection besides its mobile setting
    };
    const std::vector<Case> cases = {
        {"ttyUSB0",
         "gsm",
         "internet",
         "'apn': <'internet'>",
         "",
         "",
         {"'type': <'gsm'>", "'interface-name': <'ttyUSB0'>"}},
        {"cdc-wdm0",
         "cdma",
         "",
         "'number': <'#777'>",
         "#778",
         "'number': <'#778'>",
         {"'type': <'cdma'>", "'interface-name': <'cdc-wdm0'>"}},
        {"00:1A:7D:DA:71:13",
         "gsm",
         "web.provider.example",
         "'apn': <'web.provider.example'>",
         "other-apn",
         "'apn': <'other-apn'>",
         {"'type': <'bluetooth'>", "'type': <'dun'>", "0x00, 0x1a, 0x7d, 0xda, 0x71, 0x13"}},
    };
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.device);
        const Entry entry{.name = "Mobile " + std::to_string(i),
                          .kind = Kind::modem,
                          .device = c.device,
                          .address = c.address,
                          .user = "web",
                          .password = "pw"};
        const auto id = ids.emplace_back(save(entry));
        const auto path = connectionPath(i);
        const std::string other = c.setting == "gsm" ? "cdma" : "gsm";
        auto stored = nm_.settings(path);
        for (const auto& part : c.parts)
            EXPECT_TRUE(contains(stored, part)) << part << " in " << stored;
        for (const std::string& part : {c.stored, std::string("'username': <'web'>")})
            EXPECT_TRUE(contains(stored, "'" + c.setting + "': {") && contains(stored, part))
                << part << " in " << stored;
        EXPECT_FALSE(contains(stored, "'" + other + "': {")) << stored;
        EXPECT_TRUE(contains(nm_.secrets(path, c.setting), "'password': <'pw'>"));
        EXPECT_EQ(Editor::dialsNumber(id), c.setting == "cdma");
        auto expected = entry;
        expected.serviceID = id;
        expected.password.reset();
        if (c.setting == "cdma") expected.address = "#777";
        EXPECT_EQ(load(id), expected);

        // Emptied optional texts leave their keys out: NetworkManager refuses them empty.
        auto edit = *load(id);
        edit.address = c.edited;
        edit.user = "";
        edit.password = "";
        save(edit);
        stored = nm_.settings(path);
        if (!c.storedEdited.empty()) {
            EXPECT_TRUE(contains(stored, c.storedEdited)) << stored;
        }
        if (c.setting == "gsm") {
            EXPECT_EQ(contains(stored, "'apn'"), !c.edited.empty()) << stored;
        }
        EXPECT_FALSE(contains(stored, "'username'")) << stored;
        EXPECT_FALSE(contains(nm_.secrets(path, c.setting), "'password'"));
        EXPECT_FALSE(contains(stored, "'" + other + "': {")) << "the type stays: " << stored;
    }
    for (const auto& id : ids)
        Editor::remove(id, *Editor::authorizedPreferences(), true);
    EXPECT_EQ(nm_.connections(), "([],)");
}

// A connection made with the system's own tools (an access point name, no number, no user) can be
// renamed here; the keys this program does not know stay as they were.
TEST_F(NMEditor, AGSMConnectionMadeElsewhereCanBeRenamed) {
    nm_.addModem("ttyUSB0", 4);
    ASSERT_EQ(
        nm_.addConnection("{'connection': {'id': <'Carrier'>, 'type': <'gsm'>, "
                          "'uuid': <'0b7c4f2e-6d1a-4c3b-9e8f-7a6b5c4d3e2f'>, 'interface-name': <'ttyUSB0'>}, "
                          "'gsm': {'apn': <'internet.carrier'>, 'home-only': <true>}}"),
        "('" + firstConnection + "',)");
    auto edit = load("0b7c4f2e-6d1a-4c3b-9e8f-7a6b5c4d3e2f");
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->address, "internet.carrier");
    edit->name = "Carrier data";
    save(*edit);
    const auto stored = nm_.settings(firstConnection);
    for (const char* part : {"'id': <'Carrier data'>", "'apn': <'internet.carrier'>", "'home-only': <true>"})
        EXPECT_TRUE(contains(stored, part)) << part << " in " << stored;
    EXPECT_FALSE(contains(stored, "'username'")) << stored;
}

// The L2TP plug-in fails on a key it does not know: a group stored by an earlier version goes with
// any save, even one that changes nothing, and none is written again.
TEST_F(NMEditor, AnL2TPGroupNameIsNeverWrittenAndAStoredOneIsDropped) {
    nm_.installPlugins();
    const std::string uuid = "1c2d3e4f-5a6b-4c7d-8e9f-0a1b2c3d4e5f";
    ASSERT_EQ(
        nm_.addConnectionAsStored(
            "{'connection': {'id': <'Office'>, 'type': <'vpn'>, 'uuid': <'" + uuid +
            "'>}, 'vpn': {'service-type': <'org.freedesktop.NetworkManager.l2tp'>, 'data': <{'gateway': "
            "'vpn.example.com', 'user': 'alice', 'ipsec-enabled': 'yes', 'ipsec-group-name': 'sales', "
            "'password-flags': '0', 'ipsec-psk-flags': '0'}>, 'secrets': <{'password': 'pw', 'ipsec-psk': "
            "'psk'}>}}"),
        "('" + firstConnection + "',)");
    const auto unchanged = load(uuid);
    ASSERT_TRUE(unchanged);
    EXPECT_EQ(unchanged->group, "");
    save(*unchanged);
    const auto stored = nm_.settings(firstConnection);
    EXPECT_FALSE(contains(stored, "ipsec-group-name")) << stored;
    EXPECT_TRUE(contains(stored, "'gateway': 'vpn.example.com'")) << stored;
    const auto secrets = nm_.secrets(firstConnection, "vpn");
    EXPECT_TRUE(contains(secrets, "'password': 'pw'") && contains(secrets, "'ipsec-psk': 'psk'")) << secrets;

    auto withGroup = test::officeL2TP();
    withGroup.name = "Second office";
    save(withGroup);
    EXPECT_FALSE(contains(nm_.settings(connectionPath(1)), "ipsec-group-name"));
}

// An update that carries secrets replaces them all: when the stored ones cannot be read, an edit
// that changes one stops with a message and changes nothing.
TEST_F(NMEditor, AnEditThatCannotReadTheStoredSecretsChangesNothing) {
    nm_.installPlugins();
    const auto id = save(test::officeL2TP());
    nm_.refuseSecrets();
    auto edit = *load(id);
    edit.address = "new.example.com";
    edit.password = "new password";
    const auto failure = saveFailure(edit);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind, Editor::Failure::Kind::failed);
    EXPECT_TRUE(contains(failure->text, "stored secrets") && contains(failure->text, "nothing was changed"))
        << failure->text;
    EXPECT_TRUE(contains(nm_.settings(firstConnection), "'gateway': 'vpn.example.com'"));

    // Without a secret in it, an edit needs none of the stored ones: NetworkManager keeps them.
    edit.password.reset();
    save(edit);
    EXPECT_TRUE(contains(nm_.settings(firstConnection), "'gateway': 'new.example.com'"));
    nm_.refuseSecrets(false);
    const auto secrets = nm_.secrets(firstConnection, "vpn");
    EXPECT_TRUE(contains(secrets, "'password': 'pw'") && contains(secrets, "'ipsec-psk': 'psk'")) << secrets;
}

// A connection with an empty connection.permissions is open to every user of the machine: when the
// user's own name cannot be read, a new entry is refused, and one made before can still be changed.
TEST_F(NMEditor, WithoutTheUsersNameNoConnectionIsMade) {
    nm_.installPlugins();
    const auto id = save(test::officeL2TP());
    const LoginName::Substitute unknownAccount([] { return std::nullopt; });
    auto second = test::officeL2TP();
    second.name = "Second office";
    const auto failure = saveFailure(second);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind, Editor::Failure::Kind::failed);
    EXPECT_TRUE(contains(failure->text, "user name on this computer could not be read")) << failure->text;
    EXPECT_FALSE(contains(nm_.connections(), connectionPath(1)));

    auto edit = *load(id);
    edit.name = "Office 2";
    save(edit);
    const auto stored = nm_.settings(firstConnection);
    EXPECT_TRUE(contains(stored, "'id': <'Office 2'>") &&
                contains(stored, "'permissions': <['user:" + login()))
        << stored;
}

// The stand-in takes what the VPN plug-ins read and refuses what they refuse, as they would when the
// connection comes up: keys they do not know (strongSwan ignores unknown data keys) and values of
// the wrong form.
TEST_F(NMEditor, TheStandInTakesTheKeysAndValuesThePlugInsTake) {
    const auto vpn = [](std::size_t index, const std::string& plugin, const std::string& data,
                        const std::string& secrets) {
        return "{'connection': {'id': <'V" + std::to_string(index) +
               "'>, 'type': <'vpn'>, 'uuid': <'6f1c2d3e-4a5b-4c6d-8e7f-" +
               std::to_string(100000000000 + index) +
               "'>}, 'vpn': {'service-type': <'org.freedesktop.NetworkManager." + plugin +
               "'>, 'data': <@a{ss} {" + data + "}>, 'secrets': <@a{ss} {" + secrets + "}>}}";
    };
    const struct {
        std::string plugin, data, secrets;
        bool taken;
    } cases[] = {
        {"l2tp", "'gateway': 'g', 'ipsec-enabled': 'yes', 'ipsec-psk': 'k', 'use-cert': '1', 'mtu': '1400'",
         "", true},
        {"l2tp", "'gateway': 'g', 'cert-ca': '/a', 'cert-pub': '/b', 'cert-key': '/c'", "'no-secret': 'x'",
         true},
        {"l2tp", "'gateway': 'g', 'ipsec-enabled': 'true'", "", false},
        {"l2tp", "'gateway': 'g', 'mtu': 'abc'", "", false},
        {"l2tp", "'gateway': 'g', 'ipsec-group-name': 'sales'", "", false},
        {"l2tp", "'gateway': 'g'", "'pin': 'x'", false},
        {"vpnc", "'IPSec gateway': 'g', 'ipsec-secret-type': 'save', 'xauth-password-type': 'ask'", "", true},
        {"vpnc", "'IPSec gateway': 'g', 'Local Port': '65536'", "", false},
        {"vpnc", "'IPSec gateway': 'g', 'Enable Single DES': 'on'", "", false},
        {"strongswan", "'address': 'g', 'some-future-key': 'x'", "'agent': 'x'", true},
        {"strongswan", "'address': 'g'", "'pin': 'x'", false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.plugin + " " + c.data + " " + c.secrets);
        const auto path = nm_.addConnection(vpn(i, c.plugin, c.data, c.secrets));
        EXPECT_EQ(path.rfind("error", 0) != 0, c.taken) << path;
    }
}

// NetworkManager keeps one connection per UUID and refuses another AddConnection of it; names may
// repeat.
TEST_F(NMEditor, TheStandInRefusesAnExistingUUIDNotAnExistingName) {
    const auto dsl = [](const std::string& uuid) {
        return "{'connection': {'id': <'DSL'>, 'type': <'pppoe'>, 'uuid': <'" + uuid +
               "'>}, 'pppoe': {'parent': <'eth0'>, 'username': <'u'>}}";
    };
    EXPECT_EQ(nm_.addConnection(dsl("1c2d3e4f-5a6b-4c7d-8e9f-0a1b2c3d4e5f")),
              "('" + connectionPath(0) + "',)");
    EXPECT_EQ(nm_.addConnection(dsl("1c2d3e4f-5a6b-4c7d-8e9f-0a1b2c3d4e5f")),
              "error: GDBus.Error:org.freedesktop.NetworkManager.Settings.UuidExists: a connection with this "
              "UUID already exists");
    EXPECT_EQ(nm_.addConnection(dsl("2c2d3e4f-5a6b-4c7d-8e9f-0a1b2c3d4e5f")),
              "('" + connectionPath(1) + "',)");
}

// A save that NetworkManager answers after the call's time limit fails as unanswered, yet the
// connection is stored afterwards under the identifier the save sent, where a later save finds and
// changes it.
TEST_F(NMEditor, ANewConnectionAnsweredTooLateIsStoredUnderTheIdentifierSent) {
    ::setenv("QARVO_NM_CHANGE_TIMEOUT", "300", 1);
    nm_.answerNewConnectionsAfter(1.5);
    const Entry dsl{.name = "DSL", .kind = Kind::pppoe, .device = "eth0", .user = "u"};
    const auto prefs = Editor::authorizedPreferences();
    const std::string id = prefs->newServiceID();
    std::optional<Editor::Failure> late;
    try {
        Editor::save(dsl, *prefs, true, id);
    } catch (const Editor::Failure& failure) {
        late = failure;
    }
    nm_.answerNewConnectionsAfter(0);
    ::unsetenv("QARVO_NM_CHANGE_TIMEOUT");
    ASSERT_TRUE(late);
    EXPECT_EQ(*late, Editor::Failure(Editor::Failure::Kind::noAnswer, "Timeout was reached"));
    EXPECT_TRUE(contains(nm_.settings(firstConnection), "'uuid': <'" + id + "'>"));

    prefs->synchronize();
    ASSERT_NE(prefs->service(id), nullptr);
    auto edit = dsl;
    edit.serviceID = id;
    edit.user = "v";
    Editor::save(edit, *prefs, true);
    EXPECT_EQ(nm_.connections(), "(['" + firstConnection + "'],)");
    EXPECT_TRUE(contains(nm_.settings(firstConnection), "'username': <'v'>"));
}

// A reference that read the connections before one was stored under an identifier makes no second
// connection under it: NetworkManager's refusal comes back as that kind of failure.
TEST_F(NMEditor, ANewConnectionUnderATakenIdentifierIsRefusedAsSuch) {
    const Entry dsl{.name = "DSL", .kind = Kind::pppoe, .device = "eth0", .user = "u"};
    const auto before = Editor::authorizedPreferences();
    const std::string id = before->newServiceID();
    Editor::save(dsl, *Editor::authorizedPreferences(), true, id);
    EXPECT_EQ(saveFailureWith(dsl, *before, id),
              Editor::Failure(Editor::Failure::Kind::identifierTaken,
                              "a connection with this UUID already exists"));
    EXPECT_EQ(nm_.connections(), "(['" + firstConnection + "'],)");
}

// L2TP and vpnc connections are made only where their plug-in is, and the message names the package.
TEST_F(NMEditor, WithoutItsPlugInAnL2TPOrIPSecEntryMakesNothing) {
    const std::vector<std::pair<Entry, std::string>> cases = {
        {test::officeL2TP(), "network-manager-l2tp"},
        {{.name = "HQ", .kind = Kind::ipsec, .address = "10.0.0.1", .user = "bob", .group = "grp"},
         "network-manager-vpnc"},
    };
    for (const auto& [entry, package] : cases) {
        SCOPED_TRACE(package);
        const auto failure = saveFailure(entry);
        ASSERT_TRUE(failure);
        EXPECT_TRUE(contains(failure->text, "Install the Debian package " + package)) << failure->text;
    }
    EXPECT_EQ(nm_.connections(), "([],)");
}

// Connections made here are the user's own, so NetworkManager asks for the right to change one's own
// connections; that is the right the pre-check reads.
TEST_F(NMEditor, TheRightToChangeOnesOwnConnectionsDecides) {
    nm_.setPermissions("{'org.freedesktop.NetworkManager.settings.modify.system': 'no', "
                       "'org.freedesktop.NetworkManager.settings.modify.own': 'auth'}");
    EXPECT_NO_THROW(Editor::authorizedPreferences());
    nm_.setPermissions("{'org.freedesktop.NetworkManager.settings.modify.system': 'yes', "
                       "'org.freedesktop.NetworkManager.settings.modify.own': 'no'}");
    try {
        Editor::authorizedPreferences();
        ADD_FAILURE() << "opened";
    } catch (const Editor::Failure& failure) {
        EXPECT_EQ(failure.kind, Editor::Failure::Kind::notAuthorized);
    }
}

TEST_F(NMEditor, WithoutTheStrongSwanPlugInAnIKEv2EntryMakesNothing) {
    EXPECT_FALSE(Editor::createsIKEv2());
    try {
        save({.name = "Lab", .kind = Kind::ikev2, .address = "vpn.example.org", .secret = "s"});
        ADD_FAILURE() << "saved without the plug-in";
    } catch (const Editor::Failure& failure) {
        EXPECT_EQ(failure, Editor::Failure(Editor::Failure::Kind::failed, "IKEv2"));
    }
    EXPECT_EQ(nm_.connections(), "([],)");
    nm_.installStrongSwan();
    EXPECT_TRUE(Editor::createsIKEv2());
}

TEST(NMEditorAbsent, WithoutNetworkManagerTheEditorSaysSo) {
    ::unsetenv("QARVO_NETWORK_STORE");
    test::NetworkManagerMock::busAddress(); // the private bus, with no NetworkManager on it
    EXPECT_EQ(Editor::readOnlyPreferences(), nullptr);
    EXPECT_TRUE(Editor::devices(Kind::pppoe).empty());
    try {
        Editor::authorizedPreferences();
        ADD_FAILURE() << "opened";
    } catch (const Editor::Failure& failure) {
        EXPECT_EQ(failure, Editor::Failure(Editor::Failure::Kind::failed, "NetworkManager is not running"));
    }
}

} // namespace
