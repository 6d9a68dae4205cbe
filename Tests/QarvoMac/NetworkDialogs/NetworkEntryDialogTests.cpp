/*
 * Checks the entry dialog and the two functions around it, over a temporary JSON store with two
 * interfaces and no modem. Some tests build a dialog and read its fields directly; others queue an
 * answer with answerEntries, call editNetworkEntry and compare the returned entry and the recorded
 * alerts. The last test calls createVPNProfile, which writes a configuration profile to the file
 * the scripted prompt names. Types are picked by position, so the order of the items in the type
 * box matters throughout.
 */
#include "Dialogs/DialogWindow.h"
#include "Dialogs/RCDialogController.h"
#include "Dialogs/RCDialogView.h"
#include "NetworkDialogTest.h"
#include "NetworkDialogs/NetworkEntryDialog.h"

#include <QComboBox>
#include <QLineEdit>
#include <gtest/gtest.h>

using namespace qarvo;
using Entry = NetworkServiceEditor::Entry;
using Kind = NetworkServiceEditor::Kind;
using Category = NetworkConnection::Category;

namespace {

// Keeps the items in the order shown, so a comparison checks order as well as wording; an empty
// box gives an empty list.
std::vector<std::string> items(QComboBox* combo) {
    std::vector<std::string> result;
    for (int i = 0; i < combo->count(); ++i)
        result.push_back(combo->itemText(i).toStdString());
    return result;
}

// Runs over the JSON store, so no strongSwan plug-in is available and IKEv2 entries are offered as
// configuration profiles.
class AnsweredEntry : public test::NetworkDialogTest {
protected:
    void choose(RCDialogView& view, const char* id, int index) {
        // Setting the index comes first, then the signal is sent by hand with the control's name;
        // the dialog answers it by running its field rules for the item now chosen.
        view.control<QComboBox>(id)->setCurrentIndex(index);
        emit view.changed(id);
    }
};

TEST_F(AnsweredEntry, KindsOfferedTitlesAndHiddenDeviceForVPNs) {
    NetworkEntryDialog dialup(Category::dialup, std::nullopt, {}, std::nullopt, scripted_.seams());
    RCDialogView& d = *dialup.controller().view();
    // These positions are the indexes used in the other tests: 0 is the modem and 1 is PPPoE. For
    // VPNs, 0 is L2TP, 1 is Cisco IPSec and 2 is IKEv2.
    EXPECT_EQ(items(d.control<QComboBox>("NET_TYPE")),
              (std::vector<std::string>{"Mobile or Bluetooth modem", "PPPoE"}));
    EXPECT_TRUE(d.isEnabled("NET_TYPE"));
    EXPECT_EQ(dialup.controller().window()->windowTitle().toStdString(), "Phonebook Entry");

    NetworkEntryDialog vpn(Category::vpn, std::nullopt, {}, std::nullopt, scripted_.seams());
    RCDialogView& v = *vpn.controller().view();
    EXPECT_EQ(items(v.control<QComboBox>("NET_TYPE")),
              (std::vector<std::string>{"L2TP over IPSec", "Cisco IPSec", "IKEv2 (configuration profile)"}));
    EXPECT_EQ(vpn.controller().window()->windowTitle().toStdString(), "VPN");
    // The dialog is not shown in this test, so isVisible would be false for its controls in any
    // case. isHidden is true just for a control hidden explicitly, which is what has to be
    // checked.
    EXPECT_TRUE(v.control("NET_DEVICE")->isHidden());
    EXPECT_TRUE(v.control("NET_DEVICE_LABEL")->isHidden());
    EXPECT_EQ(v.text("NET_ADDR_LABEL"), "Server");
    EXPECT_TRUE(v.isEnabled("NET_SECRET"));

    // An existing entry keeps its kind: the type box then holds that one item and is disabled.
    const Entry existing{
        .serviceID = "ID", .name = "Office", .kind = Kind::ipsec, .address = "h", .user = "u", .group = "g"};
    NetworkEntryDialog edit(Category::vpn, existing, {}, std::nullopt, scripted_.seams());
    RCDialogView& e = *edit.controller().view();
    EXPECT_EQ(items(e.control<QComboBox>("NET_TYPE")), std::vector<std::string>{"Cisco IPSec"});
    EXPECT_FALSE(e.isEnabled("NET_TYPE"));
    EXPECT_EQ(e.text("NET_NAME"), "Office");
    EXPECT_EQ(e.text("NET_GROUP"), "g");
    // Stored secrets are not put into the fields, so the placeholder tells the user that an empty
    // field leaves them as they are.
    EXPECT_EQ(e.control<QLineEdit>("NET_PASS")->placeholderText().toStdString(), "Leave empty to keep");
}

TEST_F(AnsweredEntry, FieldRulesFollowTheKind) {
    // A new dial-up entry starts as a modem, and the test store has only Ethernet and Wi-Fi
    // interfaces. The device list is therefore empty and the note explains why.
    NetworkEntryDialog dialog(Category::dialup, std::nullopt, {}, std::nullopt, scripted_.seams());
    RCDialogView& view = *dialog.controller().view();
    EXPECT_EQ(view.text("NET_DEVICE_LABEL"), "Modem");
    EXPECT_EQ(view.text("NET_ADDR_LABEL"), "APN");
    EXPECT_TRUE(dialog.devicesListed().empty());
    EXPECT_EQ(view.text("NET_NOTE"),
              "No modem was found. Connect a mobile-broadband modem or pair a phone that offers dial-up over "
              "Bluetooth; phone-line modems do not work on Linux.");
    EXPECT_FALSE(view.isEnabled("NET_SECRET"));
    EXPECT_FALSE(view.isEnabled("NET_GROUP"));

    // Changing to PPPoE replaces labels, note and devices together. Each device is titled with its
    // display name and then its system name in brackets, so Ethernet on en0 becomes "Ethernet
    // (en0)".
    choose(view, "NET_TYPE", 1);
    EXPECT_EQ(view.text("NET_DEVICE_LABEL"), "Interface");
    EXPECT_EQ(view.text("NET_ADDR_LABEL"), "Service name");
    EXPECT_EQ(items(view.control<QComboBox>("NET_DEVICE")),
              (std::vector<std::string>{"Ethernet (en0)", "Wi-Fi (wlan0)"}));
    EXPECT_TRUE(view.isEnabled("NET_DEVICE"));
    EXPECT_EQ(view.text("NET_NOTE"), "Leave the service name empty unless your provider specifies one.");
    // A chosen device stays chosen when the rules run again.
    choose(view, "NET_DEVICE", 1);
    // The index is already 1 here, so the combo box reports no change of its own; the signal sent
    // by choose is what runs the rules again.
    choose(view, "NET_TYPE", 1);
    EXPECT_EQ(view.text("NET_DEVICE"), "Wi-Fi (wlan0)");

    NetworkEntryDialog vpn(Category::vpn, std::nullopt, {}, std::nullopt, scripted_.seams());
    RCDialogView& v = *vpn.controller().view();
    // The Remote ID label takes the place of the group's, and the note mentions the file because
    // the plug-in is not available here.
    choose(v, "NET_TYPE", 2);
    EXPECT_EQ(v.text("NET_GROUP_LABEL"), "Remote ID");
    EXPECT_EQ(
        v.text("NET_NOTE"),
        "Remote ID defaults to the server. NetworkManager's strongSwan plug-in is not available, so the "
        "profile is saved to a file.");
}

TEST_F(AnsweredEntry, ValidationStopsAtTheFirstProblem) {
    // The text in what names the case in a failure trace; fill types the fields, and the entry
    // dialog is then answered with OK.
    struct Case {
        const char* what;
        Category category;
        std::function<void(RCDialogView&)> fill;
        std::string alert; // empty: accepted
    };
    // The cases fill in a little more each time, which shows the order of the checks: the name
    // first, then the device, then the user name for PPPoE; for a VPN the server comes before the
    // group. " Taken " collides with "Taken" because names are trimmed before they are compared.
    const std::vector<Case> cases = {
        {"a name of spaces", Category::vpn, [](RCDialogView& v) { v.setText("NET_NAME", "  \t "); },
         "Enter a name."},
        {"a name in use", Category::vpn, [](RCDialogView& v) { v.setText("NET_NAME", " Taken "); },
         "A connection with the same name exists."},
        {"no modem", Category::dialup, [](RCDialogView& v) { v.setText("NET_NAME", "Dial"); },
         "No modem was found."},
        {"PPPoE without an interface", Category::dialup,
         [](RCDialogView& v) {
             v.setText("NET_NAME", "DSL");
             // Without this change the entry would still be a modem, and the complaint would be
             // about a missing modem and not about the interface.
             v.control<QComboBox>("NET_TYPE")->setCurrentIndex(1);
             emit v.changed("NET_TYPE");
         },
         "Choose an interface."},
        {"PPPoE without a user", Category::dialup,
         [](RCDialogView& v) {
             v.setText("NET_NAME", "DSL");
             v.control<QComboBox>("NET_TYPE")->setCurrentIndex(1);
             emit v.changed("NET_TYPE");
             // The interface is picked after the signal, since it is the field rules that fill the
             // list for PPPoE; index 0 is then "Ethernet (en0)".
             v.control<QComboBox>("NET_DEVICE")->setCurrentIndex(0);
         },
         "Enter the user name."},
        {"PPPoE without a service name", Category::dialup,
         [](RCDialogView& v) {
             v.setText("NET_NAME", "DSL");
             // With the user name given and the address left empty the entry is accepted: the
             // service name is optional for PPPoE.
             v.setText("NET_USER", "u@isp");
             v.control<QComboBox>("NET_TYPE")->setCurrentIndex(1);
             emit v.changed("NET_TYPE");
             v.control<QComboBox>("NET_DEVICE")->setCurrentIndex(0);
         },
         ""},
        {"a VPN without a server", Category::vpn, [](RCDialogView& v) { v.setText("NET_NAME", "VPN"); },
         "Enter the server."},
        {"Cisco IPSec without a group", Category::vpn,
         [](RCDialogView& v) {
             v.setText("NET_NAME", "HQ");
             v.control<QComboBox>("NET_TYPE")->setCurrentIndex(1);
             emit v.changed("NET_TYPE");
             // The server is filled in so that the check gets as far as the group.
             v.setText("NET_ADDR", "10.0.0.1");
         },
         "Enter the group name."},
        {"an IKEv2 profile with a short secret", Category::vpn,
         [](RCDialogView& v) {
             v.setText("NET_NAME", "Lab");
             v.control<QComboBox>("NET_TYPE")->setCurrentIndex(2);
             emit v.changed("NET_TYPE");
             v.setText("NET_ADDR", "h");
             // Five bytes pass here because the profile is going to a file. With the strongSwan
             // plug-in installed, even an 18-byte key is refused.
             v.setText("NET_SECRET", "short");
         },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The list of shown alerts is shared by all cases and is emptied so that the comparison
        // below sees this case alone.
        scripted_.alerts->shown.clear();
        answerEntries(c.fill);
        const auto entry =
            editNetworkEntry(c.category, std::nullopt, {"Taken"}, nullptr, std::nullopt, scripted_.seams());
        EXPECT_EQ(entry.has_value(), c.alert.empty());
        // Comparing the whole list proves that a refused entry gives exactly one alert, even where
        // further fields are missing too.
        EXPECT_EQ(alerts(), c.alert.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.alert});
    }
}

TEST_F(AnsweredEntry, ReturnsTheEnteredEntryAndKeepsSecretsWhenEditingLeavesThemEmpty) {
    // The spaces around the values show what is trimmed: name and address lose theirs, while the
    // password keeps them because they may belong to it. The type is left at its default, L2TP.
    answerEntries([](RCDialogView& v) {
        v.setText("NET_NAME", "  Office ");
        v.setText("NET_ADDR", " vpn.example.com ");
        v.setText("NET_USER", "alice");
        v.setText("NET_PASS", " pw ");
        v.setText("NET_SECRET", "psk");
        v.setText("NET_GROUP", " sales ");
    });
    EXPECT_EQ(editNetworkEntry(Category::vpn, std::nullopt, {}, nullptr, std::nullopt, scripted_.seams()),
              (Entry{.name = "Office",
                     .kind = Kind::l2tp,
                     .address = "vpn.example.com",
                     .user = "alice",
                     .password = " pw ",
                     .secret = "psk"}))
        << "an L2TP entry takes no group";

    const Entry existing{
        .serviceID = "ID", .name = "Office", .kind = Kind::l2tp, .address = "h", .user = "u"};
    // The other fields come prefilled from the existing entry, so typing just the user name is a
    // complete edit.
    answerEntries([](RCDialogView& v) { v.setText("NET_USER", "bob"); });
    auto edited = editNetworkEntry(Category::vpn, existing, {}, nullptr, std::nullopt, scripted_.seams());
    // The copy has no password and no secret, and an edit with both fields empty must equal it. An
    // unset value means "keep what is stored", which differs from storing an empty one.
    auto expected = existing;
    expected.user = "bob";
    EXPECT_EQ(edited, expected) << "empty password fields keep the stored secrets";

    answerEntries([](RCDialogView& v) { v.setText("NET_PASS", "new"); });
    edited = editNetworkEntry(Category::vpn, existing, {}, nullptr, std::nullopt, scripted_.seams());
    // The two secrets are handled apart: a new password is returned, while the untouched shared
    // secret stays unset and so is kept.
    EXPECT_EQ(edited->password, "new");
    EXPECT_EQ(edited->secret, std::nullopt);
}

TEST_F(AnsweredEntry, InitialValuesOfAnOfferedKindFillTheFields) {
    // No user is given, so the round trip below also covers a field left empty.
    const Entry initial{.name = "Lab",
                        .kind = Kind::ikev2,
                        .address = "ike.example.com",
                        .password = "p",
                        .secret = "s",
                        .group = "rid"};
    NetworkEntryDialog dialog(Category::vpn, std::nullopt, {}, initial, scripted_.seams());
    RCDialogView& view = *dialog.controller().view();
    EXPECT_EQ(view.text("NET_TYPE"), "IKEv2 (configuration profile)");
    EXPECT_EQ(view.text("NET_SECRET"), "s");
    // Reading the fields back must give the same entry, which shows that nothing is lost or
    // altered between filling and reading.
    EXPECT_EQ(dialog.entryFromFields(), initial);

    // IKEv2 is not among the dial-up kinds, so the initial entry is dropped as a whole; not even
    // its name is taken over.
    NetworkEntryDialog ignored(Category::dialup, std::nullopt, {}, initial, scripted_.seams());
    EXPECT_EQ(ignored.controller().view()->text("NET_NAME"), "");
}

TEST_F(AnsweredEntry, ProfileIsSavedPrivatelyWhereTheUserChoosesAndNamed) {
    test::TempDir folder;
    const auto target = folder / "Lab_ one_.mobileconfig";
    // The chosen path is already a symbolic link, pointing to a file that does not exist. Writing
    // through it would create "elsewhere", which the checks below rule out.
    std::filesystem::create_symlink(folder / "elsewhere", target);
    scripted_.files->answers.push_back(target);
    const Entry entry{.name = "Lab/ one:", .kind = Kind::ikev2, .address = "h", .secret = "s"};
    createVPNProfile(entry, nullptr, scripted_.seams());
    ASSERT_EQ(scripted_.files->asked.size(), 1u);
    // The slash and the colon in "Lab/ one:" each become an underscore in the suggested file name;
    // the alert further down still uses the name as entered.
    EXPECT_EQ(scripted_.files->asked[0].request.suggestedName, "Lab_ one_.mobileconfig");
    // symlink_status looks at the path itself without following a link, so this holds only if a
    // real file now stands in the link's place.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(target)))
        << "the link was replaced";
    EXPECT_FALSE(std::filesystem::exists(folder / "elsewhere"));
    // The profile contains the shared secret in readable form, so just the owner may read and
    // write it: exactly 0600.
    EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_NE(test::readFile(target).find("<string>SharedSecret</string>"), std::string::npos);
    ASSERT_EQ(alerts(), std::vector<std::string>{"Created a profile for the VPN \"Lab/ one:\""});
    EXPECT_NE(scripted_.alerts->shown[0].informativeText.find(target.string()), std::string::npos);
    EXPECT_TRUE(scripted_.opener->opened.empty()) << "nothing on Linux installs it";

    scripted_.alerts->shown.clear();
    // A folder cannot be replaced by the profile file, which forces the write to fail. The alert
    // then reports the failure and no success message follows.
    scripted_.files->answers.push_back(folder.path());
    createVPNProfile(entry, nullptr, scripted_.seams());
    EXPECT_EQ(alerts(), std::vector<std::string>{"Could not create the profile."});
}

} // namespace
