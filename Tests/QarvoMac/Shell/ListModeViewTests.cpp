// The list mode of a pane: its column width, the item under a point, and the keys that move the
// shared selection.
#include "Shell/FileListPane.h"
#include "Shell/FileTableView.h"
#include "Shell/ListModeView.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <gtest/gtest.h>

using namespace qarvo;

namespace {

// A pane in list mode whose view shows `rows` rows per column.
struct ListPane {
    // The parent row is switched off so that row i is item "file" plus i. The height is a whole
    // number of rows plus 4, and relayout runs at once so that tests need not wait for events.
    explicit ListPane(int count, int rows = 4) {
        for (int i = 0; i < count; ++i) {
            FileItem item;
            item.name = "file" + std::to_string(i);
            pane.allItems.push_back(item);
        }
        pane.parentAllowed = [] { return false; };
        pane.setReportMode(false);
        pane.scroll->resize(400, rows * ListModeView::rowHeight + 4);
        pane.scroll->show();
        pane.refresh();
        view()->relayout();
    }
    ListModeView* view() { return pane.listView(); }
    // Read from the table's selection model, which both views share. The rows are sorted because
    // selectedRows promises no order.
    std::vector<int> selected() {
        std::vector<int> rows;
        for (const auto& index : pane.table->selectionModel()->selectedRows())
            rows.push_back(index.row());
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // Sent directly to the view, so the key is handled before this returns and no keyboard focus
    // is needed.
    void press(int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(view(), &event);
    }
    // A negative index aims 2 points from the right edge of the view, beside the columns, to stand
    // for a click on no item.
    void click(int index, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QPoint at = index < 0 ? QPoint(view()->width() - 2, 2) : view()->cellRect(index).center();
        QMouseEvent event(QEvent::MouseButtonPress, at, view()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(view(), &event);
    }
    FileListPane pane{false};
};

} // namespace

// With ten items and four rows a column, the columns hold 0 to 3, 4 to 7 and 8 to 9. Right adds 4
// and Left takes 4 away: from {1, 2} the highest row counts, 2 + 4 = 6. A step past the end stays
// on the last item, so 9 remains 9, and with only two items Right stops at 1.
TEST(ListModeView, KeysMoveTheSelection) {
    struct KeyCase {
        const char* what;
        int count;
        std::vector<int> start;
        int key;
        std::vector<int> after;
    };
    const std::vector<KeyCase> cases = {
        {"down with nothing selected", 10, {}, Qt::Key_Down, {0}},
        {"up with nothing selected", 10, {}, Qt::Key_Up, {0}},
        {"right with nothing selected ends the first column", 10, {}, Qt::Key_Right, {3}},
        {"right with fewer items than a column", 2, {}, Qt::Key_Right, {1}},
        {"left with nothing selected", 10, {}, Qt::Key_Left, {0}},
        {"right in the last column", 10, {9}, Qt::Key_Right, {9}},
        {"up at the top", 10, {0}, Qt::Key_Up, {0}},
        {"right from the highest of several", 10, {1, 2}, Qt::Key_Right, {6}},
        {"left goes back a column", 10, {6}, Qt::Key_Left, {2}},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        ListPane list(c.count);
        // Every expected row rests on columns of four, so a different layout must stop the test
        // here.
        ASSERT_EQ(list.view()->rowsPerColumn(), 4);
        list.pane.selectRows(c.start);
        list.press(c.key);
        EXPECT_EQ(list.selected(), c.after);
    }
}

TEST(ListModeView, ReturnOpensTheSelectedItemOnly) {
    ListPane list(5);
    std::vector<std::string> opened;
    list.pane.onDoubleClick = [&](const FileItem& item) { opened.push_back(item.name); };
    // Nothing is selected yet, so Return must not fall back to the first item.
    list.press(Qt::Key_Return);
    EXPECT_TRUE(opened.empty());
    list.pane.selectRows({2});
    list.press(Qt::Key_Return);
    EXPECT_EQ(opened, std::vector<std::string>{"file2"});
}

TEST(ListModeView, ClicksSelectToggleAndExtend) {
    ListPane list(10);
    // The item also becomes the anchor: the next Shift click, on 2, extends back from 5 and
    // selects 2 to 5.
    list.click(5, Qt::ShiftModifier);
    EXPECT_EQ(list.selected(), std::vector<int>{5}) << "shift without an anchor selects the item";
    list.click(2, Qt::ShiftModifier);
    EXPECT_EQ(list.selected(), (std::vector<int>{2, 3, 4, 5}));
    // Control takes out just the clicked item and leaves the rest of the range selected.
    list.click(3, Qt::ControlModifier);
    EXPECT_EQ(list.selected(), (std::vector<int>{2, 4, 5}));
    list.click(-1);
    EXPECT_TRUE(list.selected().empty()) << "a click beside the columns clears the selection";
}

TEST(ListModeView, LayoutLimits) {
    ListPane empty(0);
    // Without names to measure, the column keeps its lowest width; the long name below runs into
    // the upper limit of 320.
    EXPECT_EQ(empty.view()->columnWidth, 111);
    ListPane wide(1);
    wide.pane.allItems[0].name = std::string(200, 'W');
    wide.pane.refresh();
    EXPECT_EQ(wide.view()->columnWidth, 320);
    ListPane tall(10, 4);
    // relayout is not called here: the resize alone must lead to new columns once its events are
    // processed.
    tall.pane.scroll->resize(400, 10 * ListModeView::rowHeight + 4);
    QCoreApplication::processEvents();
    EXPECT_EQ(tall.view()->rowsPerColumn(), 10) << "a taller window lays the columns out again";
    // Zero rows leaves a height of only 4 points. At least one row has to remain, or finding an
    // item from a point would divide by zero.
    ListPane low(3, 0);
    EXPECT_EQ(low.view()->rowsPerColumn(), 1) << "a view lower than one row still has one";
    // With one row a column, item 2 lies in the third column; its cell's centre must lead back to
    // the same index.
    EXPECT_EQ(low.view()->itemIndex(low.view()->cellRect(2).center()), 2);
}
