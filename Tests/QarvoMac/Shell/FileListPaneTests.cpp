// The rows a file pane shows (filter, dot files, "..", sort keys and directions), the texts of its
// cells, and the sort a header click leaves.
#include "Dialogs/RCResource.h"
#include "Settings/OptionStore.h"
#include "Shell/FileListModel.h"
#include "Shell/FileListOrder.h"
#include "Shell/FileListPane.h"
#include "Shell/FileTableView.h"

#include <gtest/gtest.h>

using namespace qarvo;

namespace {

using Seconds = std::chrono::sys_seconds;

// Without a date the item's date stays unset, which sorts as older than any real date and shows as
// an empty cell.
FileItem file(const std::string& name, std::int64_t size = 10, std::optional<std::int64_t> date = 1000) {
    FileItem item;
    item.name = name;
    item.size = size;
    if (date) item.date = Seconds(std::chrono::seconds(*date));
    item.hasTime = true;
    return item;
}

// Size -1 stands for an unknown size: it sorts before 0 and shows no number.
FileItem folder(const std::string& name, std::optional<std::int64_t> date = 1000) {
    FileItem item = file(name, -1, date);
    item.isDirectory = true;
    return item;
}

// A drive is also a directory here, so code that looks only at isDirectory takes it for a folder.
// isDrive is what moves it to the end of the list and keeps it out of the selection.
FileItem drive(const std::string& name) {
    FileItem item = folder(name, std::nullopt);
    item.isDrive = true;
    item.fullPath = "/" + name;
    return item;
}

std::vector<std::string> names(const std::vector<FileItem>& items) {
    std::vector<std::string> result;
    for (const FileItem& item : items)
        result.push_back(item.name);
    return result;
}

// The pane's display settings, as the list order takes them; the filter is no std::string, about
// whose default in a table GCC 12 warns wrongly.
struct PaneSettings {
    const char* filter = "*";
    bool showDotFiles = true;
    // The low part picks the key: 0 name, 1 date, 2 size, 3 kind, 5 owner. Adding 0x80 reverses
    // the direction, so 0x82 is size descending. dirSort uses the same values for the folders.
    int fileSort = 0;
    int dirSort = 0;
    bool parentAllowed = false;
};

// The settings are filled in field order, and those left out keep their defaults: {"*.TXT"} sets
// only the filter, and {"*", true, 2} also sorts the files by size.
struct RowsCase {
    const char* what;
    std::vector<FileItem> listing;
    PaneSettings settings;
    std::vector<std::string> shown;
};

} // namespace

TEST(FileListPane, RowsFollowFilterDotFilesParentAndSort) {
    // Folders, files and drives form separate groups, and sorting works inside each one. For kind,
    // ".rc" and "make" count as having no extension and come before "a.c"; "y.c" and "x.C" have
    // equal kinds when case is ignored, so their names decide and "x.C" comes first. Names that
    // differ only in case keep the order of the listing, which needs a stable sort.
    const std::vector<RowsCase> cases = {
        {"a filter ignores case", {file("a.txt"), file("b.c")}, {"*.TXT"}, {"a.txt"}},
        {"a list of patterns", {file("x.c"), file("x.h"), file("x.o")}, {"*.c;*.h"}, {"x.c", "x.h"}},
        {"only separators show every file", {file("a"), file("b.o")}, {" ; \t;"}, {"a", "b.o"}},
        {"\"*;\" is a list that still shows every file", {file("a"), file("b.o")}, {"*;"}, {"a", "b.o"}},
        {"folders pass any pattern", {folder("src"), file("a.o")}, {"*.c"}, {"src"}},
        {"dot names hidden, folders too", {folder(".git"), file(".profile"), file("a")}, {"*", false}, {"a"}},
        {"an empty listing shows only ..", {}, {"*", true, 0, 0, true}, {".."}},
        {"no .. beside a drive", {folder("home"), drive("disk")}, {"*", true, 0, 0, true}, {"home", "disk"}},
        {".. first whatever the sort",
         {file("a"), folder("z")},
         {"*", true, 0x80, 0x80, true},
         {"..", "z", "a"}},
        {"folders first, drives last", {drive("d"), file("a"), folder("b")}, {}, {"b", "a", "d"}},
        {"size ascending puts -1 before 0",
         {file("b", 0), file("a", -1), file("c", 5)},
         {"*", true, 2},
         {"a", "b", "c"}},
        {"size descending", {file("b", 0), file("a", -1), file("c", 5)}, {"*", true, 0x82}, {"c", "b", "a"}},
        {"missing dates are oldest",
         {file("b", 1, 50), file("a", 1, std::nullopt)},
         {"*", true, 1},
         {"a", "b"}},
        {"dates descending", {file("b", 1, 50), file("a", 1, 60)}, {"*", true, 0x81}, {"a", "b"}},
        {"equal dates go by name", {file("b", 1, 50), file("a", 1, 50)}, {"*", true, 1}, {"a", "b"}},
        {"case ties keep listing order",
         {file("README"), file("readme"), file("Readme")},
         {},
         {"README", "readme", "Readme"}},
        {"names ignore case", {file("b"), file("A"), file("c")}, {}, {"A", "b", "c"}},
        {"kind: no extension and a leading dot come first",
         {file("a.c"), file(".rc"), file("make")},
         {"*", true, 3},
         {".rc", "make", "a.c"}},
        {"kind ties on case, then the name",
         {file("y.c"), file("x.C"), file("a.h")},
         {"*", true, 3},
         {"x.C", "y.c", "a.h"}},
        {"owner sorts by name", {file("b"), file("a")}, {"*", true, 5}, {"a", "b"}},
        {"folders use their own sort",
         {folder("a", 10), folder("b", 20), file("c")},
         {"*", true, 0, 0x81},
         {"b", "a", "c"}},
    };
    for (const RowsCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new pane for each row keeps the sort and filter of one case out of the next.
        FileListPane pane(false);
        pane.allItems = c.listing;
        pane.filter = c.settings.filter;
        pane.showDotFiles = c.settings.showDotFiles;
        pane.fileSort = c.settings.fileSort;
        pane.dirSort = c.settings.dirSort;
        const bool parent = c.settings.parentAllowed;
        // Captured by value, so the function stays valid on its own after the local is gone.
        pane.parentAllowed = [parent] { return parent; };
        // The fields set above are only inputs; refresh() builds the shown items from them, so it
        // has to come after all of them.
        pane.refresh();
        EXPECT_EQ(names(pane.items), c.shown);
        // The table's model must follow the pane's items; a difference would leave rows on screen
        // that belong to no item.
        EXPECT_EQ(pane.model().rowCount(), static_cast<int>(c.shown.size()));
    }
}

TEST(FileListPane, SelectionLeavesOutParentAndDrives) {
    FileListPane pane(false);
    pane.allItems = {file("a"), folder("b"), drive("disk")};
    pane.parentAllowed = [] { return false; };
    pane.refresh();
    // Row numbers count in the shown order and not in allItems. After sorting, row 0 is folder b,
    // row 1 is file a and row 2 is the drive.
    pane.selectRows({0, 1, 2});
    EXPECT_EQ(names(pane.selectedItems()), (std::vector<std::string>{"b", "a"}));
    // Drives are part of the shown items though they cannot be selected. The ".." row is left out
    // of both lists, as the second half of the test shows.
    EXPECT_EQ(names(pane.shownItems()), (std::vector<std::string>{"b", "a", "disk"}));

    pane.allItems = {file("a")};
    pane.parentAllowed = [] { return true; };
    pane.refresh();
    // Row 0 is "..", so selecting both rows yields only the file.
    pane.selectRows({0, 1});
    EXPECT_EQ(names(pane.selectedItems()), (std::vector<std::string>{"a"}));
    EXPECT_EQ(names(pane.shownItems()), (std::vector<std::string>{"a"}));
}

TEST(FileListPane, HeaderClicksSetTheSortValues) {
    struct Click {
        const char* column;
        int fileSort;
        int dirSort;
        bool reported;
    };
    // A first click sorts ascending and another on the same column adds 0x80, as in 2 and then
    // 0x82. Name and date set both sorts. Size, kind and owner apply to files only and put folders
    // back to name ascending: after date has set 0x81 twice, size gives 2 and 0. The attr column
    // is no sort key, so nothing changes and nothing is reported.
    const std::vector<std::vector<Click>> sequences = {
        {{"size", 2, 0, true}, {"size", 0x82, 0, true}},
        {{"date", 1, 1, true}, {"date", 0x81, 0x81, true}, {"size", 2, 0, true}},
        {{"attr", 0, 0, false}},
        {{"owner", 5, 0, true}},
        {{"kind", 3, 0, true}, {"name", 0, 0, true}, {"name", 0x80, 0x80, true}},
    };
    for (const auto& sequence : sequences) {
        // A remote pane, since only that side has the attr and owner columns. It is kept for the
        // whole sequence because each click depends on the one before.
        FileListPane pane(true);
        int reports = 0;
        pane.onSortChange = [&] { ++reports; };
        int expectedReports = 0;
        for (const Click& click : sequence) {
            SCOPED_TRACE(click.column);
            const auto& columns = pane.model().columns();
            const auto found = std::find_if(columns.begin(), columns.end(),
                                            [&](const auto& c) { return c.id == click.column; });
            pane.sortByColumn(static_cast<int>(found - columns.begin()));
            // Adds 1 for a click that must be reported and 0 otherwise, so a report too many also
            // fails.
            expectedReports += click.reported;
            EXPECT_EQ(pane.fileSort, click.fileSort);
            EXPECT_EQ(pane.dirSort, click.dirSort);
            EXPECT_EQ(reports, expectedReports);
        }
    }
}

TEST(FileListPane, CellTexts) {
    Options options;
    FileItem dated = file("a.tar.gz", 1234567);
    const std::time_t noon = 1700000000;
    dated.date = Seconds(std::chrono::seconds(noon));
    std::tm local{};
    // The expected texts are made in the machine's own time zone, as the cells are, so the test
    // does not depend on where it runs.
    localtime_r(&noon, &local);
    char minutes[32], seconds[32], day[16];
    std::strftime(minutes, sizeof minutes, "%Y/%m/%d %H:%M", &local);
    std::strftime(seconds, sizeof seconds, "%Y/%m/%d %H:%M:%S", &local);
    std::strftime(day, sizeof day, "%Y/%m/%d", &local);
    FileItem dayOnly = dated;
    // A date without a time is padded to the width of one with it: six spaces stand for " HH:MM"
    // and nine for " HH:MM:SS".
    dayOnly.hasTime = false;
    FileItem permitted = file("run.sh");
    permitted.permissions = 0755;
    FileItem sizedFolder = folder("docs");
    // A folder with a real size still has to show <DIR>.
    sizedFolder.size = 4096;
    Options withSeconds;
    withSeconds.dispTimeSeconds = true;
    Options numeric;
    numeric.dispPermissionsNumber = true;

    struct Cell {
        FileItem item;
        const char* column;
        // A reference, so the three Options objects above must outlive the table of cells.
        const Options& options;
        std::string text;
    };
    const std::vector<Cell> cells = {
        {dated, "date", options, minutes},
        {dated, "date", withSeconds, seconds},
        {dayOnly, "date", options, std::string(day) + "      "},
        {dayOnly, "date", withSeconds, std::string(day) + "         "},
        {file("x", 1, std::nullopt), "date", options, ""},
        {sizedFolder, "size", options, "<DIR>"},
        {drive("disk"), "size", options, "<DRIVE>"},
        {FileListOrder::parentEntry(), "size", options, ""},
        {file("x", -1), "size", options, ""},
        {dated, "kind", options, "gz"},
        {file("Makefile"), "kind", options, ""},
        {permitted, "attr", options, "rwxr-xr-x"},
        {permitted, "attr", numeric, "755"},
        {file("x"), "attr", numeric, ""},
        {dated, "unknown", options, ""},
    };
    for (const Cell& cell : cells) {
        SCOPED_TRACE(std::string(cell.column) + " of " + cell.item.name);
        EXPECT_EQ(FileListModel::cellText(cell.item, cell.column, cell.options), cell.text);
    }
    // How the digits are grouped is left open: "234" is found in 1234567 as well as in 1,234,567.
    EXPECT_NE(FileListModel::cellText(file("x", 1234567), "size", options).find("234"), std::string::npos);
}

TEST(FileListPane, ColumnsOfEachSide) {
    const auto ids = [](bool remote) {
        std::vector<std::string> result;
        for (const auto& column : FileListModel::columnsFor(remote))
            result.push_back(column.id);
        return result;
    };
    // The remote list is the local one with two columns added at its end, so the index of a shared
    // column is the same on both sides.
    EXPECT_EQ(ids(false), (std::vector<std::string>{"name", "date", "size", "kind"}));
    EXPECT_EQ(ids(true), (std::vector<std::string>{"name", "date", "size", "kind", "attr", "owner"}));
    FileListPane pane(true);
    EXPECT_EQ(pane.model().headerData(0, Qt::Horizontal, Qt::DisplayRole).toString().toStdString(),
              RCResource::shared().string("IDS_MSGJPN042"));
    // Column 1 is the date on either side.
    EXPECT_EQ(pane.table->columnWidth(1), 120);
}
