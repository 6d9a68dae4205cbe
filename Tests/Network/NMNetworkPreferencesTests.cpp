// The NetworkManager back end of the service editor against python-dbusmock's NetworkManager on a
// private bus: the dictionaries NetworkManager received for create, change and remove.
#include "Network/NMNetworkPreferences.h"
#include "Network/NetworkServiceEditor.h"
#include "NetworkManagerMock.h"
#include "SampleNetworkEntry.h"

#include <gtest/gtest.h>

using namespace qarvo;
using Editor = NetworkServiceEditor;
using Entry = Editor::Entry;
using Kind = Editor::Kind;

namespace {

const std::string firstConnection = "/org/freedesktop/NetworkManager/Settings/0";

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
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
    const auto stored = nm_.settings(firstConnection);
    for (const std::string& part :
         std::vector<std::string>{"'id': <'DSL \"home\", a=b'>", "'uuid': <'" + id + "'>",
                                  "'type': <'pppoe'>", "'parent': <'eth0'>", "'service': <'isp'>",
                                  "'username': <'u@isp'>", "'password': <'pppw'>", "'autoconnect': <false>"})
        EXPECT_TRUE(contains(stored, part)) << part << " in " << stored;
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
    nm_.installStrongSwan();
    struct Case {
        Entry entry;
        std::vector<std::string> settings, secrets, absent{};
    };
    const std::string strongSwan = "'service-type': <'org.freedesktop.NetworkManager.strongswan'>";
    const std::vector<Case> cases = {
        {test::officeL2TP(),
         {"'service-type': <'org.freedesktop.NetworkManager.l2tp'>", "'gateway': 'vpn.example.com'",
          "'user': 'alice'", "'ipsec-enabled': 'yes'", "'ipsec-group-name': 'sales'",
          "'password-flags': '0'"},
         {"'password': 'pw'", "'ipsec-psk': 'psk'"}},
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
        EXPECT_EQ(load(id), c.entry.kind == Kind::ikev2 ? std::nullopt : std::optional(expected));
    }
}

TEST_F(NMEditor, ChangeKeepsUnchangedSecretsAndRemoveDeletesTheConnection) {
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
// device takes, changed in the setting of its own type (number kept, type kept) and removed.
TEST_F(NMEditor, ModemEntriesOnMobileBroadbandAndBluetoothDialUp) {
    nm_.addModem("ttyUSB0", 4);                         // GSM/UMTS
    nm_.addModem("cdc-wdm0", 2);                        // CDMA
    nm_.addModem("ttyS0", 1);                           // a phone-line modem: NetworkManager cannot dial it
    nm_.addBluetooth("00:1A:7D:DA:71:13", "Phone", 1);  // dial-up networking
    nm_.addBluetooth("00:1A:7D:DA:71:14", "Tablet", 2); // network access only
    EXPECT_EQ(Editor::devices(Kind::modem),
              (std::vector<Editor::Device>{{"ttyUSB0", "Mobile broadband (ttyUSB0)"},
                                           {"cdc-wdm0", "Mobile broadband (cdc-wdm0)"},
                                           {"00:1A:7D:DA:71:13", "Phone (00:1A:7D:DA:71:13)"}}));
    struct Case {
        std::string device, setting;
        std::vector<std::string> parts; // of the stored connection besides its mobile setting
    };
    const std::vector<Case> cases = {
        {"ttyUSB0", "gsm", {"'type': <'gsm'>", "'interface-name': <'ttyUSB0'>"}},
        {"cdc-wdm0", "cdma", {"'type': <'cdma'>", "'interface-name': <'cdc-wdm0'>"}},
        {"00:1A:7D:DA:71:13",
         "gsm",
         {"'type': <'bluetooth'>", "'type': <'dun'>", "0x00, 0x1a, 0x7d, 0xda, 0x71, 0x13"}},
    };
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.device);
        const Entry entry{.name = "Mobile " + std::to_string(i),
                          .kind = Kind::modem,
                          .device = c.device,
                          .address = "*99#",
                          .user = "web",
                          .password = "pw"};
        const auto id = ids.emplace_back(save(entry));
        const auto path = "/org/freedesktop/NetworkManager/Settings/" + std::to_string(i);
        const std::string other = c.setting == "gsm" ? "cdma" : "gsm";
        auto stored = nm_.settings(path);
        for (const auto& part : c.parts)
            EXPECT_TRUE(contains(stored, part)) << part << " in " << stored;
        for (const std::string part : {"'number': <'*99#'>", "'username': <'web'>", "'password': <'pw'>"})
            EXPECT_TRUE(contains(stored, "'" + c.setting + "': {") && contains(stored, part))
                << part << " in " << stored;
        EXPECT_FALSE(contains(stored, "'" + other + "': {")) << stored;
        auto expected = entry;
        expected.serviceID = id;
        expected.password.reset();
        EXPECT_EQ(load(id), expected);

        auto edit = *load(id);
        edit.address = "#777";
        edit.user = "data";
        save(edit);
        stored = nm_.settings(path);
        for (const std::string part : {"'number': <'#777'>", "'username': <'data'>", "'password': <'pw'>"})
            EXPECT_TRUE(contains(stored, part)) << part << " in " << stored;
        EXPECT_FALSE(contains(stored, "'" + other + "': {")) << "the type stays: " << stored;
        EXPECT_EQ(load(id)->address, "#777");
    }
    for (const auto& id : ids)
        Editor::remove(id, *Editor::authorizedPreferences(), true);
    EXPECT_EQ(nm_.connections(), "([],)");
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
