/*
 * Checks that RCDialogView turns a dialog template into widgets with the right type, frame, text
 * and keys, and that callers can reach them by id. The tests build a view from a named template,
 * then compare geometry or drive the controls and record the ids carried by the changed and
 * buttonPressed signals. Whether a change made by code is reported depends on the kind of control,
 * so several tests mix code changes with user actions. The last two cover a template name that
 * does not exist and numbers too large for a widget.
 */
#include "Dialogs/DialogLabel.h"
#include "Dialogs/DialogWindow.h"
#include "Dialogs/RCDialogView.h"
#include "Dialogs/RCResourceError.h"
#include "TestScript.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace qarvo;
using qarvo::test::testScript;

// Controls are not placed at the bare scaled rectangle: each kind gets its own adjustment so that
// it fits its text and its native height.
TEST(RCDialogView, PlacesControlsAtScaledTemplatePositions) {
    RCDialogView view("layout_dlg", testScript());
    EXPECT_EQ(view.size(), QSize(380, 195));
    EXPECT_DOUBLE_EQ(view.pointSize().width(), 380);

    struct Case {
        const char* id;
        QRect frame;
    };
    // The button shows the rule: a scaled rectangle at x 19, 76 wide, grows by 5 on each side to x
    // 14, width 86. The check box ends at 228 + 148 = 376, which is 4 short of the view's 380.
    const std::vector<Case> cases = {
        {"LBL_SHORT", QRect(17, 20, 99, 16)},  // widened by 2 each side, at least 16 high
        {"LBL_TALL", QRect(17, 39, 99, 31)},   // taller than 16 keeps its height
        {"ED_FIELD", QRect(19, 79, 190, 22)},  // a 22-point field centred in its rect
        {"CB_LIST", QRect(17, 138, 156, 24)},  // pop-up centred in the first 27.3 points
        {"CB_EDIT", QRect(190, 134, 152, 24)}, // editable combo box keeps its x and width
        {"BTN_APPLY", QRect(14, 164, 86, 30)}, // 5 points wider each side, 30 high on the middle
        {"CHK_EDGE", QRect(228, 11, 148, 18)}, // clamped to end 4 points inside the view
    };
    for (const auto& [id, frame] : cases) {
        SCOPED_TRACE(id);
        ASSERT_NE(view.control(id), nullptr);
        EXPECT_EQ(view.control(id)->geometry(), frame);
    }
    const auto* box = view.findChild<QGroupBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->geometry(), QRect(282, 144, 82, 43));
    // Child order is also stacking order, so a group box at index 0 cannot cover the controls it
    // surrounds or take their clicks.
    EXPECT_EQ(view.children().indexOf(box), 0); // behind everything added before it
}

TEST(RCDialogView, BuildsTheWidgetEachKeywordAsksFor) {
    RCDialogView view("layout_dlg", testScript());
    EXPECT_NE(view.control<DialogLabel>("LBL_SHORT"), nullptr);
    EXPECT_FALSE(view.control<QLabel>("LBL_SHORT")->wordWrap());
    EXPECT_TRUE(view.control<QLabel>("LBL_TALL")->wordWrap());
    EXPECT_EQ(view.text("LBL_SHORT"), "Short label");
    // The ampersands come back as stored in the label, not as they are drawn.
    EXPECT_EQ(view.text("LBL_RAW"), "Save && &Quit");
    EXPECT_EQ(view.control<QLabel>("LBL_RAW")->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(view.control<QLineEdit>("ED_FIELD")->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(view.control<QLineEdit>("ED_SECRET")->echoMode(), QLineEdit::Password);
    EXPECT_NE(view.control<QPlainTextEdit>("ED_MEMO"), nullptr);
    EXPECT_FALSE(view.control<QComboBox>("CB_LIST")->isEditable());
    EXPECT_TRUE(view.control<QComboBox>("CB_EDIT")->isEditable());
    EXPECT_EQ(view.control<QPushButton>("BTN_APPLY")->text(), "Apply");
    EXPECT_NE(view.control<QProgressBar>("PROG"), nullptr);
    EXPECT_NE(view.control<QTreeView>("-1"), nullptr); // a list takes its id even when it is -1
    // These ids give no widget on lookup, so code using control() with them has to handle null.
    for (const char* none : {"SB_NONE", "CHK_PLAIN", "BTN_CONTROL", "LBL_HIDDEN"})
        EXPECT_EQ(view.control(none), nullptr) << none;
}

// An unknown id, or a control the accessor does not support, is not an error: getters return an
// empty text or false and setters do nothing. Callers can therefore share code between dialogs
// that lack some controls.
TEST(RCDialogView, AccessorsByIdAndSilentMisses) {
    RCDialogView view("layout_dlg", testScript());
    view.setText("ED_FIELD", "typed");
    view.setText("ED_SECRET", "hidden");
    view.setText("ED_MEMO", "two\nlines");
    view.setText("CB_EDIT", "edited");
    EXPECT_EQ(view.text("ED_FIELD"), "typed");
    EXPECT_EQ(view.text("ED_SECRET"), "hidden");
    EXPECT_EQ(view.text("ED_MEMO"), "two\nlines");
    EXPECT_EQ(view.text("CB_EDIT"), "edited");

    auto* popup = view.control<QComboBox>("CB_LIST");
    EXPECT_EQ(view.text("CB_LIST"), "");
    popup->addItems({"first", "second"});
    // Picks the second item because adding items to an empty pop-up already selects the first. The
    // setText below must leave this choice alone, since a pop-up that is not editable takes its
    // text from its items.
    popup->setCurrentIndex(1);
    view.setText("CB_LIST", "ignored");
    EXPECT_EQ(view.text("CB_LIST"), "second");

    EXPECT_EQ(view.text("BTN_APPLY"), "");
    EXPECT_EQ(view.text("NO_SUCH_ID"), "");
    EXPECT_FALSE(view.isChecked("NO_SUCH_ID"));
    EXPECT_FALSE(view.isEnabled("NO_SUCH_ID"));
    // Nothing is asserted for these three calls; the check is that they return without a crash.
    view.setText("NO_SUCH_ID", "x");
    view.setCheck("NO_SUCH_ID", true);
    view.setEnabled("NO_SUCH_ID", false);

    EXPECT_TRUE(view.isEnabled("ED_FIELD"));
    view.setEnabled("ED_FIELD", false);
    EXPECT_FALSE(view.isEnabled("ED_FIELD"));
    // A multi-line text is made read-only instead, and never reads as an enabled control.
    EXPECT_FALSE(view.isEnabled("ED_MEMO"));
    view.setEnabled("ED_MEMO", false);
    EXPECT_TRUE(view.control<QPlainTextEdit>("ED_MEMO")->isReadOnly());
    view.setEnabled("ED_MEMO", true);
    EXPECT_FALSE(view.control<QPlainTextEdit>("ED_MEMO")->isReadOnly());
    EXPECT_FALSE(view.isEnabled("ED_MEMO"));
    EXPECT_FALSE(view.isEnabled("PROG"));

    view.setCheck("CHK_EDGE", true);
    EXPECT_TRUE(view.isChecked("CHK_EDGE"));
    view.setCheck("CHK_EDGE", false);
    EXPECT_FALSE(view.isChecked("CHK_EDGE"));
}

// A group's buttons exclude each other but leave the other groups alone. The sizes 3, 2 and 1 show
// where the template's radio buttons are divided.
TEST(RCDialogView, RadioGroupsFollowGroupBoxesAndGroupStyles) {
    RCDialogView view("radio_dlg", testScript());
    const auto& groups = view.radioGroups();
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].size(), 3u); // the hidden WS_GROUP control does not split the first group
    EXPECT_EQ(groups[1].size(), 2u);
    EXPECT_EQ(groups[2].size(), 1u);

    std::vector<std::string> changes;
    QObject::connect(&view, &RCDialogView::changed, &view,
                     [&](const std::string& id) { changes.push_back(id); });
    // A radio button set by code is reported, unlike a check box, so R_TWO opens the list of
    // changes.
    view.setCheck("R_TWO", true);
    view.control<QRadioButton>("R_FIVE")->click();
    // R_FOUR shares a group with R_FIVE and turns it off, while R_TWO in the first group stays on.
    // Only the button turned on is reported, not the one that went off.
    view.control<QRadioButton>("R_FOUR")->click();
    EXPECT_TRUE(view.isChecked("R_TWO"));
    EXPECT_TRUE(view.isChecked("R_FOUR"));
    EXPECT_FALSE(view.isChecked("R_FIVE"));
    view.setCheck("R_THREE", true);
    EXPECT_FALSE(view.isChecked("R_TWO"));
    EXPECT_TRUE(view.isChecked("R_FOUR"));

    view.setCheck("CHK_ONE", true); // no change report for a check box set by code
    view.control<QCheckBox>("CHK_ONE")->click();
    EXPECT_EQ(changes, (std::vector<std::string>{"R_TWO", "R_FIVE", "R_FOUR", "R_THREE", "CHK_ONE"}));

    // Qt refuses to uncheck the checked button of an exclusive group with a plain
    // setChecked(false), so the view has to get round that to leave the whole group empty.
    view.setCheck("R_THREE", false);
    EXPECT_FALSE(view.isChecked("R_ONE") || view.isChecked("R_TWO") || view.isChecked("R_THREE"));
}

// Reports rest on activated, which Qt emits for a user's choice but not for setCurrentIndex. The
// test emits it by hand in place of a real click, and the one for the editable box must leave no
// entry.
TEST(RCDialogView, PopupChoicesReportChangesEditableBoxesDoNot) {
    RCDialogView view("layout_dlg", testScript());
    std::vector<std::string> changes;
    QObject::connect(&view, &RCDialogView::changed, &view,
                     [&](const std::string& id) { changes.push_back(id); });
    auto* popup = view.control<QComboBox>("CB_LIST");
    popup->addItems({"first", "second"});
    popup->setCurrentIndex(1); // set by code: no report
    emit popup->activated(0);  // chosen by the user
    emit view.control<QComboBox>("CB_EDIT")->activated(0);
    EXPECT_EQ(changes, std::vector<std::string>{"CB_LIST"});
}

TEST(RCDialogView, ButtonsReportTheirIdsAndCarryTheirKeys) {
    RCDialogView view("keys_dlg", testScript());
    std::vector<std::string> pressed;
    QObject::connect(&view, &RCDialogView::buttonPressed, &view,
                     [&](const std::string& id) { pressed.push_back(id); });
    // Clicks the buttons in child order, which the expected list depends on. The button with id -1
    // is reported like the others.
    for (auto* button : view.findChildren<QPushButton*>())
        button->click();
    EXPECT_EQ(pressed, (std::vector<std::string>{"IDOK", "IDNO", "-1"}));

    using Key = DialogWindow::KeyEquivalent;
    // OK gets no Return key because the template has a default button, even a hidden one.
    EXPECT_EQ(DialogWindow::keyEquivalent(view.control<QPushButton>("IDOK")), Key::none);
    // Escape belongs to IDNO in this dialog and to IDCANCEL in the next one, so the key is not
    // tied to a single id.
    EXPECT_EQ(DialogWindow::keyEquivalent(view.control<QPushButton>("IDNO")), Key::escapeKey);

    RCDialogView answer("answer_dlg", testScript());
    EXPECT_EQ(DialogWindow::keyEquivalent(answer.control<QPushButton>("IDOK")), Key::returnKey);
    EXPECT_EQ(DialogWindow::keyEquivalent(answer.control<QPushButton>("IDCANCEL")), Key::escapeKey);
    EXPECT_EQ(DialogWindow::keyEquivalent(answer.control<QPushButton>("DELETE_ALL")), Key::none);
}

// The constructor throws, so no half-built view is left behind. The message must carry the
// template's name, and FAIL is reached only if nothing was thrown.
TEST(RCDialogView, MissingTemplateIsAnErrorWithItsMessage) {
    try {
        RCDialogView view("nothing_dlg", testScript());
        FAIL();
    } catch (const RCResourceError& error) {
        EXPECT_STREQ(error.what(), "rc にダイアログ nothing_dlg がありません");
    }
}

// Converting a double that is infinite, not a number or out of range to int is undefined in C++,
// so such values have to be limited before they reach a widget.
TEST(RCDialogView, AbsurdNumbersStayOnScreen) {
    const RCResource script(
        "odd_dlg DIALOGEX 0, 0, inf, 1e300\nBEGIN\n LTEXT \"x\",L,nan,-1e300,1e300,8\nEND\n");
    RCDialogView view("odd_dlg", script);
    // The infinite width becomes 0 rather than a huge window, and the label's y of -1e300 is held
    // within 200000 of the origin.
    EXPECT_EQ(view.width(), 0);
    EXPECT_LE(std::abs(view.control("L")->y()), 200000);
}
