// The network manager and entry dialogs as a user meets them: real windows on an X screen of the
// test's own under a window manager (openbox), pointer clicks and keys from outside the program
// (xdotool), over a NetworkManager stand-in that parses, normalises and verifies every connection
// with libnm and knows the VPN plug-ins' keys; the service list comes through the network-service
// tool and an nmcli stand-in that reads the same stand-in. What counts is what NetworkManager keeps.
#include "../../../Network/SampleNetworkEntry.h"
#include "../NetworkDialogTest.h"
#include "ChildProcess.h"
#include "Network/NetworkServiceEditor.h"
#include "NetworkDialogs/NetworkManagerDialog.h"
#include "NetworkManagerMock.h"
#include "QarvoMac/ScreenInput.h"
#include "QarvoMac/ScreenUser.h"

#include <QComboBox>
#include <QGuiApplication>
#include <gtest/gtest.h>

using namespace qarvo;
using test::ScreenUser;
using Category = NetworkConnection::Category;

namespace {

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string connectionPath(int index) {
    return "/org/freedesktop/NetworkManager/Settings/" + std::to_string(index);
}

class EntryDialogAtTheScreen : public test::ScriptedNetworkDialogTest {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "runs on an X screen";
        ASSERT_FALSE(test::findProgram("openbox").empty()) << "needs openbox";
        ASSERT_FALSE(test::findProgram("xdotool").empty()) << "needs xdotool";
        static test::WindowManager windowManager;
        ::unsetenv("QARVO_NETWORK_STORE");
        ::unsetenv("QARVO_SCUTIL");
        ::setenv("QARVO_NMCLI", QARVO_TEST_FIXTURES "/Network/nmcli_over_mock.py", 1);
        ASSERT_TRUE(nm_.running());
    }
    void TearDown() override {
        ::unsetenv("QARVO_NMCLI");
        ScriptedNetworkDialogTest::TearDown();
    }

    // The manager dialog of a category, run while the user does `script` at the screen; the user
    // closes it at the end.
    void atTheManager(Category category, const std::function<void(ScreenUser&)>& script) {
        NetworkManagerDialog dialog(category, scripted_.seams());
        ScreenUser::act(
            [&](ScreenUser& user) {
                user.waitFor("NET_NEW");
                script(user);
                user.click("IDOK");
            },
            [&] { dialog.run(nullptr); });
    }
    // New: the entry dialog opens with the type chosen.
    static void startNew(ScreenUser& user, int type) {
        user.click("NET_NEW");
        user.waitFor("NET_NAME");
        user.choose("NET_TYPE", type);
    }
    static void pressOK(ScreenUser& user) {
        user.click("IDOK");
        user.waitForGone("NET_NAME");
    }
    // The index of the device whose title holds `part` in the entry dialog's list.
    static int deviceIndex(ScreenUser& user, const std::string& part) {
        return user.onUI([&] {
            auto* combo = qobject_cast<QComboBox*>(ScreenUser::find("NET_DEVICE"));
            for (int i = 0; combo && i < combo->count(); ++i)
                if (combo->itemText(i).contains(QString::fromStdString(part))) return i;
            return -1;
        });
    }
    std::vector<std::string> informed() const {
        std::vector<std::string> texts;
        for (const auto& shown : scripted_.alerts->shown)
            texts.push_back(shown.informativeText);
        return texts;
    }

    test::NetworkManagerMock nm_;
};

// NetworkManager refuses an empty user name and needs one for PPPoE; the service name, empty, is
// left out rather than sent empty.
TEST_F(EntryDialogAtTheScreen, APPPoEEntryNeedsAUserAndLeavesAnEmptyServiceOut) {
    nm_.addEthernet("eth0");
    atTheManager(Category::dialup, [](ScreenUser& user) {
        startNew(user, 1);
        user.choose("NET_DEVICE", 0);
        user.fill("NET_NAME", "DSL");
        user.fill("NET_PASS", "pppw");
        user.click("IDOK");
        user.waitFor("NET_NAME");
        user.fill("NET_USER", "u@isp");
        pressOK(user);
    });
    EXPECT_EQ(alerts(), std::vector<std::string>{"Enter the user name."});
    const auto stored = nm_.settings(connectionPath(0));
    EXPECT_TRUE(contains(stored, "'username': <'u@isp'>")) << stored;
    EXPECT_FALSE(contains(stored, "'service'")) << stored;
}

// A GSM or LTE modem is given the access point name, checked as NetworkManager checks it, and
// nothing else (no number, no empty user); a CDMA modem a number, "#777" when none is typed.
TEST_F(EntryDialogAtTheScreen, AModemIsGivenAnAccessPointNameOrACDMANumber) {
    nm_.addModem("ttyUSB0", 4);
    nm_.addModem("cdc-wdm0", 2);
    std::string gsmLabel, cdmaLabel;
    atTheManager(Category::dialup, [&](ScreenUser& user) {
        startNew(user, 0);
        user.choose("NET_DEVICE", 0);
        gsmLabel = user.text("NET_ADDR_LABEL");
        user.fill("NET_NAME", "Mobile");
        user.fill("NET_ADDR", "my apn");
        user.click("IDOK");
        user.waitFor("NET_NAME");
        user.fill("NET_ADDR", "internet");
        pressOK(user);

        startNew(user, 0);
        user.choose("NET_DEVICE", 1);
        // The label follows the choice once the dialog has handled it.
        user.waitUntil(
            [] {
                const QWidget* label = ScreenUser::find("NET_ADDR_LABEL");
                return label && label->property("text").toString() == "Number";
            },
            "the CDMA modem's field is not labelled Number");
        cdmaLabel = user.text("NET_ADDR_LABEL");
        user.fill("NET_NAME", "CDMA");
        pressOK(user);
    });
    EXPECT_EQ(gsmLabel, "APN");
    EXPECT_EQ(cdmaLabel, "Number");
    EXPECT_EQ(alerts(), std::vector<std::string>{"The APN (access point name) may hold only letters, digits, "
                                                 "\".\", \"_\" and \"-\", at most 64 characters."});
    const auto gsm = nm_.settings(connectionPath(0));
    EXPECT_TRUE(contains(gsm, "'gsm': {'apn': <'internet'>}")) << gsm;
    const auto cdma = nm_.settings(connectionPath(1));
    EXPECT_TRUE(contains(cdma, "'cdma': {'number': <'#777'>}")) << cdma;
}

// NetworkManager may store a new connection after the program stopped waiting for its answer (polkit's
// question answered late): the user is told the change may still be made, and the next OK changes
// that connection (found by the identifier the first save sent) instead of making a second one.
TEST_F(EntryDialogAtTheScreen, ASaveAnsweredTooLateIsChangedByTheNextOKNotMadeTwice) {
    nm_.addEthernet("eth0");
    ::setenv("QARVO_NM_CHANGE_TIMEOUT", "500", 1);
    nm_.answerNewConnectionsAfter(3);
    atTheManager(Category::dialup, [&](ScreenUser& user) {
        startNew(user, 1);
        user.choose("NET_DEVICE", 0);
        user.fill("NET_NAME", "DSL");
        user.fill("NET_USER", "alice");
        user.click("IDOK");
        user.waitUntil([&] { return !scripted_.alerts->shown.empty(); }, "the late answer is said");
        user.fill("NET_USER", "bob");
        nm_.answerNewConnectionsAfter(0); // returns once the first save is stored
        pressOK(user);
    });
    ::unsetenv("QARVO_NM_CHANGE_TIMEOUT");
    EXPECT_EQ(nm_.connections(), "(['" + connectionPath(0) + "'],)");
    const auto stored = nm_.settings(connectionPath(0));
    EXPECT_TRUE(contains(stored, "'id': <'DSL'>")) << stored;
    EXPECT_TRUE(contains(stored, "'username': <'bob'>")) << stored;
    ASSERT_EQ(alerts(), (std::vector<std::string>{"Could not change the system's network connections.",
                                                  "\"DSL\" had been saved after all"}));
    EXPECT_TRUE(contains(informed()[0], "did not answer in time (Timeout was reached)")) << informed()[0];
}

// A new entry whose first save NetworkManager stored after the program stopped waiting, given
// another type or device before the next OK. NetworkManager keeps a connection's type and device
// through an update, so the stored one is deleted and made again, as typed, under its identifier.
struct LateChange {
    std::string name{};
    Category category{};
    std::function<void(test::NetworkManagerMock&)> world{};
    // The first OK: the type, the device (a part of its title; none for a VPN) and the fields.
    int type = 0;
    std::string device{};
    std::vector<std::pair<std::string, std::string>> typed{};
    // What the user changes before the next OK (a type of -1 stays).
    int newType = -1;
    std::string newDevice{};
    std::vector<std::pair<std::string, std::string>> retyped{};
    // Stored between the program's look-up and its next save, which NetworkManager then refuses for
    // the identifier; else stored before the look-up, which finds it.
    bool storedAtTheNextSave = false;
    std::vector<std::string> stored{};
    std::string notStored{};
    // A setting's secrets and a part of them.
    std::pair<std::string, std::string> secret{};
};

void PrintTo(const LateChange& change, std::ostream* out) {
    *out << change.name;
}

class LateSaveAtTheScreen : public EntryDialogAtTheScreen,
                            public ::testing::WithParamInterface<LateChange> {};

TEST_P(LateSaveAtTheScreen, AnEntryStoredLateWithAnotherTypeOrDeviceIsMadeAgainAsTyped) {
    const LateChange& c = GetParam();
    c.world(nm_);
    ::setenv("QARVO_NM_CHANGE_TIMEOUT", "500", 1);
    if (c.storedAtTheNextSave)
        nm_.holdNextConnection();
    else
        nm_.answerNewConnectionsAfter(3);
    atTheManager(c.category, [&](ScreenUser& user) {
        startNew(user, c.type);
        if (!c.device.empty()) user.choose("NET_DEVICE", deviceIndex(user, c.device));
        for (const auto& [id, text] : c.typed)
            user.fill(id, text);
        user.click("IDOK");
        user.waitUntil([&] { return !scripted_.alerts->shown.empty(); }, "the late answer is said");
        if (!c.storedAtTheNextSave) nm_.answerNewConnectionsAfter(0); // returns once the first is stored
        if (c.newType >= 0) user.choose("NET_TYPE", c.newType);
        if (!c.newDevice.empty()) user.choose("NET_DEVICE", deviceIndex(user, c.newDevice));
        for (const auto& [id, text] : c.retyped)
            user.fill(id, text);
        pressOK(user);
    });
    ::unsetenv("QARVO_NM_CHANGE_TIMEOUT");
    EXPECT_EQ(nm_.connections(), "(['" + connectionPath(0) + "'],)");
    const auto stored = nm_.settings(connectionPath(0));
    for (const auto& part : c.stored)
        EXPECT_TRUE(contains(stored, part)) << part << " in " << stored;
    EXPECT_FALSE(contains(stored, c.notStored)) << stored;
    if (!c.secret.first.empty()) {
        const auto secrets = nm_.secrets(connectionPath(0), c.secret.first);
        EXPECT_TRUE(contains(secrets, c.secret.second)) << secrets;
    }
    const std::string name = c.typed[0].second;
    ASSERT_EQ(alerts(),
              (std::vector<std::string>{
                  "Could not change the system's network connections.",
                  "\"" + name + "\" had been saved after all; it has been replaced by what you typed."}));
    EXPECT_TRUE(contains(informed()[0], "did not answer in time")) << informed()[0];
}

INSTANTIATE_TEST_SUITE_P(
    Changes, LateSaveAtTheScreen,
    ::testing::Values(
        LateChange{.name = "L2TPToCiscoIPSec",
                   .category = Category::vpn,
                   .world = [](test::NetworkManagerMock& nm) { nm.installPlugins(); },
                   .type = 0,
                   .typed = {{"NET_NAME", "Office"},
                             {"NET_ADDR", "vpn.example.com"},
                             {"NET_USER", "alice"},
                             {"NET_PASS", "pw"},
                             {"NET_SECRET", "psk"}},
                   .newType = 1,
                   .retyped = {{"NET_GROUP", "sales"}},
                   .stored = {"'service-type': <'org.freedesktop.NetworkManager.vpnc'>",
                              "'IPSec gateway': 'vpn.example.com'", "'IPSec ID': 'sales'",
                              "'Xauth username': 'alice'"},
                   .notStored = "l2tp",
                   .secret = {"vpn", "'IPSec secret': 'psk'"}},
        LateChange{.name = "GSMModemToCDMAModem",
                   .category = Category::dialup,
                   .world =
                       [](test::NetworkManagerMock& nm) {
                           nm.addModem("ttyUSB0", 4);
                           nm.addModem("cdc-wdm0", 2);
                       },
                   .device = "ttyUSB0",
                   .typed = {{"NET_NAME", "Mobile"}, {"NET_ADDR", "internet"}},
                   .newDevice = "cdc-wdm0",
                   .retyped = {{"NET_ADDR", "#777"}},
                   .storedAtTheNextSave = true,
                   .stored = {"'type': <'cdma'>", "'interface-name': <'cdc-wdm0'>", "'number': <'#777'>"},
                   .notStored = "gsm"},
        LateChange{.name = "GSMModemToBluetoothPhone",
                   .category = Category::dialup,
                   .world =
                       [](test::NetworkManagerMock& nm) {
                           nm.addModem("ttyUSB0", 4);
                           nm.addBluetooth("00:1A:7D:DA:71:13", "Phone", 1);
                       },
                   .device = "ttyUSB0",
                   .typed = {{"NET_NAME", "Mobile"}, {"NET_ADDR", "internet"}},
                   .newDevice = "Phone",
                   .stored = {"'type': <'bluetooth'>", "'type': <'dun'>", "'apn': <'internet'>"},
                   .notStored = "ttyUSB0"}),
    [](const ::testing::TestParamInfo<LateChange>& info) { return info.param.name; });

// NetworkManager may delete a connection after the program stopped waiting for its answer: the user
// is told it may still be deleted (a save again has nothing to do with it).
TEST_F(EntryDialogAtTheScreen, ADeleteAnsweredTooLateMayStillBeDone) {
    nm_.addEthernet("eth0");
    NetworkServiceEditor::save(
        {.name = "DSL", .kind = NetworkServiceEditor::Kind::pppoe, .device = "eth0", .user = "u"},
        *NetworkServiceEditor::authorizedPreferences(), true);
    ::setenv("QARVO_NM_CHANGE_TIMEOUT", "500", 1);
    nm_.answerDeletesAfter(3);
    atTheManager(Category::dialup, [&](ScreenUser& user) {
        user.clickRow("NET_LIST", "DSL");
        user.click("NET_DELETE");
        user.waitUntil([&] { return scripted_.alerts->shown.size() == 2; }, "the late answer is said");
    });
    nm_.answerDeletesAfter(0); // returns once the delete is done
    ::unsetenv("QARVO_NM_CHANGE_TIMEOUT");
    EXPECT_EQ(nm_.connections(), "([],)");
    ASSERT_EQ(alerts(), (std::vector<std::string>{"Delete \"DSL\"?",
                                                  "Could not change the system's network connections."}));
    EXPECT_EQ(informed()[1], "NetworkManager did not answer in time; it may still delete \"DSL\".");
}

// A phone's dial-up is a "bluetooth" connection to NetworkManager: once made it is listed, and it
// can be edited with the access point name it has.
TEST_F(EntryDialogAtTheScreen, ABluetoothDialUpEntryIsListedAndCanBeEdited) {
    nm_.addBluetooth("00:1A:7D:DA:71:13", "Phone", 1);
    std::string shownAddress;
    atTheManager(Category::dialup, [&](ScreenUser& user) {
        startNew(user, 0);
        user.choose("NET_DEVICE", 0);
        user.fill("NET_NAME", "Phone");
        user.fill("NET_ADDR", "web.example");
        pressOK(user);
        user.clickRow("NET_LIST", "Phone");
        user.click("NET_EDIT");
        user.waitFor("NET_NAME");
        shownAddress = user.text("NET_ADDR");
        user.fill("NET_NAME", "Phone data");
        pressOK(user);
    });
    EXPECT_TRUE(alerts().empty()) << alerts()[0];
    EXPECT_EQ(shownAddress, "web.example");
    const auto stored = nm_.settings(connectionPath(0));
    for (const char* part : {"'id': <'Phone data'>", "'type': <'dun'>", "'apn': <'web.example'>"})
        EXPECT_TRUE(contains(stored, part)) << part << " in " << stored;
}

// The L2TP plug-in has no group (and fails on the key once used for one): the field is off. Without
// the plug-in nothing is made and the message names its package; the entry dialog stays open with
// everything typed, so once the plug-in is there OK makes the connection.
TEST_F(EntryDialogAtTheScreen, AnL2TPEntryHasNoGroupAndNeedsItsPlugIn) {
    const std::vector<std::string> fields{"NET_NAME", "NET_ADDR", "NET_USER", "NET_PASS", "NET_SECRET"};
    const std::vector<std::string> typed{"Office", "vpn.example.com", "alice", "pw", "psk"};
    bool groupEnabled = true;
    std::vector<std::string> kept;
    atTheManager(Category::vpn, [&](ScreenUser& user) {
        startNew(user, 0);
        groupEnabled = user.enabled("NET_GROUP");
        for (std::size_t i = 0; i < fields.size(); ++i)
            user.fill(fields[i], typed[i]);
        user.click("IDOK");
        user.waitUntil([&] { return !scripted_.alerts->shown.empty(); }, "the refusal is said");
        for (const auto& id : fields)
            kept.push_back(user.text(id));
        nm_.installPlugins();
        pressOK(user);
    });
    EXPECT_FALSE(groupEnabled);
    EXPECT_EQ(kept, typed);
    ASSERT_EQ(informed().size(), 1u);
    EXPECT_TRUE(contains(informed()[0], "Install the Debian package network-manager-l2tp")) << informed()[0];
    const auto stored = nm_.settings(connectionPath(0));
    EXPECT_TRUE(contains(stored, "'gateway': 'vpn.example.com'")) << stored;
    EXPECT_FALSE(contains(stored, "ipsec-group-name")) << stored;
    EXPECT_TRUE(contains(nm_.secrets(connectionPath(0), "vpn"), "'ipsec-psk': 'psk'"));
}

// A group stored by an earlier version makes the connection fail; opening the entry and pressing OK
// is enough to repair it.
TEST_F(EntryDialogAtTheScreen, SavingAnL2TPEntryDropsAStoredGroup) {
    nm_.installPlugins();
    ASSERT_EQ(nm_.addConnectionAsStored("{'connection': {'id': <'Office'>, 'type': <'vpn'>, 'uuid': "
                                        "<'1c2d3e4f-5a6b-4c7d-8e9f-0a1b2c3d4e5f'>}, 'vpn': {'service-type': "
                                        "<'org.freedesktop.NetworkManager.l2tp'>, 'data': <{'gateway': "
                                        "'vpn.example.com', 'ipsec-enabled': "
                                        "'yes', 'ipsec-group-name': 'sales'}>}}"),
              "('" + connectionPath(0) + "',)");
    atTheManager(Category::vpn, [](ScreenUser& user) {
        user.clickRow("NET_LIST", "Office");
        user.click("NET_EDIT");
        user.waitFor("NET_NAME");
        pressOK(user);
    });
    EXPECT_TRUE(alerts().empty()) << alerts()[0] << ": " << informed()[0];
    const auto stored = nm_.settings(connectionPath(0));
    EXPECT_FALSE(contains(stored, "ipsec-group-name")) << stored;
    EXPECT_TRUE(contains(stored, "'gateway': 'vpn.example.com'")) << stored;
}

// vpnc stops without a group ("missing IPSec ID").
TEST_F(EntryDialogAtTheScreen, ACiscoIPSecEntryNeedsAGroup) {
    nm_.installPlugins();
    atTheManager(Category::vpn, [](ScreenUser& user) {
        startNew(user, 1);
        user.fill("NET_NAME", "HQ");
        user.fill("NET_ADDR", "10.0.0.1");
        user.fill("NET_USER", "bob");
        user.fill("NET_SECRET", "s3");
        user.click("IDOK");
        user.waitFor("NET_NAME");
        user.fill("NET_GROUP", "grp");
        pressOK(user);
    });
    EXPECT_EQ(alerts(), std::vector<std::string>{"Enter the group name."});
    const auto stored = nm_.settings(connectionPath(0));
    EXPECT_TRUE(contains(stored, "'IPSec ID': 'grp'")) << stored;
}

// strongSwan refuses a pre-shared key shorter than 20 bytes when it connects. The plug-in keeps one
// secret: the note says a password beside the key is not stored.
TEST_F(EntryDialogAtTheScreen, AnIKEv2KeyShorterThan20BytesIsRefused) {
    nm_.installPlugins();
    std::string note;
    atTheManager(Category::vpn, [&](ScreenUser& user) {
        startNew(user, 2);
        note = user.text("NET_NOTE");
        user.fill("NET_NAME", "Lab");
        user.fill("NET_ADDR", "vpn.example.org");
        user.fill("NET_USER", "alice");
        user.fill("NET_SECRET", "nineteen bytes long");
        user.click("IDOK");
        user.waitFor("NET_NAME");
        user.fill("NET_SECRET", "twenty bytes exactly");
        pressOK(user);
    });
    EXPECT_TRUE(contains(note, "with a shared secret, the password is not stored")) << note;
    EXPECT_EQ(alerts(), std::vector<std::string>{
                            "The shared secret must be at least 20 bytes long: strongSwan refuses a "
                            "shorter one."});
    EXPECT_TRUE(contains(nm_.secrets(connectionPath(0), "vpn"), "'password': 'twenty bytes exactly'"));
}

// An update that carries secrets replaces them all: when the stored ones cannot be read, changing
// the password stops with a message, the entry dialog still holds the new password (the user may
// cancel), and the pre-shared key is still there.
TEST_F(EntryDialogAtTheScreen, AnEditThatCannotReadTheSecretsSaysSoAndChangesNothing) {
    nm_.installPlugins();
    NetworkServiceEditor::save(test::officeL2TP(), *NetworkServiceEditor::authorizedPreferences(), true);
    nm_.refuseSecrets();
    std::string kept;
    atTheManager(Category::vpn, [&](ScreenUser& user) {
        user.clickRow("NET_LIST", "Office");
        user.click("NET_EDIT");
        user.waitFor("NET_NAME");
        user.fill("NET_PASS", "new password");
        user.click("IDOK");
        user.waitUntil([&] { return !scripted_.alerts->shown.empty(); }, "the refusal is said");
        kept = user.text("NET_PASS");
        user.click("IDCANCEL");
        user.waitForGone("NET_NAME");
    });
    ASSERT_EQ(informed().size(), 1u);
    EXPECT_TRUE(contains(informed()[0], "stored secrets") && contains(informed()[0], "nothing was changed"))
        << informed()[0];
    EXPECT_EQ(kept, "new password");
    nm_.refuseSecrets(false);
    const auto secrets = nm_.secrets(connectionPath(0), "vpn");
    EXPECT_TRUE(contains(secrets, "'ipsec-psk': 'psk'") && contains(secrets, "'password': 'pw'")) << secrets;
}

// A phone's dial-up with neither an access point name nor a user (the network's defaults, as the
// dialog recommends) is kept by NetworkManager with an empty 'gsm' setting: it is still a dial-up
// entry of this window, which can be edited and deleted.
TEST_F(EntryDialogAtTheScreen, ABluetoothDialUpEntryWithoutAPNOrUserCanBeEditedAndDeleted) {
    nm_.addBluetooth("00:1A:7D:DA:71:13", "Phone", 1);
    std::string made, renamed;
    atTheManager(Category::dialup, [&](ScreenUser& user) {
        startNew(user, 0);
        user.choose("NET_DEVICE", 0);
        user.fill("NET_NAME", "Phone");
        pressOK(user);
        made = nm_.settings(connectionPath(0));
        user.clickRow("NET_LIST", "Phone");
        user.click("NET_EDIT");
        user.waitFor("NET_NAME");
        user.fill("NET_NAME", "Phone data");
        pressOK(user);
        renamed = nm_.settings(connectionPath(0));
        user.clickRow("NET_LIST", "Phone data");
        user.click("NET_DELETE");
        user.waitUntil([&] { return nm_.connections() == "([],)"; }, "the entry is deleted");
    });
    EXPECT_TRUE(contains(made, "'gsm': {}")) << made;
    EXPECT_TRUE(contains(renamed, "'id': <'Phone data'>") && contains(renamed, "'gsm': {}")) << renamed;
    EXPECT_EQ(alerts(), std::vector<std::string>{"Delete \"Phone data\"?"});
}

} // namespace
