/*
 * Checks how PropertySheet sizes itself, places its tabs and buttons and ends a modal run, and how
 * StringList fills and trims a tree view. The width tests generate their own small scripts, while
 * the others use the shared test script. Modal tests queue a step with a timer before entering the
 * loop, so the step acts on a window that is already up. The helpers below serve only this file's
 * tests.
 */
#include "Dialogs/DialogWindow.h"
#include "Dialogs/PropertySheet.h"
#include "Dialogs/RCDialogView.h"
#include "Dialogs/StringList.h"
#include "TestScript.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace qarvo;
using qarvo::test::testScript;

namespace {

// Runs step once inside the sheet's modal loop and returns the sheet's answer. The timer must be
// queued before runModal, which blocks until the window closes. If step leaves the window open it
// is closed here, otherwise the test would hang. The sheet is captured by reference, which holds
// because it outlives the blocking call.
bool runWhile(PropertySheet& sheet, std::function<void()> step) {
    QTimer::singleShot(0, [&sheet, step] {
        step();
        if (sheet.window()->isVisible()) sheet.window()->close();
    });
    return sheet.runModal();
}

// Delivers the key press synchronously, so its effect can be checked on the next line. A key the
// widget ignores travels up to its parents, which is how Return on a check box reaches the window.
void type(QWidget* widget, Qt::Key key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Pages of a given width in points (the widths are whole multiples of the horizontal scale).
RCResource pagesScript(const std::vector<std::pair<int, std::string>>& pages) {
    std::string text;
    // Template widths are in dialog units, so the wanted points are divided by 1.9: 300 points are
    // written as 157.894737 and scale back to 300. Heights grow by 10 units per page.
    for (std::size_t k = 0; k < pages.size(); ++k)
        text += "p" + std::to_string(k) + " DIALOGEX 0, 0, " + std::to_string(pages[k].first / 1.9) + ", " +
                std::to_string(40 + 10 * k) + "\nCAPTION \"" + pages[k].second + "\"\nBEGIN\nEND\n";
    return RCResource(text);
}

// Must produce the same p0, p1, ... names that pagesScript gives its dialogs.
std::vector<std::string> pageNames(std::size_t count) {
    std::vector<std::string> names;
    for (std::size_t k = 0; k < count; ++k)
        names.push_back("p" + std::to_string(k));
    return names;
}

} // namespace

// The content width is the largest of the widest page, the given minimum and the tab strip, and
// the window adds 30. With pages up to 420, a minimum of 500 gives 530 and a minimum of 100 gives
// 450.
TEST(PropertySheet, WidthComesFromPagesMinimumOrTabStrip) {
    const RCResource three = pagesScript({{300, "A"}, {420, "B"}, {380, "C"}});
    PropertySheet narrow("Options", pageNames(3), 500, QUrl(), three);
    EXPECT_EQ(narrow.window()->width(), 530);
    PropertySheet wide("Options", pageNames(3), 100, QUrl(), three);
    EXPECT_EQ(wide.window()->width(), 450);

    std::vector<std::pair<int, std::string>> many;
    std::vector<std::string> captions;
    for (int k = 0; k < 12; ++k) {
        many.emplace_back(300, "A rather long page caption " + std::to_string(k));
        captions.push_back(many.back().second);
    }
    const double strip = PropertySheet::tabStripWidth(captions);
    // Guards the case: the strip decides the width only if it exceeds both the 500 minimum and the
    // 300-point pages.
    ASSERT_GT(strip, 500);
    PropertySheet tabs("Options", pageNames(12), 500, QUrl(), pagesScript(many));
    EXPECT_EQ(tabs.window()->width(), qRound(strip + 30));

    // With no pages the strip's 6 beats the negative minimum, giving 6 + 30 = 36 wide, and the
    // height is just the 96 around the pages.
    PropertySheet empty("Empty", {}, -5, QUrl(), three);
    EXPECT_EQ(empty.window()->size(), QSize(36, 96)); // the tab strip alone is 6 wide
}

// Tabs follow the order of the names passed in, not the order of their captions. The tallest page
// sets the height for all pages.
TEST(PropertySheet, PagesTabsAndButtonsAreLaidOutInOrder) {
    PropertySheet sheet("Settings", {"page_b", "page_a"}, 0, QUrl("file:///manual"), testScript());
    // The tallest page is 80 units, so 80 * 1.95 = 156 points and the window is 156 + 96 = 252
    // high.
    const int tallest = qRound(80 * 1.95);
    const int width = sheet.window()->width();
    EXPECT_EQ(sheet.window()->windowTitle(), "Settings");
    EXPECT_EQ(sheet.window()->height(), tallest + 96);
    ASSERT_EQ(sheet.tabs()->count(), 2);
    EXPECT_EQ(sheet.tabs()->tabText(0), "B");
    EXPECT_EQ(sheet.tabs()->tabText(1), "A");
    EXPECT_EQ(sheet.tabs()->geometry(), QRect(8, 8, width - 16, tallest + 40));
    // The buttons are 100 wide with gaps of 4, counted from the right edge: Help ends 8 points
    // before it, and Cancel and OK start 104 and 208 further left.
    EXPECT_EQ(sheet.okButton()->geometry(), QRect(width - 316, tallest + 56, 100, 30));
    EXPECT_EQ(sheet.cancelButton()->geometry(), QRect(width - 212, tallest + 56, 100, 30));
    EXPECT_EQ(sheet.helpButton()->geometry(), QRect(width - 108, tallest + 56, 100, 30));
    EXPECT_EQ(sheet.cancelButton()->text(), "Cancel");
    EXPECT_EQ(sheet.helpURL, QUrl("file:///manual"));
    ASSERT_NE(sheet.page("page_a"), nullptr);
    EXPECT_EQ(sheet.page("page_a")->parentWidget()->size(), QSize(width - 30, tallest));
    EXPECT_EQ(sheet.pageNames(), (std::vector<std::string>{"page_b", "page_a"}));
}

TEST(PropertySheet, OkCancelKeysValidationAndCloseBox) {
    PropertySheet sheet("Settings", {"page_a", "page_b"}, 0, QUrl(), testScript());
    // No earlier run has given an answer yet, so the close box yields false.
    EXPECT_FALSE(runWhile(sheet, [&] { sheet.window()->close(); }));

    int validations = 0;
    // Refuses the first attempt and accepts the second, so the OK click leaves the sheet open and
    // the Return key then ends the run.
    sheet.validate = [&] { return ++validations > 1; };
    bool keptOpen = false;
    sheet.page("page_a")->setCheck("CHK_A", true);
    EXPECT_TRUE(runWhile(sheet, [&] {
        sheet.okButton()->click();
        keptOpen = sheet.window()->isVisible();
        type(sheet.page("page_a")->control("CHK_A"), Qt::Key_Return);
    }));
    EXPECT_TRUE(keptOpen);
    EXPECT_EQ(validations, 2);
    EXPECT_TRUE(sheet.page("page_a")->isChecked("CHK_A")); // pages stay readable after the run

    // The close box keeps the last answer; Escape cancels.
    EXPECT_TRUE(runWhile(sheet, [&] { sheet.window()->close(); }));
    EXPECT_FALSE(runWhile(sheet, [&] { type(sheet.window(), Qt::Key_Escape); }));
}

// One column takes the full 300 points. Two get 200 and 94, and the third of three gets 100.
// Without titles there is still one column and the header stays hidden.
TEST(StringList, ColumnsFromTitles) {
    RCDialogView view("list_dlg", testScript());
    auto* outline = view.control<QTreeView>("LIST_BOX");
    ASSERT_NE(outline, nullptr);
    EXPECT_EQ(outline->columnWidth(0), 300);
    EXPECT_TRUE(outline->isHeaderHidden());

    auto* two = new StringList(outline, {"Name", "Value"});
    EXPECT_EQ(outline->model(), two);
    EXPECT_EQ(outline->columnWidth(0), 200);
    EXPECT_EQ(outline->columnWidth(1), 94);
    EXPECT_FALSE(outline->isHeaderHidden());
    EXPECT_EQ(two->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Value");
    // Rows need not match the column count: a cell with no text reads as empty, and the surplus
    // text does not disturb the others.
    two->setRows({{"only one text"}, {"a", "b", "extra"}});
    EXPECT_EQ(two->index(0, 1).data().toString(), "");
    EXPECT_EQ(two->index(1, 1).data().toString(), "b");
    EXPECT_FALSE(two->flags(two->index(0, 0)) & Qt::ItemIsEditable);

    RCDialogView other("list_dlg", testScript());
    auto* outline3 = other.control<QTreeView>("LIST_BOX");
    new StringList(outline3, {"x", "y", "z"});
    EXPECT_EQ(outline3->columnWidth(2), 100);

    RCDialogView plain("list_dlg", testScript());
    auto* outline0 = plain.control<QTreeView>("LIST_BOX");
    auto* untitled = new StringList(outline0, {});
    untitled->setRows({{"first", "second"}});
    EXPECT_EQ(untitled->columnCount(), 1);
    EXPECT_EQ(outline0->columnWidth(0), 300);
    EXPECT_TRUE(outline0->isHeaderHidden());
    EXPECT_EQ(untitled->index(0, 0).data().toString(), "first");
}

TEST(StringList, DeletesTheSelectedRowOnce) {
    RCDialogView view("list_dlg", testScript());
    auto* outline = view.control<QTreeView>("LIST_BOX");
    auto* list = new StringList(outline, {"Name", "Value"});
    list->setRows({{"a"}, {"b"}, {"c"}});
    list->deleteSelected(); // nothing selected
    EXPECT_EQ(list->rows().size(), 3u);
    outline->setCurrentIndex(list->index(2, 0));
    list->deleteSelected();
    EXPECT_EQ(list->rows(), (std::vector<StringList::Row>{{"a"}, {"b"}}));
    // The deletion left no row selected, so a repeated call must not remove a neighbour.
    list->deleteSelected();
    EXPECT_EQ(list->rows().size(), 2u);
}
