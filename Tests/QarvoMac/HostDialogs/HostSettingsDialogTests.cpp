/*
 * Opens the host settings window on a HostSetting, changes controls found by page name and control
 * id, and compares the setting read back from the pages with the one that went in. Most checks
 * need no modal loop: the pages exist as soon as the dialog is built, and page buttons are pressed
 * by clicking or by emitting their signal. The network services, file choices and options come
 * from the fixture and must be set before the step that reads them. The last test swaps the fake
 * network for the system source, fed by a small script.
 */
#include "Dialogs/DialogWindow.h"
#include "Dialogs/PropertySheet.h"
#include "Dialogs/RCDialogView.h"
#include "HostDialogs/HostSettingsDialog.h"
#include "Platform/AppPaths.h"
#include "Platform/ProgramOverride.h"
#include "Recorders.h"
#include "SampleHostSetting.h"
#include "TempDir.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace qarvo;
using namespace qarvo::test;

namespace {

// Every field away from its default, as the pages can hold it (the command field is one line).
HostSetting everyFieldChanged() {
    // Begins with the shared sample and replaces three values with ones the pages can show; they
    // still have to differ from the defaults, which the first test checks.
    HostSetting h = everyHostFieldChanged();
    h.anonymous = true;
    h.transferType = 2;
    h.initCmd = "SITE UMASK 022";
    return h;
}

// The stores take the directory's path, so it is declared before them. The dialogs are owned by
// the tests themselves, which lets one test hold several at once on the same stores, seams and
// network.
class HostSettingsTest : public ::testing::Test {
protected:
    TempDir dir{"qarvo-hostsettings"};
    HostStore hosts{dir.path()};
    OptionStore options{dir.path()};
    ScriptedSeams seams;
    FakeNetwork network;

    // The pages are filled during construction, so changes to the network lists or options that
    // should show from the start belong before this call.
    std::unique_ptr<HostSettingsDialog> open(const HostSetting& host, const std::string& password = "",
                                             bool isDefault = false) {
        return std::make_unique<HostSettingsDialog>(
            host, password, isDefault, DialogEnvironment{hosts, options, seams.seams(), network});
    }

    // collect() has to come first: it reads the controls into the dialog's host, and host() alone
    // would give the earlier state. The result is a copy, so it stays valid after the dialog is
    // gone.
    static HostSetting collected(HostSettingsDialog& dialog) {
        dialog.collect();
        return dialog.host();
    }
};

TEST_F(HostSettingsTest, EveryFieldComesBackAsItWentIn) {
    network.dialup = {"Modem"};
    network.vpn = {"Office"};
    const HostSetting host = everyFieldChanged();
    const HostSetting defaults;
    // Checks the sample itself before the dialog. A field still at its default would come back
    // equal even if a page dropped it, so a setting that is added but missing from the sample
    // fails here by name.
    const nlohmann::json changed = host.toJson(), original = defaults.toJson();
    for (const auto& field : changed.items()) {
        if (field.key() == "id") continue;
        EXPECT_NE(field.value(), original.at(field.key())) << field.key();
    }
    auto dialog = open(host, "pässword");
    EXPECT_EQ(collected(*dialog), host);
    EXPECT_EQ(dialog->password(), "pässword");
}

// The port takes whatever whole number is typed, without a range, and falls back to 21. The other
// three are clamped: tunnel port to 1 to 65535, threads to 1 to 4, interval to 0 to 300. Text that
// is no number gives a fallback instead, such as 22 for an empty tunnel port and 60 for an empty
// interval.
TEST_F(HostSettingsTest, TypedNumbersAndNamesAreReadByTheirRules) {
    struct Case {
        const char* page;
        const char* id;
        const char* typed;
        // A pointer to member lets one loop check different fields of the collected setting.
        std::int64_t HostSetting::*field;
        std::int64_t expected;
    };
    // The twenty nines exceed the largest 64-bit value, 9223372036854775807, so they count as
    // unreadable and give 21 rather than being cut to a limit. Against that, -5 as a tunnel port
    // is readable and is raised to 1.
    const std::vector<Case> cases = {
        {"hset_adv_dlg", "HSET_PORT", "abc", &HostSetting::port, 21},
        {"hset_adv_dlg", "HSET_PORT", "", &HostSetting::port, 21},
        {"hset_adv_dlg", "HSET_PORT", " 21", &HostSetting::port, 21},
        {"hset_adv_dlg", "HSET_PORT", "70000", &HostSetting::port, 70000},
        {"hset_adv_dlg", "HSET_PORT", "99999", &HostSetting::port, 99999},
        {"hset_adv_dlg", "HSET_PORT", "+22", &HostSetting::port, 22},
        {"hset_adv_dlg", "HSET_PORT", "99999999999999999999", &HostSetting::port, 21},
        {"hset_tunnel_dlg", "HSET_TUNNEL_PORT", " 2222 ", &HostSetting::tunnelPort, 2222},
        {"hset_tunnel_dlg", "HSET_TUNNEL_PORT", "0", &HostSetting::tunnelPort, 1},
        {"hset_tunnel_dlg", "HSET_TUNNEL_PORT", "-5", &HostSetting::tunnelPort, 1},
        {"hset_tunnel_dlg", "HSET_TUNNEL_PORT", "99999", &HostSetting::tunnelPort, 65535},
        {"hset_tunnel_dlg", "HSET_TUNNEL_PORT", "", &HostSetting::tunnelPort, 22},
        {"hset_adv3_dlg", "HSET_THREAD_COUNT", "9", &HostSetting::maxThreadCount, 4},
        {"hset_adv3_dlg", "HSET_THREAD_COUNT", "0", &HostSetting::maxThreadCount, 1},
        {"hset_adv3_dlg", "HSET_THREAD_COUNT", "x", &HostSetting::maxThreadCount, 1},
        {"hset_adv3_dlg", "HSET_NOOP_INTERVAL", "-1", &HostSetting::noopInterval, 0},
        {"hset_adv3_dlg", "HSET_NOOP_INTERVAL", "301", &HostSetting::noopInterval, 300},
        {"hset_adv3_dlg", "HSET_NOOP_INTERVAL", "", &HostSetting::noopInterval, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " = '" + c.typed + "'");
        // A new dialog for every row, so text typed for one case can't affect the next.
        auto dialog = open(everyFieldChanged());
        dialog->page(c.page)->setText(c.id, c.typed);
        EXPECT_EQ(collected(*dialog).*c.field, c.expected);
    }

    auto dialog = open(HostSetting());
    // Trimming the address covers tabs and the ideographic space U+3000 as well as plain spaces.
    // The host name next to it keeps its spaces as typed.
    dialog->page("hset_main_dlg")->setText("HSET_ADRS", " \t ftp.example.org\u3000 ");
    dialog->page("hset_main_dlg")->setText("HSET_HOST", "  spaced  ");
    const HostSetting host = collected(*dialog);
    EXPECT_EQ(host.hostAdrs, "ftp.example.org");
    EXPECT_EQ(host.hostName, "  spaced  ");
}

TEST_F(HostSettingsTest, CodesWithoutARadioAndNumbersWithoutAnItemAreKept) {
    HostSetting host;
    host.kanjiCode = KanjiCode::utf8hfsx;
    host.nameKanjiCode = KanjiCode::utf8bom;
    host.timeZone = 14;
    host.security = 7;
    host.transferErrorMode = 9;
    auto dialog = open(host);
    const RCDialogView& code = *dialog->page("hset_code_dlg");
    // Neither code has a radio button, so the groups show no choice at all instead of a wrong one.
    for (const char* id :
         {"HSET_NO_CNV", "HSET_SJIS_CNV", "HSET_UTF8N_CNV", "HSET_FN_AUTO_CNV", "HSET_FN_UTF8N_CNV"})
        EXPECT_FALSE(code.isChecked(id)) << id;
    // With nothing chosen in a group or popup, collecting must leave the stored number alone.
    // Writing a default there would change a setting that the user merely looked at.
    const HostSetting back = collected(*dialog);
    EXPECT_EQ(back.kanjiCode, KanjiCode::utf8hfsx);
    EXPECT_EQ(back.nameKanjiCode, KanjiCode::utf8bom);
    EXPECT_EQ(back.timeZone, 14);
    EXPECT_EQ(back.security, 7);
    EXPECT_EQ(back.transferErrorMode, 9);

    // Once a radio is chosen, it takes the place of the kept code.
    dialog->page("hset_code_dlg")->setCheck("HSET_SJIS_CNV", true);
    EXPECT_EQ(collected(*dialog).kanjiCode, KanjiCode::sjis);
}

TEST_F(HostSettingsTest, TimeZonesAreNamedByTheirOffset) {
    // Nine hours uses a text from the resources and zero is plain GMT. The others are built from
    // the offset with a sign and two digits, so -5 becomes GMT-05:00.
    for (const auto& [zone, shown] :
         std::vector<std::pair<int, std::string>>{{9, RCResource::shared().string("IDS_MSGJPN133")},
                                                  {0, "GMT"},
                                                  {-5, "GMT-05:00"},
                                                  {12, "GMT+12:00"}}) {
        HostSetting host;
        host.timeZone = zone;
        auto dialog = open(host);
        EXPECT_EQ(dialog->page("hset_adv_dlg")->text("HSET_TIMEZONE"), shown);
    }
}

TEST_F(HostSettingsTest, NetworkPopupsListServicesInByteOrderAndKeepAVanishedName) {
    // Sorted by bytes, not by language rules: B is 0x42, a is 0x61, b is 0x62 and Ä starts with
    // 0xC3, giving B, a, b, Ä. The saved name Gone is not among the services and is added after
    // the sorted ones.
    network.dialup = {"b", "B", "a", "\xC3\x84"};
    HostSetting host;
    host.dialEntry = "Gone";
    auto dialog = open(host);
    auto* popup = dialog->page("hset_dialup_dlg")->control<QComboBox>("HSET_DIALENTRY");
    QStringList items;
    for (int k = 0; k < popup->count(); ++k)
        items << popup->itemText(k);
    EXPECT_EQ(items, QStringList({"B", "a", "b", "Ä", "Gone"}));
    EXPECT_EQ(popup->currentText(), "Gone");
    EXPECT_EQ(collected(*dialog).dialEntry, "Gone");

    // An empty name has nothing to keep, so the first service is chosen and no extra item is
    // added.
    dialog->fillNetworkPopup(popup, NetworkServiceSource::Category::dialup, "");
    EXPECT_EQ(popup->currentText(), "B");

    // With no services and no saved name the popup has no current item, and that must collect as
    // an empty string.
    network.dialup.clear();
    auto empty = open(HostSetting());
    EXPECT_EQ(empty->page("hset_dialup_dlg")->control<QComboBox>("HSET_DIALENTRY")->currentIndex(), -1);
    EXPECT_EQ(collected(*empty).dialEntry, "");
}

TEST_F(HostSettingsTest, TheManagerMayRemoveTheChosenVPNWhichStaysListedLast) {
    network.vpn = {"Home", "Office"};
    HostSetting host;
    host.vpnEntry = "Office";
    auto dialog = open(host);
    // Acts as the network manager in which the user deletes Office. The list changes while the
    // button is being handled, so the page has to read the services again afterwards.
    network.manager = [this](NetworkServiceSource::Category) { network.vpn = {"Home"}; };
    emit dialog->page("hset_vpn_dlg")->buttonPressed("HSET_VPNMANAGE");
    auto* popup = dialog->page("hset_vpn_dlg")->control<QComboBox>("HSET_VPNENTRY");
    // Home comes from the new list, and Office is put back behind it because it is still this
    // host's chosen entry.
    EXPECT_EQ(popup->count(), 2);
    EXPECT_EQ(popup->itemText(1), "Office");
    EXPECT_EQ(popup->currentText(), "Office");
}

TEST_F(HostSettingsTest, TheProtocolEnablesItsPagesControls) {
    // What one protocol radio should enable, and how the note on the tunnel page should begin.
    struct Row {
        int radio;
        bool tls, tunnelBox, tunnelFields, key;
        const char* note;
    };
    // The first two protocols leave encryption and the tunnel open to choice; the last two switch
    // both off, for the reason given in the note. The key field differs in one row: it is off for
    // the second protocol alone.
    const std::vector<Row> rows = {
        {0, true, true, true, true, "Logs in"},
        {1, true, true, true, false, "Logs in"},
        {2, false, false, false, true, "SFTP and SCP already use SSH, so the tunnel is not used."},
        {3, false, false, false, true, "SFTP and SCP already use SSH, so the tunnel is not used."},
    };
    HostSetting host;
    // Turned on from the start, so the loop can show that the flag outlives the protocols which
    // disable its box and fields.
    host.tunnel = true;
    auto dialog = open(host);
    const RCDialogView& crypt = *dialog->page("hset_crypt_dlg");
    const RCDialogView& tunnel = *dialog->page("hset_tunnel_dlg");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.radio);
        dialog->sshRadios()[static_cast<std::size_t>(row.radio)]->click();
        // The popup and the radios show the same choice, so a click on one must move the other.
        EXPECT_EQ(dialog->protocolPopup()->currentIndex(), row.radio);
        for (const char* id : {"HSET_NO_ENCRYPTION", "HSET_FTPES", "HSET_FTPIS"})
            EXPECT_EQ(crypt.isEnabled(id), row.tls) << id;
        EXPECT_EQ(tunnel.isEnabled("HSET_TUNNEL"), row.tunnelBox);
        for (const char* id : {"HSET_TUNNEL_HOST", "HSET_TUNNEL_PORT", "HSET_TUNNEL_USER", "HSET_TUNNEL_KEY",
                               "HSET_TUNNEL_KEY_BR"})
            EXPECT_EQ(tunnel.isEnabled(id), row.tunnelFields) << id;
        EXPECT_EQ(dialog->sshKeyField()->isEnabled(), row.key);
        EXPECT_EQ(dialog->sshKeyButton()->isEnabled(), row.key);
        EXPECT_TRUE(tunnel.text("HSET_TUNNEL_NOTE").starts_with(row.note));
        // The position of a radio is not itself the stored value; protocolValues() translates
        // between them.
        EXPECT_EQ(collected(*dialog).sshProtocol,
                  HostSettingsDialog::protocolValues()[std::size_t(row.radio)]);
        EXPECT_TRUE(dialog->host().tunnel); // kept, only disabled
    }
    // The opposite direction: the popup is set and its handler called by hand, and the radios must
    // follow.
    dialog->protocolPopup()->setCurrentIndex(2);
    dialog->protocolPopupChanged();
    EXPECT_TRUE(dialog->sshRadios()[2]->isChecked());
    EXPECT_FALSE(dialog->sshRadios()[0]->isChecked());
    EXPECT_EQ(collected(*dialog).sshProtocol, HostSetting::protocolSFTP);

    // An unknown protocol is not kept, unlike the unknown codes and zones tested earlier: 7 is
    // shown as the first radio and collected as protocolAuto.
    host.sshProtocol = 7;
    auto odd = open(host);
    EXPECT_TRUE(odd->sshRadios()[0]->isChecked());
    EXPECT_EQ(collected(*odd).sshProtocol, HostSetting::protocolAuto);
}

TEST_F(HostSettingsTest, WithoutDialUpControlTheDialUpPageIsDisabledButKeepsItsFlags) {
    network.dialup = {"Modem"};
    HostSetting host;
    host.dialup = true;
    host.dialupAlways = true;
    host.dialupNotify = true;
    auto dialog = open(host);
    const RCDialogView& page = *dialog->page("hset_dialup_dlg");
    EXPECT_TRUE(page.isEnabled("HSET_DIALNOTIFY"));
    EXPECT_TRUE(dialog->dialupNote()->text().startsWith("Phonebook entries are"));

    // Set before the second dialog is built. The first one is left as it was opened, with its
    // controls enabled.
    options.options.noRasControl = true;
    auto controlled = open(host);
    const RCDialogView& off = *controlled->page("hset_dialup_dlg");
    for (const char* id : {"HSET_DIALUP", "HSET_DIALENTRY", "HSET_DIALUSETHIS", "HSET_DIALNOTIFY"})
        EXPECT_FALSE(off.isEnabled(id)) << id;
    EXPECT_FALSE(controlled->phonebookButton()->isEnabled());
    EXPECT_EQ(controlled->dialupNote()->text().toStdString(), "\"Do not control RAS\" is on in Options.");
    // Disabled controls still hold their state, so collecting must read them as usual; skipping
    // them would clear all three flags.
    const HostSetting back = collected(*controlled);
    EXPECT_TRUE(back.dialup && back.dialupAlways && back.dialupNotify);

    // The third form of the note: control is allowed again, but the list of services is empty.
    options.options.noRasControl = false;
    network.dialup.clear();
    EXPECT_TRUE(open(HostSetting())->dialupNote()->text().startsWith("There are no phonebook entries"));
}

TEST_F(HostSettingsTest, TheDefaultHostDisablesTheIdentityControlsButKeepsTheirValues) {
    HostSetting host;
    host.hostName = "template";
    host.userName = "someone";
    // The last argument opens the window for the default host: the title changes and the controls
    // that identify one host are disabled, though still filled and still collected.
    auto dialog = open(host, "", true);
    EXPECT_EQ(dialog->sheet().window()->windowTitle(), "Default Host Settings");
    const RCDialogView& main = *dialog->page("hset_main_dlg");
    for (const char* id : {"HSET_HOST", "HSET_ADRS", "HSET_USER", "HSET_PASS", "HSET_ANONYMOUS"})
        EXPECT_FALSE(main.isEnabled(id)) << id;
    EXPECT_EQ(main.text("HSET_HOST"), "template");
    EXPECT_EQ(collected(*dialog).userName, "someone");
    EXPECT_EQ(open(host)->sheet().window()->windowTitle(), "Host Settings");
}

TEST_F(HostSettingsTest, PageButtonsFillTheirFields) {
    auto dialog = open(everyFieldChanged(), "typed");
    RCDialogView& main = *dialog->page("hset_main_dlg");
    // The sample has the box on, so it is cleared first; the click then turns it on and runs the
    // filling code.
    main.setCheck("HSET_ANONYMOUS", false);
    main.control<QAbstractButton>("HSET_ANONYMOUS")->click();
    EXPECT_EQ(main.text("HSET_USER"), "anonymous");
    // A password already typed is left alone. The mail address goes in only when the field is
    // empty, as the second round shows.
    EXPECT_EQ(main.text("HSET_PASS"), "typed");
    main.setText("HSET_PASS", "");
    main.control<QAbstractButton>("HSET_ANONYMOUS")->click(); // off: nothing changes
    main.control<QAbstractButton>("HSET_ANONYMOUS")->click();
    EXPECT_EQ(main.text("HSET_PASS"), Options::placeholderMailAddress);

    // A single answer is queued. The second press finds none, which counts as a cancelled choice
    // and must leave the path as it is.
    seams.files->answers = {std::filesystem::path("/srv/local")};
    emit main.buttonPressed("HSET_LOCAL_BR");
    EXPECT_EQ(main.text("HSET_LOCAL"), "/srv/local");
    emit main.buttonPressed("HSET_LOCAL_BR"); // cancelled
    EXPECT_EQ(main.text("HSET_LOCAL"), "/srv/local");

    // These buttons put the standard values back in place of the sample's changed ones.
    emit dialog->page("hset_adv_dlg")->buttonPressed("HSET_PORT_NOR");
    EXPECT_EQ(dialog->page("hset_adv_dlg")->text("HSET_PORT"), "21");
    RCDialogView& listing = *dialog->page("hset_adv2_dlg");
    emit listing.buttonPressed("HSET_CHMOD_NOR");
    emit listing.buttonPressed("HSET_LS_FNAME_NOR");
    EXPECT_EQ(listing.text("HSET_CHMOD_CMD"), "SITE CHMOD");
    EXPECT_EQ(listing.text("HSET_LS_FNAME"), "-alL");
}

TEST_F(HostSettingsTest, KeyFilesInTheHomeFolderAreShownWithATilde) {
    auto dialog = open(HostSetting());
    const std::filesystem::path home = AppPaths::home();
    // Used up in order by the three choices below; the last, an empty optional, is a cancelled
    // one.
    seams.files->answers = {home / ".ssh" / "id_ed25519", std::filesystem::path("/etc/ssh/key"),
                            std::nullopt};
    dialog->chooseSSHKey();
    // A path under the home folder is shortened, while /etc/ssh/key from the next choice stays
    // whole because it lies outside.
    EXPECT_EQ(dialog->sshKeyField()->text(), "~/.ssh/id_ed25519");
    emit dialog->page("hset_tunnel_dlg")->buttonPressed("HSET_TUNNEL_KEY_BR");
    EXPECT_EQ(dialog->page("hset_tunnel_dlg")->text("HSET_TUNNEL_KEY"), "/etc/ssh/key");
    dialog->chooseSSHKey();
    // The cancelled choice keeps the earlier path.
    EXPECT_EQ(dialog->sshKeyField()->text(), "~/.ssh/id_ed25519");
    ASSERT_EQ(seams.files->asked.size(), 3u);
    // The chooser starts in the .ssh folder and asks for an existing file to open.
    EXPECT_EQ(seams.files->asked[0].request.directory, home / ".ssh");
    EXPECT_EQ(seams.files->asked[0].kind, ScriptedFileChooser::Kind::open);
}

TEST_F(HostSettingsTest, TheStepperKeepsItsOwnValue) {
    HostSetting host;
    host.maxThreadCount = 2;
    auto dialog = open(host);
    RCDialogView& transfer = *dialog->page("hset_adv3_dlg");
    // Typing doesn't reach the stepper, which still holds the 2 it was opened with. One step up
    // therefore gives 3 and overwrites the typed 4, rather than stopping at the limit of 4.
    transfer.setText("HSET_THREAD_COUNT", "4");
    transfer.control<QSpinBox>("HSET_THREAD_COUNT_SPN")->stepUp();
    EXPECT_EQ(transfer.text("HSET_THREAD_COUNT"), "3");
    transfer.control<QSpinBox>("HSET_NOOP_INTERVAL_SPN")->stepDown();
    EXPECT_EQ(transfer.text("HSET_NOOP_INTERVAL"), "59");
}

TEST_F(HostSettingsTest, ClosingTheWindowReturnsNothing) {
    auto dialog = open(HostSetting());
    // Queued before run(), which blocks until the window closes. Closing by the window itself
    // gives an empty result even though a field was edited.
    whenModal([](QWidget* window) {
        window->findChild<QLineEdit*>("HSET_HOST")->setText("edited");
        window->close();
    });
    EXPECT_FALSE(dialog->run());
    // A fresh answer for the second window, this time ending with OK, so the same edit is
    // returned.
    whenModal([](QWidget* window) {
        window->findChild<QLineEdit*>("HSET_HOST")->setText("edited");
        for (QPushButton* button : window->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
            if (button->text() == "OK") button->click();
    });
    auto again = open(HostSetting());
    const auto result = again->run();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->first.hostName, "edited");
}

} // namespace

namespace {

// The system's services through a stand-in network-service tool, and the network manager dialog.
TEST(HostSettingsSystemNetwork, PopupsListTheSystemsServicesAndEditPhonebookRunsTheManager) {
    // Without this support the program named in the environment would not be used, and the result
    // would depend on the machine's own services.
    if (!ProgramOverride::enabled()) GTEST_SKIP() << "stand-in programs need a test build";
    TempDir dir("qarvo-network-tool");
    // Stands in for the system tool. It lists two services when its second argument is list and
    // otherwise exits quietly with success. The PPP service must end up on the dial-up page and
    // the IPSec one on the VPN page, both under their quoted names.
    writeFile(dir / "tool",
              "#!/bin/sh\n"
              "[ \"$2\" = list ] || exit 0\n"
              "echo '  (Disconnected) 11111111-2222-3333-4444-555555555555 PPP --> Modem \"Home modem\" "
              "[PPP/Modem]'\n"
              "echo '* (Connected)    22222222-3333-4444-5555-666666666666 IPSec \"Office VPN\" [IPSec]'\n");
    // A newly written file has no execute permission, and the script must be runnable before the
    // dialog asks for the services.
    std::filesystem::permissions(dir / "tool", std::filesystem::perms::owner_all);
    ::setenv("QARVO_SCUTIL", (dir / "tool").c_str(), 1);
    HostStore hosts(dir.path());
    OptionStore options(dir.path());
    ScriptedSeams seams;
    HostSettingsDialog dialog(
        HostSetting(), "", false,
        DialogEnvironment{hosts, options, seams.seams(), NetworkServiceSource::system()});
    EXPECT_EQ(dialog.page("hset_dialup_dlg")->text("HSET_DIALENTRY"), "Home modem");
    EXPECT_EQ(dialog.page("hset_vpn_dlg")->text("HSET_VPNENTRY"), "Office VPN");
    // The click opens the manager and returns only after it closes, so its answer is queued first.
    ScriptedDialogs script;
    script.press("netmanage_dlg", "IDOK");
    dialog.phonebookButton()->click();
    // Shows that the manager really opened: an unused answer would still be waiting.
    EXPECT_TRUE(script.finished());
    // The tool's list hasn't changed, so the entry must still be chosen after the manager closes.
    EXPECT_EQ(dialog.page("hset_dialup_dlg")->text("HSET_DIALENTRY"), "Home modem");
    ::unsetenv("QARVO_SCUTIL");
}

} // namespace
