// Filter and sort dialogs, select by pattern and find (wildcards and regular expressions, the other
// pane's dates), and the listing file opened in a viewer without a shell.
#include "CommandTestSupport.h"
#include "Commands/DisplayDialogs.h"
#include "Commands/ListSearch.h"
#include "Commands/ListingFile.h"
#include "Commands/NameMatcher.h"
#include "Commands/ViewerCommands.h"
#include "Platform/AppPaths.h"
#include "QarvoMac/ScriptedSeams.h"
#include "Shell/FileTableView.h"

#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <sys/stat.h>

using namespace qarvo;
using namespace qarvo::test;

namespace {

// Checks how the list commands choose: which names a pattern matches, which rows are selected,
// found, filtered or sorted, what a listing says, and how a file reaches a viewer. Pane tests put
// made-up entries into allItems and call refresh(), so they read no folder or server; scripted
// dialogs answer, and the selection, the log and the options show the result. ListSearch and
// OptionStore are shared and outlive a window, so the fixture resets both before each test. Viewer
// tests build a window over scripted seams, whose opener records what it is asked to start.
FileItem entry(const std::string& name, std::optional<std::int64_t> minutes = std::nullopt,
               bool folder = false) {
    FileItem item;
    item.name = name;
    item.isDirectory = folder;
    // Minutes count from the start of 1970 in UTC, so 600 is 10:00 and 540 is 09:00 on the first
    // day. Without a value the item stays undated.
    if (minutes) item.date = std::chrono::sys_seconds(std::chrono::minutes(*minutes));
    return item;
}

std::vector<std::string> names(const std::vector<FileItem>& items) {
    std::vector<std::string> result;
    for (const FileItem& item : items)
        result.push_back(item.name);
    return result;
}

// Gives row numbers, not items, so a test can also see whether the ".." row is selected. The
// selection model promises no order, hence the sort before rows are compared.
std::vector<int> selectedRows(const FileListPane& pane) {
    std::vector<int> rows;
    for (const QModelIndex& index : pane.table->selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

class ListCommandTest : public CommandTest {
protected:
    // The last pattern lives in one shared object; without this a test would begin with what the
    // test before it typed.
    ListCommandTest() { ListSearch::shared() = {}; }
    // Fills the remote pane without a server. The rows shown are made from allItems by refresh(),
    // so setting the items alone changes nothing on screen. The remote pane is active afterwards;
    // a test about the local pane has to switch back.
    void showRemote(std::vector<FileItem> items) {
        window.remote->allItems = std::move(items);
        window.remote->refresh();
        window.activeRemote = true;
    }
};

} // namespace

TEST(NameMatcher, WildcardsAndWholeNameRegularExpressions) {
    struct Case {
        std::string pattern;
        bool regex;
        std::string name;
        bool matches;
    };
    // Both kinds of pattern ignore case. A regular expression has to cover the whole name: "a|b"
    // fails on "ab" although each half matches one letter, and "[a-c].*" fails on "xapple.txt". An
    // empty pattern matches nothing, not even an empty name, and a broken expression is not tried
    // as plain text.
    const std::vector<Case> cases = {
        {"*.JPG", false, "photo.jpg", true},
        {"*.JPG", false, "b.Jpg", true},
        {"*.JPG", false, "photo.jpeg", false},
        {"[a-c].*", true, "apple.txt", true},
        {"[a-c].*", true, "xapple.txt", false},
        {"APPLE\\.TXT", true, "apple.txt", true},
        {"a|b", true, "ab", false},
        {"", false, "anything", false},
        {"", true, "", false},
        {"日本.*", true, "日本語.txt", true},
        {"(unclosed", true, "(unclosed", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern + " / " + c.name);
        NameMatcher matcher(c.pattern, c.regex);
        EXPECT_EQ(matcher.matches(c.name), c.matches);
    }
    // A broken expression does not throw; it leaves a text in problem() that a command can report.
    EXPECT_TRUE(NameMatcher("(unclosed", true).problem());
}

TEST(NameMatcher, PathologicalExpressionStopsQuickly) {
    // Sixty letters can be split into "a" and "aa" in about 2.5 trillion ways, and the "!" at the
    // end makes each of them fail. An engine that goes back and tries them all would not finish.
    NameMatcher matcher("(a|aa)+", true);
    QElapsedTimer timer;
    timer.start();
    // A thousand names in under 5000 ms leaves less than 5 ms for each on average, so a limit that
    // is generous per name would still fail here.
    for (int i = 0; i < 1000; ++i)
        EXPECT_FALSE(matcher.matches(std::string(60, 'a') + "!"));
    EXPECT_LT(timer.elapsed(), 5000);
    // Has to stop the test when there is no problem text, because the next line dereferences it.
    ASSERT_TRUE(matcher.problem());
    EXPECT_NE(matcher.problem()->find("took too long"), std::string::npos);
}

TEST_F(ListCommandTest, SelectHonoursTheOtherPanesDates) {
    struct Case {
        const char* what;
        std::map<std::string, bool> checks;
        std::vector<std::string> selected;
    };
    // Local pane active: index.html is newer here (10:00) than on the server (09:00), undated.txt
    // has no date against a dated remote one, so it counts as older.
    const std::vector<Case> cases = {
        {"no check", {}, {"index.html", "undated.txt", "only-here.html"}},
        {"not newer", {{"SEL_NONEW", true}}, {"undated.txt", "only-here.html"}},
        {"not older", {{"SEL_NOOLD", true}}, {"index.html", "only-here.html"}},
        {"not existing", {{"SEL_NOEXIST", true}}, {"only-here.html"}},
    };
    // "only-here.html" has no partner in the remote pane, so none of the three checks can drop it
    // and it is expected in every case.
    const std::vector<FileItem> local = {entry("index.html", 600), entry("undated.txt"),
                                         entry("only-here.html", 1)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        showRemote({entry("index.html", 540), entry("undated.txt", 5)});
        window.local->allItems = local;
        window.local->refresh();
        // showRemote() made the remote pane active. The active pane decides which dialog opens,
        // and the script expects sel_local_dlg.
        window.activeRemote = false;
        ScriptedDialogs dialogs;
        // All three boxes are set, not just those the case names, so that no tick can carry over
        // from the case before.
        std::map<std::string, bool> checks = {
            {"SEL_NONEW", false}, {"SEL_NOOLD", false}, {"SEL_NOEXIST", false}};
        for (const auto& [id, on] : c.checks)
            checks[id] = on;
        dialogs.add({"sel_local_dlg", "IDOK", {{"SEL_FNAME", "*.*"}}, checks});
        ListSearch::selectByPattern(window);
        std::vector<std::string> selected = names(window.local->selectedItems());
        std::sort(selected.begin(), selected.end());
        std::vector<std::string> expected = c.selected;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(selected, expected);
    }
}

TEST_F(ListCommandTest, SelectRemembersItsAnswersAndAStarTakesTheParentRow) {
    showRemote({entry("sub", 1, true), entry("a.txt")});
    // The ".." row appears only when this callback allows it, and showRemote() has already built
    // the rows, so a second refresh() is needed. The rows are then "..", sub and a.txt, numbered 0
    // to 2.
    window.remote->parentAllowed = [] { return true; };
    window.remote->refresh();
    ScriptedDialogs dialogs;
    dialogs.add({"sel_remote_dlg", "IDOK", {{"SEL_FNAME", "*"}}, {{"SEL_REGEXP", false}}});
    ListSearch::selectByPattern(window);
    EXPECT_EQ(selectedRows(*window.remote), (std::vector<int>{0, 1, 2})) << "\"..\" takes part like any row";

    dialogs.add({"sel_remote_dlg", "IDOK", {{"SEL_FNAME", "(bad"}}, {{"SEL_REGEXP", true}}});
    ListSearch::selectByPattern(window);
    // The second dialog opens with the pattern of the first. Its broken expression then selects
    // nothing, which also clears the earlier selection, and it is remembered in its turn.
    EXPECT_EQ(dialogs.shown(1, "SEL_FNAME"), "*");
    EXPECT_TRUE(dialogs.asked().size() == 2 && window.remote->selectedItems().empty());
    EXPECT_NE(taskLog(window).find("The regular expression is not valid: (bad"), std::string::npos);
    EXPECT_EQ(OptionStore::shared().options.findMode, 1);

    // Even a cancelled dialog has been shown, so the text it opened with can be read. The index
    // counts all dialogs of the script, which makes this one number 2.
    dialogs.add({"find_dlg", "IDCANCEL"});
    ListSearch::findInList(window, false);
    EXPECT_EQ(dialogs.shown(2, "INP_INPSTR"), "(bad") << "one pattern for both dialogs";
    EXPECT_EQ(dialogs.titles()[2], window.rc.string("IDS_MSGJPN051"));
}

TEST_F(ListCommandTest, FindStartsAfterTheSelectionAndNextSearchesTheActivePane) {
    std::vector<FileItem> rows;
    // Ten rows, f0 to f9, of which only rows 5 and 8 end in ".log".
    for (int i = 0; i < 10; ++i)
        rows.push_back(entry("f" + std::to_string(i) + (i == 5 || i == 8 ? ".log" : ".txt")));
    showRemote(rows);
    // The search starts below the last selected row, 7, and so finds row 8. Starting below the
    // first one, 3, would find row 5.
    window.remote->selectRows({3, 7});
    ScriptedDialogs dialogs;
    dialogs.add({"find_dlg", "IDOK", {{"INP_INPSTR", "*.LOG"}}, {{"INP_ANONYMOUS", false}}});
    ListSearch::findInList(window, false);
    EXPECT_EQ(selectedRows(*window.remote), std::vector<int>{8});
    // With true the last pattern is used again and no dialog opens. Below row 8 there is no other
    // match.
    ListSearch::findInList(window, true);
    EXPECT_EQ(selectedRows(*window.remote), std::vector<int>{8}) << "no wrap: the selection stays";
    EXPECT_EQ(dialogs.asked().size(), 1u);

    window.local->allItems = {entry("a.log"), entry("b.txt")};
    window.local->refresh();
    window.activeRemote = false;
    // The pattern typed for the remote pane is used here too. Nothing is selected in the local
    // pane, so the search begins at the top and row 0 can be found.
    ListSearch::findInList(window, true);
    EXPECT_EQ(names(window.local->selectedItems()), std::vector<std::string>{"a.log"});
}

TEST_F(ListCommandTest, FilterAndSortDialogsWriteTheOptions) {
    window.local->allItems = {entry("index.html"), entry("notes.TXT"), entry("a.png"), entry("dir", 0, true)};
    ScriptedDialogs dialogs;
    // Parts are separated by semicolons, the blank after one is ignored and case does not count:
    // "*.HTML" keeps index.html and "*.txt" keeps notes.TXT. The folder stays although no part
    // matches it, and a.png goes.
    dialogs.add({"filter_dlg", "IDOK", {{"FILTER_STR", "*.txt; *.HTML"}}});
    DisplayDialogs::showFilter(window);
    EXPECT_EQ(OptionStore::shared().options.filterStr, "*.txt; *.HTML");
    EXPECT_EQ(names(window.local->shownItems()),
              (std::vector<std::string>{"dir", "index.html", "notes.TXT"}));

    dialogs.add({"filter_dlg", "IDCANCEL", {{"FILTER_STR", "*.png"}}});
    DisplayDialogs::showFilter(window);
    EXPECT_EQ(OptionStore::shared().options.filterStr, "*.txt; *.HTML");
    // This button needs no text: it puts the filter back to "*", which the window title shows in
    // brackets.
    dialogs.add({"filter_dlg", "FILTER_NOR"});
    DisplayDialogs::showFilter(window);
    EXPECT_EQ(OptionStore::shared().options.filterStr, "*");
    EXPECT_NE(window.windowTitle().toStdString().find("(*)"), std::string::npos);

    Options& options = OptionStore::shared().options;
    // 128 stands for reversed and the rest for the key: 130 is 128 + 2, size reversed, and 129 is
    // 128 + 1, date reversed.
    options.sortRemoteFile = 130;
    options.sortLocalFile = 5;
    options.sortLocalDir = 2;
    options.sortRemoteDir = 129;
    // OK is pressed without a change, so what comes back is only what the dialog can show. The
    // remote values survive. The local folder sort 2 has no button of its own in a folder group
    // and returns as name, 0.
    dialogs.add({"sort_dlg", "IDOK"});
    DisplayDialogs::showSort(window);
    EXPECT_EQ(options.sortRemoteFile, 130);
    EXPECT_EQ(options.sortLocalFile, 3) << "an owner sort shows and comes back as extension";
    EXPECT_EQ(options.sortLocalDir, 0);
    EXPECT_EQ(options.sortRemoteDir, 129);
    // The pane has taken the new sort too, not only the options.
    EXPECT_EQ(window.remote->fileSort, 130);
}

TEST_F(ListCommandTest, SortGroupsShowTheirSetting) {
    RCDialogController dialog("sort_dlg");
    RCDialogView& view = *dialog.view();
    DisplayDialogs::setSortGroup(view, "RFILE", 130, false);
    EXPECT_TRUE(view.isChecked("SORT_RFILE_SIZE"));
    EXPECT_TRUE(view.isChecked("SORT_RFILE_REV"));
    // The last argument marks a group for folders. For files 2 means size, but here it falls back
    // to name.
    DisplayDialogs::setSortGroup(view, "LDIR", 2, true);
    EXPECT_TRUE(view.isChecked("SORT_LDIR_NAME"));
    view.setCheck("SORT_LDIR_DATE", true);
    EXPECT_EQ(DisplayDialogs::readSortGroup(view, "LDIR", true), 1);
    EXPECT_EQ(DisplayDialogs::readSortGroup(view, "NONE", false), 0)
        << "missing controls read as name, ascending";
}

TEST(ListingFileLine, FieldsAndBlanks) {
    FileItem docs = entry("docs", std::nullopt, true);
    // The line shows local time, so the zone is fixed for 13:45 to come out as 13:45. tzset()
    // makes the C library read the changed variable.
    setenv("TZ", "UTC", 1);
    tzset();
    docs.date = std::chrono::sys_days(std::chrono::year(2024) / 5 / 1) + std::chrono::hours(13) +
                std::chrono::minutes(45);
    docs.permissions = 0755;
    docs.owner = "www";
    docs.size = 4096;
    EXPECT_EQ(ListingFile::line(docs), "drwxr-xr-x www 4096 2024/05/01 13:45 docs");
    FileItem bare = entry("a b.txt");
    bare.size = 12;
    // An empty owner and a missing date leave their separating blanks behind, hence two spaces on
    // each side of 12. Missing permissions become ten dashes.
    EXPECT_EQ(ListingFile::line(bare), "----------  12  a b.txt");
    bare.size = -1;
    // Lines are joined by a newline with none after the last, and a size of -1 is written as it
    // stands.
    EXPECT_EQ(ListingFile::text({bare, bare}), "----------  -1  a b.txt\n----------  -1  a b.txt");
    unsetenv("TZ");
    tzset();
}

TEST_F(ListCommandTest, ListingFileOpensInTheViewerWithoutAShell) {
    ScriptedSeams seams;
    MainWindowController viewer(seams.seams());
    viewer.local->allItems = {entry("keep.txt"), entry("skip.png"), entry("sub", 0, true)};
    // The ".." row is allowed here so that the test can show it does not reach the listing.
    viewer.local->parentAllowed = [] { return true; };
    OptionStore::shared().options.filterStr = "*.txt";
    // Changing the options does not touch the rows; this call applies the filter, which hides
    // skip.png and keeps the folder.
    viewer.applyDisplayOptions();
    // A shell would split this name at the semicolon and run two commands. It has to arrive whole
    // as the program, with the file as its single argument.
    OptionStore::shared().options.viewerName = {"/opt/viewer; rm -rf ~", "", ""};
    ViewerCommands::showDirInfo(viewer);
    const auto file = AppPaths::privateTempFolder() / ListingFile::fileName;
    ASSERT_EQ(seams.opener->started.size(), 1u);
    EXPECT_EQ(seams.opener->started[0].program, "/opt/viewer; rm -rf ~");
    EXPECT_EQ(seams.opener->started[0].arguments, std::vector<std::string>{file.string()});
    const std::string text = readFile(file);
    // The two items shown, sub and keep.txt, give two lines and so one newline between them.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_NE(text.find(" sub"), std::string::npos);
    EXPECT_NE(text.find(" keep.txt"), std::string::npos);
    EXPECT_EQ(text.find(".."), std::string::npos);
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    // 0600 lets only the owner read and write the listing, whatever the usual mask for new files
    // would allow.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    seams.opener->succeeds = false;
    ViewerCommands::openInViewer(viewer, file, 0);
    EXPECT_NE(taskLog(viewer).find(viewer.rc.string("IDS_MSGJPN182", {"/opt/viewer; rm -rf ~"})),
              std::string::npos);
    // With all three names empty the file goes to the desktop. The count of 1 below also shows
    // that the named viewer's attempts, including the failed one, did not end up there.
    OptionStore::shared().options.viewerName = {"", "", ""};
    ViewerCommands::openInViewer(viewer, file, 0);
    ASSERT_EQ(seams.opener->opened.size(), 1u);
    EXPECT_EQ(seams.opener->opened[0].toLocalFile().toStdString(), file.string());
}

// Without a named viewer a file goes to the desktop's application for it; when the desktop has
// none, viewer 0 shows it as text and the others try the default application anyway.
TEST_F(ListCommandTest, AFileWithoutAnApplicationIsShownAsTextByViewerZero) {
    struct Case {
        int viewer;
        bool hasApplication;
        bool succeeds;
        std::size_t opened, openedAsText;
        const char* logged;
    };
    // The counts are attempts, not successes: the fourth case counts one opening although it
    // fails. In the third a failed text view does not go on to the default application.
    const Case cases[] = {
        {0, true, true, 1, 0, ""},
        {0, false, true, 0, 1, ""},
        {0, false, false, 0, 1, "No application could open /tmp/data.qzx."},
        {0, true, false, 1, 0, "No application could open /tmp/data.qzx."},
        {1, false, true, 1, 0, ""},
    };
    // The test does not create this file; the scripted opener only records the path.
    const std::filesystem::path file = "/tmp/data.qzx";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.viewer) + (c.hasApplication ? " known" : " unknown") +
                     (c.succeeds ? " starts" : " fails"));
        // A new opener and a new window for each case, so that the counts and the log start empty.
        ScriptedSeams seams;
        MainWindowController viewer(seams.seams());
        seams.opener->hasApplications = c.hasApplication;
        seams.opener->succeeds = c.succeeds;
        ViewerCommands::openInViewer(viewer, file, c.viewer);
        EXPECT_EQ(seams.opener->opened.size(), c.opened);
        ASSERT_EQ(seams.opener->openedAsText.size(), c.openedAsText);
        if (c.openedAsText) {
            EXPECT_EQ(seams.opener->openedAsText[0], file);
        }
        // Both sides are true or false: the message is missing exactly when the case expects none.
        EXPECT_EQ(taskLog(viewer).find("No application") == std::string::npos, std::string(c.logged).empty());
        if (*c.logged) {
            EXPECT_NE(taskLog(viewer).find(c.logged), std::string::npos) << taskLog(viewer);
        }
    }
}
