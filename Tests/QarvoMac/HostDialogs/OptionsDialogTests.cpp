/*
 * Checks that options survive the way into the dialog's controls and back. A test fills an
 * OptionsDialog from an Options value, changes controls or emits the signals of a page, calls
 * readPages to collect the controls, and only then looks at options(). Dialogs opened from a page
 * are answered by scripts, which have to be queued before the button is pressed. The two font
 * tests use the real font dialog, one of them inside a modal run of the sheet.
 */
#include "Dialogs/PropertySheet.h"
#include "Dialogs/RCDialogView.h"
#include "Dialogs/StringList.h"
#include "HostDialogs/FontChooser.h"
#include "HostDialogs/OptionsDialog.h"
#include "HostDialogs/PermissionBoxes.h"
#include "HostDialogs/SoundSettings.h"
#include "Recorders.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace qarvo;
using namespace qarvo::test;

namespace {

// Every option a page shows, set away from its default.
Options everyPageOptionChanged() {
    // A new option on a page needs a line here and its key in pageShownKeys. The value must differ
    // from the default, or a page that forgets the option would still read back equal.
    Options o;
    o.userMailAdrs = "me@example.org";
    o.transMode = "A";
    o.asciiExt = {"*.md", "*.csv"};
    o.rmEOF = true;
    o.saveTimeStamp = false;
    o.vaxSemicolon = true;
    o.makeAllDir = false;
    o.abortOnListError = false;
    o.defaultLocalPath = "/srv/start";
    o.fnameCnv = 2;
    o.timeOut = 45;
    // Names and attributes alternate in one flat list: "*.cgi" has 755 and "*.txt" has 644.
    o.defAttrList = {"*.cgi", "755", "*.txt", "644"};
    o.folderAttr = true;
    o.folderAttrNum = 750;
    o.localKanjiCode = 5;
    o.markAsInternet = false;
    o.mirrorNoTrn = {"*.tmp", "*.o"};
    o.mirrorNoDel = {"keep.me"};
    o.mirrorFnameCnv = true;
    o.mirUpDelNotify = false;
    o.mirDownDelNotify = false;
    o.mirrorNoTransferContents = true;
    o.recvMode = 0;
    o.sendMode = 0;
    o.dclickOpen = false;
    o.moveMode = 2;
    // The family has to be installed, since an unknown one is shown as an empty field and read
    // back as "". Taking the first of the database works on any machine that has fonts.
    o.listFontName = QFontDatabase::families().front().toStdString();
    o.listFontSize = 13;
    o.dispIgnoreHide = true;
    o.dispDrives = true;
    o.dispFileIcon = true;
    o.dispTimeSeconds = true;
    o.dispPermissionsNumber = true;
    o.autoRefreshFileList = false;
    o.removeOldLog = true;
    o.connectOnStart = false;
    o.connectAndSet = false;
    o.rasClose = true;
    o.rasCloseNotify = false;
    o.fileHist = 12;
    o.quickAnonymous = false;
    o.passToHist = false;
    o.sendQuit = true;
    o.noRasControl = true;
    o.upnpEnabled = true;
    o.fwallType = 7;
    o.fwallHost = "proxy.example.org";
    o.fwallUser = "fw";
    o.fwallPass = "fw secret";
    o.fwallPort = 1080;
    o.fwallDelimiter = "#";
    o.fwallDefault = true;
    o.pasvDefault = false;
    o.fwallResolve = true;
    o.fwallLower = true;
    o.fwallSecurity = 3;
    o.fwallNoSaveUser = true;
    o.viewerName = {"/usr/bin/less", "/usr/bin/vi", "/usr/bin/nano"};
    o.saveWinPos = true;
    o.debugConsole = true;
    o.regType = 1;
    o.encryptAllSettings = true;
    return o;
}

// These are keys of Options::toJson. They are looked up with at(), which throws for a missing key,
// so a renamed option fails the test instead of being skipped.
const std::vector<std::string> pageShownKeys = {"userMailAdrs",
                                                "transMode",
                                                "asciiExt",
                                                "rmEOF",
                                                "saveTimeStamp",
                                                "vaxSemicolon",
                                                "makeAllDir",
                                                "abortOnListError",
                                                "defaultLocalPath",
                                                "fnameCnv",
                                                "timeOut",
                                                "defAttrList",
                                                "folderAttr",
                                                "folderAttrNum",
                                                "localKanjiCode",
                                                "markAsInternet",
                                                "mirrorNoTrn",
                                                "mirrorNoDel",
                                                "mirrorFnameCnv",
                                                "mirUpDelNotify",
                                                "mirDownDelNotify",
                                                "mirrorNoTransferContents",
                                                "recvMode",
                                                "sendMode",
                                                "dclickOpen",
                                                "moveMode",
                                                "listFontName",
                                                "listFontSize",
                                                "dispIgnoreHide",
                                                "dispDrives",
                                                "dispFileIcon",
                                                "dispTimeSeconds",
                                                "dispPermissionsNumber",
                                                "autoRefreshFileList",
                                                "removeOldLog",
                                                "connectOnStart",
                                                "connectAndSet",
                                                "rasClose",
                                                "rasCloseNotify",
                                                "fileHist",
                                                "quickAnonymous",
                                                "passToHist",
                                                "sendQuit",
                                                "noRasControl",
                                                "upnpEnabled",
                                                "fwallType",
                                                "fwallHost",
                                                "fwallUser",
                                                "fwallPass",
                                                "fwallPort",
                                                "fwallDelimiter",
                                                "fwallDefault",
                                                "pasvDefault",
                                                "fwallResolve",
                                                "fwallLower",
                                                "fwallSecurity",
                                                "fwallNoSaveUser",
                                                "viewerName",
                                                "saveWinPos",
                                                "debugConsole",
                                                "regType",
                                                "encryptAllSettings"};

// Fills a dialog, lets the optional edit change its controls, and returns what the pages read. The
// result is a copy, because the dialog and its options end with this function.
Options readBack(const Options& options, const std::function<void(OptionsDialog&)>& edit = {}) {
    OptionsDialog dialog(options);
    if (edit) edit(dialog);
    dialog.readPages();
    return dialog.options();
}

TEST(OptionsDialog, EveryPageIsFilledAndReadBack) {
    const Options changed = everyPageOptionChanged();
    const nlohmann::json json = changed.toJson(), defaults = Options().toJson();
    // Guards the test data: an option left at its default would prove nothing in the round trip
    // below.
    for (const std::string& key : pageShownKeys)
        EXPECT_NE(json.at(key), defaults.at(key)) << key;
    // Both directions matter: changed values show that each page reads its controls, and the
    // defaults show that filling and reading alone changes nothing.
    EXPECT_EQ(readBack(changed), changed);
    EXPECT_EQ(readBack(Options()), Options());
}

TEST(OptionsDialog, TypedTextsAreReadByTheirRules) {
    struct Case {
        const char* page;
        const char* id;
        const char* typed;
        std::function<std::string(const Options&)> value;
        std::string expected;
    };
    // Builds a reader for one numeric option from a pointer to its member, so that numbers and
    // texts fit in the same table column.
    const auto number = [](std::int64_t Options::*field) {
        return [field](const Options& o) { return std::to_string(o.*field); };
    };
    // Text that is no number gives the default, and a number out of range gives the nearest limit:
    // for the timeout "abc" becomes 90, "-5" becomes 0 and "1000" becomes 300, while "299" stays.
    // The history length is held to at most 20 in the same way. The port and the folder attribute
    // have no such limit here, so 70000 and 1234 come back as typed. The delimiter keeps its first
    // character, not its first byte, as the full-width sign shows, and an empty one becomes "@".
    const std::vector<Case> cases = {
        {"opt_trmode2_dlg", "TRMODE2_TIMEOUT", "", number(&Options::timeOut), "90"},
        {"opt_trmode2_dlg", "TRMODE2_TIMEOUT", "abc", number(&Options::timeOut), "90"},
        {"opt_trmode2_dlg", "TRMODE2_TIMEOUT", "-5", number(&Options::timeOut), "0"},
        {"opt_trmode2_dlg", "TRMODE2_TIMEOUT", "1000", number(&Options::timeOut), "300"},
        {"opt_trmode2_dlg", "TRMODE2_TIMEOUT", "299", number(&Options::timeOut), "299"},
        {"opt_connect_dlg", "CONNECT_HIST", "", number(&Options::fileHist), "5"},
        {"opt_connect_dlg", "CONNECT_HIST", "25", number(&Options::fileHist), "20"},
        {"opt_connect_dlg", "CONNECT_HIST", "0", number(&Options::fileHist), "0"},
        {"opt_trmode3_dlg", "TRMODE3_FOLDER_ATTR", "", number(&Options::folderAttrNum), "777"},
        {"opt_trmode3_dlg", "TRMODE3_FOLDER_ATTR", "1234", number(&Options::folderAttrNum), "1234"},
        {"opt_fire_dlg", "FIRE_PORT", "", number(&Options::fwallPort), "21"},
        {"opt_fire_dlg", "FIRE_PORT", "70000", number(&Options::fwallPort), "70000"},
        {"opt_fire_dlg", "FIRE_DELIMIT", "%x", [](const Options& o) { return o.fwallDelimiter; }, "%"},
        {"opt_fire_dlg", "FIRE_DELIMIT", "", [](const Options& o) { return o.fwallDelimiter; }, "@"},
        {"opt_fire_dlg", "FIRE_DELIMIT", "＠x", [](const Options& o) { return o.fwallDelimiter; }, "＠"},
    };
    for (const Case& c : cases) {
        // Names the control and the typed text in a failure, as all cases share one expectation.
        SCOPED_TRACE(std::string(c.id) + " = '" + c.typed + "'");
        const Options o =
            readBack(Options(), [&](OptionsDialog& d) { d.page(c.page).setText(c.id, c.typed); });
        EXPECT_EQ(c.value(o), c.expected);
    }
}

TEST(OptionsDialog, StoredValuesWithoutTheirControlFallBackAsShown) {
    // Each value here has no matching control or is incomplete. The first checks show what the
    // page displays instead, the later ones that readPages returns the displayed choice and not
    // the stored value: moveMode 7 is shown as NOTIFY_M_DISABLE and comes back as 2.
    Options o;
    o.transMode = "?";
    o.localKanjiCode = 3;
    o.moveMode = 7;
    o.recvMode = 2;
    o.fwallType = 0;
    o.folderAttrNum = 5;
    // Five strings make two pairs; the last name has no attribute, so it gets no row and is gone
    // after reading.
    o.defAttrList = {"a", "1", "b", "2", "odd"};
    o.viewerName = {"/usr/bin/one"};
    o.listFontName = "No Such Font Family";
    o.listFontSize = 17;
    OptionsDialog dialog(o);
    EXPECT_TRUE(dialog.page("opt_trmode1_dlg").isChecked("TRMODE_AUTO"));
    EXPECT_TRUE(dialog.page("opt_trmode4_dlg").isChecked("TRMODE4_SJIS_CNV"));
    EXPECT_TRUE(dialog.page("opt_notify_dlg").isChecked("NOTIFY_M_DISABLE"));
    EXPECT_TRUE(dialog.page("opt_notify_dlg").isChecked("NOTIFY_D_OVW"));
    // The number is padded to three digits for display, so 5 appears as "005".
    EXPECT_EQ(dialog.page("opt_trmode3_dlg").text("TRMODE3_FOLDER_ATTR"), "005");
    EXPECT_EQ(dialog.attrList()->rows().size(), 2u);
    EXPECT_EQ(dialog.page("opt_disp1_dlg").text("DISP_FONT"), "");
    // Clears the button that stood in for "?", so that the read below has to find a mode without
    // it; the result is "X".
    dialog.page("opt_trmode1_dlg").setCheck("TRMODE_AUTO", false);
    dialog.readPages();
    const Options& back = dialog.options();
    EXPECT_EQ(back.transMode, "X");
    EXPECT_EQ(back.localKanjiCode, 0);
    EXPECT_EQ(back.moveMode, 2);
    EXPECT_EQ(back.recvMode, 0);
    EXPECT_EQ(back.fwallType, 1);
    EXPECT_EQ(back.defAttrList, (std::vector<std::string>{"a", "1", "b", "2"}));
    // The list is filled up to three entries, one for each editor field, with "" for those not
    // set.
    EXPECT_EQ(back.viewerName, (std::vector<std::string>{"/usr/bin/one", "", ""}));
    // A family that is not installed leaves the field empty, and an empty field drops the size
    // too: 17 becomes 0.
    EXPECT_EQ(back.listFontName, "");
    EXPECT_EQ(back.listFontSize, 0);
}

// Unlike the radio buttons, a combo box can show that nothing is selected. Index -1 then means
// that the stored number is kept, so 12 and 9 pass through unchanged until an entry is picked.
TEST(OptionsDialog, AFirewallChoiceWithoutAnEntryKeepsTheStoredNumber) {
    Options o;
    o.fwallType = 12;
    o.fwallSecurity = 9;
    OptionsDialog dialog(o);
    EXPECT_EQ(dialog.page("opt_fire_dlg").control<QComboBox>("FIRE_TYPE")->currentIndex(), -1);
    dialog.readPages();
    EXPECT_EQ(dialog.options().fwallType, 12);
    EXPECT_EQ(dialog.options().fwallSecurity, 9);
    // Entries count from 0 and types from 1, so index 4 is read as type 5.
    dialog.page("opt_fire_dlg").control<QComboBox>("FIRE_TYPE")->setCurrentIndex(4);
    dialog.readPages();
    EXPECT_EQ(dialog.options().fwallType, 5);
}

TEST(OptionsDialog, FirewallFieldsFollowTheType) {
    // user, password, delimiter, security, resolve, lower case
    const std::vector<std::array<bool, 6>> table = {
        {true, true, true, true, false, false},    {true, true, true, true, false, true},
        {true, true, true, true, false, false},    {false, false, true, true, false, false},
        {false, false, false, true, false, true},  {false, false, false, false, true, false},
        {false, false, false, false, true, false}, {true, true, false, false, true, false},
        {true, true, true, true, false, false},    {true, true, true, true, false, false}};
    // The braces matter: with round brackets this line would declare a function instead of a
    // dialog.
    OptionsDialog dialog{Options()};
    RCDialogView& fire = dialog.page("opt_fire_dlg");
    auto* type = fire.control<QComboBox>("FIRE_TYPE");
    for (int t = 0; t <= 9; ++t) {
        SCOPED_TRACE(t);
        type->setCurrentIndex(t - 1);
        // Emitted by hand, so the test does not depend on the combo box reporting an index that
        // was set in code.
        emit fire.changed("FIRE_TYPE");
        const char* ids[] = {"FIRE_USER",     "FIRE_PASS",   "FIRE_DELIMIT",
                             "FIRE_SECURITY", "FIRE_RESOLV", "FIRE_LOWER"};
        for (std::size_t k = 0; k < 6; ++k)
            EXPECT_EQ(fire.isEnabled(ids[k]), table[static_cast<std::size_t>(t)][k]) << ids[k];
        // These belong to no column of the table, because they stay enabled whatever the type.
        for (const char* id : {"FIRE_HOST", "FIRE_PORT", "FIRE_USEIT", "FIRE_PASV", "FIRE_SHARED"})
            EXPECT_TRUE(fire.isEnabled(id)) << id;
    }
}

TEST(OptionsDialog, PagesEnableTheirDependentControls) {
    OptionsDialog dialog{Options()};
    RCDialogView& mode = dialog.page("opt_trmode1_dlg");
    EXPECT_TRUE(mode.isEnabled("TRMODE_EXT_LIST"));
    // click() raises the button's signals as a user's click does, and the dependent controls
    // follow those.
    mode.control<QAbstractButton>("TRMODE_ASCII")->click();
    for (const char* id : {"TRMODE_EXT_LIST", "TRMODE_ADD", "TRMODE_DEL"})
        EXPECT_FALSE(mode.isEnabled(id)) << id;
    mode.control<QAbstractButton>("TRMODE_AUTO")->click();
    EXPECT_TRUE(mode.isEnabled("TRMODE_ADD"));

    RCDialogView& attributes = dialog.page("opt_trmode3_dlg");
    EXPECT_FALSE(attributes.isEnabled("TRMODE3_FOLDER_ATTR"));
    attributes.control<QAbstractButton>("TRMODE3_FOLDER")->click();
    EXPECT_TRUE(attributes.isEnabled("TRMODE3_FOLDER_ATTR"));

    RCDialogView& connect = dialog.page("opt_connect_dlg");
    EXPECT_TRUE(connect.isEnabled("CONNECT_RASCLOSE"));
    EXPECT_FALSE(connect.isEnabled("CONNECT_CLOSE_NOTIFY"));
    connect.control<QAbstractButton>("CONNECT_RASCLOSE")->click();
    EXPECT_TRUE(connect.isEnabled("CONNECT_CLOSE_NOTIFY"));
    // CONNECT_RASCLOSE was checked just above, yet both controls go grey: CONNECT_NORAS outranks
    // the check that enabled the second one.
    connect.control<QAbstractButton>("CONNECT_NORAS")->click();
    EXPECT_FALSE(connect.isEnabled("CONNECT_RASCLOSE"));
    EXPECT_FALSE(connect.isEnabled("CONNECT_CLOSE_NOTIFY"));

    // isVisibleTo asks whether the button would show if its page did. The dialog is never opened
    // here, so isVisible would be false in either case.
    EXPECT_EQ(
        dialog.page("opt_misc_dlg").control("IDC_OPENSOUNDS")->isVisibleTo(&dialog.page("opt_misc_dlg")),
        SoundSettings::find().has_value());
}

// A stepper counts from its own value and not from the text beside it: with 5 stored and "3"
// typed, one step up gives 6, not 4.
TEST(OptionsDialog, SteppersKeepTheirOwnValue) {
    Options o;
    o.fileHist = 5;
    OptionsDialog dialog(o);
    RCDialogView& connect = dialog.page("opt_connect_dlg");
    connect.setText("CONNECT_HIST", "3");
    connect.control<QSpinBox>("CONNECT_HIST_SPN")->stepUp();
    EXPECT_EQ(connect.text("CONNECT_HIST"), "6");
    RCDialogView& local = dialog.page("opt_trmode2_dlg");
    local.control<QSpinBox>("TRMODE2_TIMEOUT_SPN")->stepDown();
    // The timeout starts at its default of 90, so one step down writes 89.
    EXPECT_EQ(local.text("TRMODE2_TIMEOUT"), "89");
}

TEST(OptionsDialog, ListsGrowByNamedRowsAndLoseTheSelectedOne) {
    OptionsDialog dialog{Options()};
    ScriptedDialogs script;
    // Four answers for four presses of the add button. The empty name and the cancelled one add
    // nothing, while the repeated "*.log" is added twice, which makes two new rows.
    script.input("fname_in_dlg", "");
    script.input("fname_in_dlg", "*.log");
    script.input("fname_in_dlg", "*.log");
    script.input("fname_in_dlg", "ignored", "IDCANCEL");
    const std::size_t before = dialog.asciiList()->rows().size();
    for (int k = 0; k < 4; ++k)
        emit dialog.page("opt_trmode1_dlg").buttonPressed("TRMODE_ADD");
    // Has to stop the test on failure, since back() on an empty list is undefined.
    ASSERT_EQ(dialog.asciiList()->rows().size(), before + 2);
    EXPECT_EQ(dialog.asciiList()->rows().back(), StringList::Row{"*.log"});

    QTreeView* view = dialog.asciiList()->view();
    // Selects the whole first row, the one TRMODE_DEL is to remove. Afterwards the second default
    // extension must have become the first, and the added "*.log" must still be last.
    view->selectionModel()->setCurrentIndex(dialog.asciiList()->index(0, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    emit dialog.page("opt_trmode1_dlg").buttonPressed("TRMODE_DEL");
    dialog.readPages();
    EXPECT_EQ(dialog.options().asciiExt.front(), Options().asciiExt[1]);
    EXPECT_EQ(dialog.options().asciiExt.back(), "*.log");

    script.input("fname_in_dlg", "*.iso");
    emit dialog.page("opt_mirror_dlg").buttonPressed("MIRROR_NODEL_ADD");
    dialog.readPages();
    EXPECT_EQ(dialog.options().mirrorNoDel, std::vector<std::string>{"*.iso"});
    // True only if every queued answer was used, so a dialog that never opened is noticed here.
    EXPECT_TRUE(script.finished());
}

TEST(OptionsDialog, DefaultAttributesComeFromTheirDialogAndThePermissionBoxes) {
    OptionsDialog dialog{Options()};
    ScriptedDialogs script;
    // The first answer gives a name and no attribute, so it must not produce a row although it
    // ends with IDOK.
    script.on("def_attr_dlg", [](RCDialogController& add) {
        add.view()->setText("DEFATTR_FNAME", "*.cgi");
        return std::string("IDOK");
    });
    script.on("def_attr_dlg", [](RCDialogController& add) {
        add.view()->setText("DEFATTR_FNAME", "*.sh");
        // 9 is not an octal digit, so the permission dialog opened from here falls back to 644,
        // which its own script checks.
        add.view()->setText("DEFATTR_ATTR", "9");
        // Opens chmod_dlg while this dialog is still running. The call returns once that one is
        // answered, so its result can be checked on the next line.
        emit add.view()->buttonPressed("DEFATTR_ATTR_BR");
        EXPECT_EQ(add.view()->text("DEFATTR_ATTR"), "1777");
        return std::string("IDOK");
    });
    script.on("chmod_dlg", [](RCDialogController& chmod) {
        RCDialogView& view = *chmod.view();
        EXPECT_EQ(view.text("PERM_NOW"), "644");
        // The four boxes that make up 644: 6 is read and write for the owner, and each 4 is read
        // for the group and for the others.
        for (const char* id : {"PERM_O_READ", "PERM_O_WRITE", "PERM_G_READ", "PERM_A_READ"})
            EXPECT_TRUE(view.isChecked(id)) << id;
        view.setText("PERM_NOW", "1777");
        // Called by hand so that the boxes follow the text that was just set in code.
        PermissionBoxes::textChanged(view);
        return std::string("IDOK");
    });
    emit dialog.page("opt_trmode3_dlg").buttonPressed("TRMODE3_ADD"); // no attribute: nothing added
    emit dialog.page("opt_trmode3_dlg").buttonPressed("TRMODE3_ADD");
    dialog.readPages();
    EXPECT_EQ(dialog.options().defAttrList, (std::vector<std::string>{"*.sh", "1777"}));
    EXPECT_TRUE(script.finished());
}

TEST(OptionsDialog, PermissionBoxesFollowTheOctalText) {
    RCDialogController chmod("chmod_dlg");
    RCDialogView& view = *chmod.view();
    // Writes the nine boxes as one string of digits, in the order owner, group, others, each with
    // read, write and execute. It can be compared with the binary form of the mode: 0644 is 110
    // 100 100.
    const auto boxes = [&view] {
        std::string bits;
        for (const char* id : {"PERM_O_READ", "PERM_O_WRITE", "PERM_O_EXEC", "PERM_G_READ", "PERM_G_WRITE",
                               "PERM_G_EXEC", "PERM_A_READ", "PERM_A_WRITE", "PERM_A_EXEC"})
            bits += view.isChecked(id) ? '1' : '0';
        return bits;
    };
    PermissionBoxes::show(0644, view);
    EXPECT_EQ(boxes(), "110100100");
    // The cases build on one another. "75" is read as 075 and gives 000 111 101; "8" is not octal
    // and "" holds no digits, so both leave the boxes as they were. "1777" checks all nine, as its
    // leading 1 has no box.
    for (const auto& [typed, expected] : std::vector<std::pair<std::string, std::string>>{
             {"75", "000111101"}, {"8", "000111101"}, {"", "000111101"}, {"1777", "111111111"}}) {
        view.setText("PERM_NOW", typed);
        PermissionBoxes::textChanged(view);
        EXPECT_EQ(boxes(), expected) << typed;
    }
    EXPECT_EQ(view.text("PERM_NOW"), "1777");
    view.setCheck("PERM_A_EXEC", false);
    // The text is now rebuilt from the nine boxes alone, so the leading 1 is lost: clearing the
    // last box turns 1777 into 776, not 1776.
    PermissionBoxes::boxesChanged(view);
    EXPECT_EQ(view.text("PERM_NOW"), "776");

    ScriptedDialogs script;
    script.on("chmod_dlg", [](RCDialogController& dialog) {
        dialog.view()->setText("PERM_NOW", "1777");
        return std::string("IDOK");
    });
    script.press("chmod_dlg", "IDCANCEL");
    RecordingOpener opener;
    // Both sides are octal. The leading 1 survives, which shows that the result comes from the
    // text, since the boxes could not hold it. A cancelled dialog gives nullopt rather than the
    // mode it was opened with.
    EXPECT_EQ(PermissionBoxes::runDialog(nullptr, 0644, opener), 01777);
    EXPECT_EQ(PermissionBoxes::runDialog(nullptr, 0644, opener), std::nullopt);
}

TEST(OptionsDialog, TheFontDialogDeliversEachChoiceAtOnce) {
    OptionsDialog dialog{Options()};
    emit dialog.page("opt_disp1_dlg").buttonPressed("DISP_FONT_BR");
    QFontDialog* fonts = FontChooser::dialog();
    ASSERT_TRUE(fonts);
    // The dialog stays open beside the options, so there is no result to wait for; each change
    // arrives by signal.
    EXPECT_FALSE(fonts->isModal());
    // With no list font stored, the chooser starts from the family of the dialogs' own font.
    EXPECT_EQ(fonts->currentFont().family(), RCDialogView::dialogFont(11).family());
    QFont chosen(QFontDatabase::families().front());
    chosen.setPointSizeF(12.5);
    // Stands in for a choice in the list. The font dialog is not accepted, yet the field must
    // already show the new font.
    emit fonts->currentFontChanged(chosen);
    // The field shows a whole number, 12 for 12.5, while the option below keeps the exact size.
    // Reading the size back from the text would lose the half point.
    EXPECT_EQ(dialog.page("opt_disp1_dlg").text("DISP_FONT"), chosen.family().toStdString() + " 12");
    dialog.readPages();
    EXPECT_EQ(dialog.options().listFontName, chosen.family().toStdString());
    EXPECT_EQ(dialog.options().listFontSize, 12.5);
    // The font dialog is found through a static call and does not belong to this test's objects
    // alone, so it is closed before the test ends.
    fonts->close();
}

// Qt tells a window that a modal run blocks it with this event.
struct BlockedWindows : QObject {
    // A filter on the application sees the events of all its objects, so the font dialog can be
    // watched before it exists.
    BlockedWindows() { qApp->installEventFilter(this); }
    ~BlockedWindows() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WindowBlocked && qobject_cast<QFontDialog*>(watched)) ++fontDialog;
        // Events are only counted, and false passes them on to their receiver.
        return false;
    }
    int fontDialog = 0;
};

TEST(OptionsDialog, TheFontDialogTakesClicksWhileTheOptionsRunModally) {
    OptionsDialog dialog{Options()};
    BlockedWindows blocked;
    std::string before, after;
    // runModal does not return until the sheet is closed, so the steps are queued first and run
    // inside its event loop. Every path through them has to end in cancelPressed, or the test
    // would hang.
    QTimer::singleShot(0, [&] {
        PropertySheet& sheet = dialog.sheet();
        // The page must be the current tab, since a mouse click needs a visible button.
        sheet.tabs()->setCurrentWidget(dialog.page("opt_disp1_dlg").parentWidget());
        before = dialog.page("opt_disp1_dlg").text("DISP_FONT");
        QTest::mouseClick(dialog.page("opt_disp1_dlg").control("DISP_FONT_BR"), Qt::LeftButton);
        QFontDialog* fonts = FontChooser::dialog();
        // The list can only be clicked once the window is on screen. Giving up here leaves `after`
        // empty, so the test fails below instead of passing unnoticed.
        if (!fonts || !QTest::qWaitForWindowExposed(fonts)) return sheet.cancelPressed();
        // The second family of the list, by a click on its row.
        QListView* families = fonts->findChildren<QListView*>().value(0);
        if (!families || families->model()->rowCount() < 2) return sheet.cancelPressed();
        const QModelIndex row = families->model()->index(1, 0);
        // Brings the row into the visible part, so that the centre of its rectangle lies inside
        // the viewport.
        families->scrollTo(row);
        // The click goes to the viewport, the child widget in which an item view takes its mouse
        // events and to which visualRect refers.
        QTest::mouseClick(families->viewport(), Qt::LeftButton, {}, families->visualRect(row).center());
        // Read while both dialogs are still open, so the text cannot come from closing either of
        // them.
        after = dialog.page("opt_disp1_dlg").text("DISP_FONT");
        fonts->close();
        sheet.cancelPressed();
    });
    dialog.sheet().runModal();
    // A window blocked by the modal run would get no clicks, so the font dialog must never have
    // received that event.
    EXPECT_EQ(blocked.fontDialog, 0);
    EXPECT_TRUE(before.empty());
    EXPECT_FALSE(after.empty()) << "the click on a family reached the options";
}

TEST(OptionsDialog, ChoosersFillTheirFields) {
    ScriptedSeams seams;
    OptionsDialog dialog(Options(), seams.seams());
    // One answer for each of the three buttons below, in that order; nullopt is a chooser that was
    // cancelled, so the third editor stays "".
    seams.files->answers = {std::filesystem::path("/srv/files"), std::filesystem::path("/usr/bin/less"),
                            std::nullopt};
    emit dialog.page("opt_trmode2_dlg").buttonPressed("TRMODE2_LOCAL_BR");
    emit dialog.page("opt_tool_dlg").buttonPressed("TOOL_EDITOR2_BR");
    emit dialog.page("opt_tool_dlg").buttonPressed("TOOL_EDITOR3_BR");
    dialog.readPages();
    EXPECT_EQ(dialog.options().defaultLocalPath, "/srv/files");
    EXPECT_EQ(dialog.options().viewerName, (std::vector<std::string>{"", "/usr/bin/less", ""}));
    // The cancelled request counts too. The size is asserted first because the lines below index
    // into the list.
    ASSERT_EQ(seams.files->asked.size(), 3u);
    EXPECT_EQ(seams.files->asked[0].kind, ScriptedFileChooser::Kind::folder);
    // The second request is the one for an editor, and it starts in the folder where programs are
    // found.
    EXPECT_EQ(seams.files->asked[1].request.directory, "/usr/bin");
}

} // namespace
