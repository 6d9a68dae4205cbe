// The network dialogs against python-dbusmock's NetworkManager: what the New button makes in
// NetworkManager, and what the user is told when it makes nothing.
#include "Dialogs/RCDialogController.h"
#include "Dialogs/RCDialogView.h"
#include "NetworkDialogTest.h"
#include "NetworkDialogs/NetworkEntryDialog.h"
#include "NetworkDialogs/NetworkManagerDialog.h"
#include "NetworkManagerMock.h"

#include <QComboBox>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace qarvo;
using Category = NetworkConnection::Category;

namespace {

// Matching a part is enough for the long settings texts and notes checked below, whose remaining
// wording may vary.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Joins the scripted seams to a mocked NetworkManager, with no JSON store underneath. The mock is
// a member, so it is constructed before SetUp asks whether it runs.
class DialogsOverNetworkManager : public test::ScriptedNetworkDialogTest {
protected:
    // The store variable is cleared so that the dialogs work on NetworkManager and not on a test
    // file. A skip here also keeps the test body from running when the mock did not start.
    void SetUp() override {
        ::unsetenv("QARVO_NETWORK_STORE");
        if (!nm_.running()) GTEST_SKIP();
    }
    // The user picks the item of a pop-up in the entry dialog.
    static void choose(RCDialogView& view, const char* id, int index) {
        // The index is set before the signal goes out, because the dialog's field rules read the
        // chosen item when they run. Being static, the helper can be called from answer lambdas
        // that do not capture the fixture.
        view.control<QComboBox>(id)->setCurrentIndex(index);
        emit view.changed(id);
    }
    // A new IKEv2 entry typed into the entry dialog; the type's title as the dialog offered it.
    void answerIKEv2(std::string& title, std::string& note) {
        // Both strings are captured by reference and filled when the entry dialog opens, so they
        // must outlive the click. The type is chosen first: index 2 is IKEv2, after L2TP and Cisco
        // IPSec, and the note read next depends on it.
        answerEntries([&title, &note](RCDialogView& v) {
            choose(v, "NET_TYPE", 2);
            title = v.text("NET_TYPE");
            note = v.text("NET_NOTE");
            v.setText("NET_NAME", "Lab");
            v.setText("NET_ADDR", "vpn.example.org");
            v.setText("NET_USER", "alice");
            v.setText("NET_SECRET", "a shared secret of some length");
            v.setText("NET_GROUP", "gw.example.org");
        });
    }
    void clickNew(NetworkManagerDialog& dialog) {
        // Clicking the real button also covers its connection to the dialog, which a direct
        // handleButton call would pass by.
        dialog.controller().view()->control<QPushButton>("NET_NEW")->click();
    }

    test::NetworkManagerMock nm_;
};

TEST_F(DialogsOverNetworkManager, AnIKEv2EntryBecomesAStrongSwanVPN) {
    // The plug-in has to be there before the dialogs open, since it decides both the title of the
    // type and where the entry goes.
    nm_.installStrongSwan();
    NetworkManagerDialog dialog(Category::vpn, scripted_.seams());
    std::string title, note;
    answerIKEv2(title, note);
    clickNew(dialog);
    EXPECT_EQ(title, "IKEv2");
    EXPECT_TRUE(contains(note, "NetworkManager VPN")) << note;
    EXPECT_TRUE(alerts().empty());
    EXPECT_TRUE(scripted_.files->asked.empty()) << "no profile file is asked for";
    // The first connection added to the mock gets number 0, which makes its path known in advance.
    const std::string path = "/org/freedesktop/NetworkManager/Settings/0";
    const auto stored = nm_.settings(path);
    // The typed user name ends up as the local identity and the group field as the remote
    // identity.
    for (const char* part : {"'id': <'Lab'>", "'service-type': <'org.freedesktop.NetworkManager.strongswan'>",
                             "'address': 'vpn.example.org'", "'method': 'psk'", "'local-identity': 'alice'",
                             "'remote-identity': 'gw.example.org'"})
        EXPECT_TRUE(contains(stored, part)) << part << " in " << stored;
    // NetworkManager hands out secrets apart from the settings, by setting name, so the key needs
    // its own query.
    EXPECT_TRUE(contains(nm_.secrets(path, "vpn"), "'password': 'a shared secret of some length'"));
}

TEST_F(DialogsOverNetworkManager, WithoutThePlugInTheProfileIsSavedPrivatelyAndNothingIsMade) {
    test::TempDir folder;
    const auto target = folder / "Lab.mobileconfig";
    // The answer to the file prompt is queued before the click, because the prompt comes up while
    // the click is being handled.
    scripted_.files->answers.push_back(target);
    NetworkManagerDialog dialog(Category::vpn, scripted_.seams());
    std::string title, note;
    answerIKEv2(title, note);
    clickNew(dialog);
    EXPECT_EQ(title, "IKEv2 (configuration profile)");
    EXPECT_TRUE(contains(note, "plug-in is not available")) << note;
    // This is the printed form of a reply holding an empty list: no connection was made.
    EXPECT_EQ(nm_.connections(), "([],)");
    ASSERT_TRUE(std::filesystem::is_regular_file(target));
    // Masking with perms::all leaves the nine access bits, which must be exactly 0600: the file
    // holds the shared key.
    EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_TRUE(contains(test::readFile(target), "<string>vpn.example.org</string>"));
    ASSERT_EQ(alerts(), std::vector<std::string>{"Created a profile for the VPN \"Lab\""});
    const std::string said = scripted_.alerts->shown[0].informativeText;
    EXPECT_TRUE(contains(said, target.string())) << said;
    EXPECT_TRUE(contains(said, "plug-in (network-manager-strongswan) is not available")) << said;
}

// strongSwan counts the pre-shared key's bytes, not its characters: six kanji (18 bytes) are too
// short, seven (21 bytes) are not.
TEST_F(DialogsOverNetworkManager, AnIKEv2KeyIsMeasuredInBytes) {
    nm_.installStrongSwan();
    const std::vector<std::pair<std::string, bool>> cases = {{"鍵鍵鍵鍵鍵鍵", false},
                                                             {"鍵鍵鍵鍵鍵鍵鍵", true}};
    for (const auto& [key, accepted] : cases) {
        SCOPED_TRACE(key);
        // Shown alerts pile up in the seams, so the refusal in the first case would otherwise
        // count against the second.
        scripted_.alerts->shown.clear();
        answerEntries([key](RCDialogView& v) {
            choose(v, "NET_TYPE", 2);
            v.setText("NET_NAME", "Lab " + key);
            v.setText("NET_ADDR", "vpn.example.org");
            v.setText("NET_SECRET", key);
        });
        // The function is called directly and hands back the entry without storing it, so this
        // checks the dialog's validation alone. A refused key gives no value and an alert, an
        // accepted one gives a value and no alert.
        const auto entry =
            editNetworkEntry(Category::vpn, std::nullopt, {}, nullptr, std::nullopt, scripted_.seams());
        EXPECT_EQ(entry.has_value(), accepted);
        EXPECT_EQ(alerts().empty(), accepted);
    }
}

// NetworkManager answers a change polkit refused with PermissionDenied; the user is told, since the
// entry is not stored.
TEST_F(DialogsOverNetworkManager, APolkitRefusalOfAModemEntryIsSaid) {
    nm_.addModem("ttyUSB0", 4);
    // The entry passes the dialog's own checks; the refusal comes when it is handed to
    // NetworkManager.
    nm_.refuseNewConnections();
    NetworkManagerDialog dialog(Category::dialup, scripted_.seams());
    answerEntries([](RCDialogView& v) {
        // The type goes before the device because the device list follows the type.
        choose(v, "NET_TYPE", 0);
        choose(v, "NET_DEVICE", 0);
        v.setText("NET_NAME", "Mobile");
        v.setText("NET_ADDR", "internet");
        v.setText("NET_PASS", "pw");
    });
    clickNew(dialog);
    EXPECT_EQ(nm_.connections(), "([],)");
    ASSERT_EQ(alerts(), std::vector<std::string>{"Could not change the system's network connections."});
    EXPECT_EQ(
        scripted_.alerts->shown[0].informativeText,
        "NetworkManager did not allow the change: the authorization (polkit) was refused or cancelled.");
}

} // namespace
