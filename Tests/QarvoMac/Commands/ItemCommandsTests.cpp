// Delete, rename and make folder on the local pane: the answers of the delete questions, the Trash
// (links go there themselves, never what they point to), renames that never replace an item, and
// folder creation that reports its failure.
#include "CommandTestSupport.h"
#include "Commands/ItemCommands.h"

#include <QStandardPaths>

using namespace qarvo;
using namespace qarvo::test;

namespace {

// Runs the delete, rename and make-folder commands on real files, with scripted answers in place
// of a person at each dialog. A test shows its folder in the local pane, selects rows by name
// where the command needs them, and queues the answers in the order the dialogs will come;
// afterwards it checks the disk, the pane and the task log. Files that are to be selected must be
// written before showLocal(), because selectNames() only finds rows the pane has already read.
std::filesystem::path trashFiles() {
    return std::filesystem::path(
               QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString()) /
           "Trash" / "files";
}

bool inTrash(const std::string& name) {
    // With an error code the iterator of a missing Trash folder is simply at its end, so the
    // answer is false and not an exception. Comparing only the start of the name still finds an
    // item that got something added behind its name in the Trash.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(trashFiles(), ignored))
        if (entry.path().filename().string().starts_with(name)) return true;
    return false;
}

class LocalItemTest : public CommandTest {};

} // namespace

TEST_F(LocalItemTest, DeleteAnswersDecideWhatGoesToTheTrash) {
    struct Case {
        const char* what;
        std::vector<std::string> answers;
        std::vector<std::string> kept;
    };
    const std::vector<std::string> five = {"a1", "a2", "a3", "a4", "a5"};
    // In the first case a1 and a3 are confirmed and a2 is refused; a4 and a5 were not selected. In
    // the second a1 is confirmed before the cancel and still stays, so nothing may be moved until
    // the questions are over. In the third a1 is refused and DELETE_ALL takes a2 to a5 without
    // asking again.
    const std::vector<Case> cases = {
        {"OK, keep, OK", {"IDOK", "DELETE_NO", "IDOK"}, {"a2", "a4", "a5"}},
        {"cancel after a confirmed item", {"IDOK", "IDCANCEL"}, five},
        {"all from the second", {"DELETE_NO", "DELETE_ALL"}, {"a1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& name : five)
            writeFile(folder / name, name);
        showLocal();
        // Three answers need exactly three rows, one question each. The other cases select all
        // five, since their last answer ends the questions early.
        selectNames(*window.local, c.answers.size() == 3 ? std::vector<std::string>{"a1", "a2", "a3"} : five);
        ScriptedDialogs dialogs;
        for (const std::string& answer : c.answers)
            dialogs.add("delete_dlg", answer);
        ItemCommands::deleteItems(window);
        EXPECT_TRUE(dialogs.allUsed());
        EXPECT_EQ(dialogs.titles().front(), window.rc.string("IDS_MSGJPN066"));
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            left.push_back(entry.path().filename().string());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, c.kept);
        // The extra row is "..", which the pane shows above the items that were kept.
        EXPECT_EQ(rowNames(*window.local).size(), c.kept.size() + 1) << "the pane is read again";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
}

TEST_F(LocalItemTest, DeletedLinkGoesToTheTrashAndItsFolderStays) {
    // The target lies beside the test folder, not in it. The folder can then be checked for being
    // empty, but the fixture does not remove the target, so the test does so at its end.
    const auto target = folder.parent_path() / (folder.filename().string() + "-target");
    writeFile(target / "precious.txt", "x");
    std::filesystem::create_directory_symlink(target, folder / "linked folder");
    writeFile(folder / "名前 'q'.txt", "x");
    showLocal();
    selectNames(*window.local, {"linked folder", "名前 'q'.txt"});
    ScriptedDialogs dialogs;
    // One answer is enough for two items: DELETE_ALL on the first question covers the rest.
    dialogs.add("delete_dlg", "DELETE_ALL");
    ItemCommands::deleteItems(window);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    EXPECT_TRUE(std::filesystem::exists(target / "precious.txt"));
    EXPECT_TRUE(inTrash("linked folder"));
    EXPECT_TRUE(inTrash("名前 'q'.txt"));
    std::filesystem::remove_all(target);
}

TEST_F(LocalItemTest, RenamesGoOnAfterAFailureAndNeverReplaceAnItem) {
    // Each file holds its own name as its text, so the content shows later which file ended up
    // under a name.
    for (const char* name : {"one", "two", "three", "taken", "four"})
        writeFile(folder / name, name);
    showLocal();
    selectNames(*window.local, {"one", "two", "three", "four"});
    ScriptedDialogs dialogs;
    dialogs.add({"rename_dlg", "IDOK", {{"RENAME_NEW", "four"}}}); // the same name: no change
    dialogs.add({"rename_dlg", "IDOK", {{"RENAME_NEW", "2 two"}}});
    dialogs.add({"rename_dlg", "IDOK", {{"RENAME_NEW", ""}}}); // empty: left alone
    // The fourth answer meets the row "two". Stopping drops the typed "x" as well, so that file
    // keeps its name.
    dialogs.add({"rename_dlg", "RENAME_STOP", {{"RENAME_NEW", "x"}}});
    // Row order is by name: four, one, three, two.
    ItemCommands::renameItems(window);
    EXPECT_TRUE(dialogs.allUsed());
    EXPECT_EQ(dialogs.shown(0, "RENAME_TEXT"), "four");
    EXPECT_EQ(dialogs.shown(0, "RENAME_NEW"), "four");
    // four -> four is no change; one -> "2 two"; three stays; two is never asked.
    EXPECT_TRUE(std::filesystem::exists(folder / "2 two"));
    EXPECT_EQ(readFile(folder / "2 two"), "one");
    EXPECT_EQ(readFile(folder / "four"), "four");
    EXPECT_TRUE(std::filesystem::exists(folder / "three"));
    EXPECT_TRUE(std::filesystem::exists(folder / "two"));

    selectNames(*window.local, {"three"});
    dialogs.add({"rename_dlg", "IDOK", {{"RENAME_NEW", "taken"}}});
    ItemCommands::renameItems(window);
    EXPECT_EQ(readFile(folder / "taken"), "taken") << "an existing item is never replaced";
    EXPECT_EQ(readFile(folder / "three"), "three");
    EXPECT_NE(taskLog(window).find("Cannot rename: three: File exists"), std::string::npos)
        << taskLog(window);
}

TEST_F(LocalItemTest, MakeFolderReportsAFailureAndEmptyNamesMakeNothing) {
    showLocal();
    ScriptedDialogs dialogs;
    // The four answers are used in order: the first makes the folder, the second fails because it
    // exists, the empty one does nothing, and the last begins with a slash.
    dialogs.add({"mkdir_dlg", "IDOK", {{"INP_INPSTR", "新しい フォルダ"}}});
    dialogs.add({"mkdir_dlg", "IDOK", {{"INP_INPSTR", "新しい フォルダ"}}});
    dialogs.add({"mkdir_dlg", "IDOK", {{"INP_INPSTR", ""}}});
    dialogs.add({"mkdir_dlg", "IDOK", {{"INP_INPSTR", "/absolute"}}});
    for (int i = 0; i < 4; ++i)
        ItemCommands::makeDirectory(window);
    EXPECT_EQ(dialogs.titles().front(), window.rc.string("IDS_MSGJPN070"));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "新しい フォルダ"));
    // Joining paths with the / operator drops the left side when the right side is absolute, so
    // "/absolute" would leave the folder if it were joined as typed.
    EXPECT_TRUE(std::filesystem::is_directory(folder / "absolute")) << "a typed path stays inside the folder";
    EXPECT_FALSE(std::filesystem::exists("/absolute"));
    EXPECT_NE(taskLog(window).find("Cannot create folder: 新しい フォルダ: File exists"), std::string::npos);
    EXPECT_EQ(rowNames(*window.local), (std::vector<std::string>{"..", "absolute", "新しい フォルダ"}));
}
