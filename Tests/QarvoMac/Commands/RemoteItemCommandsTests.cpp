// Delete and make folder on the remote pane, run by the window's commands against a scripted session:
// what reaches the session and in which order, where the session is left after a refusal, and what
// the pane and the task log show.
#include "CommandTestSupport.h"
#include "Commands/ItemCommands.h"
#include "FTP/RemoteTreeWalk.h"
#include "ScriptedSession.h"

using namespace qarvo;
using namespace qarvo::test;

namespace {

class RemoteItemTest : public CommandTest {
protected:
    RemoteItemTest() {
        auto made = std::make_unique<ScriptedSession>();
        made->addFile("/a.txt", "a");
        made->addFile("/sub/b.txt", "b");
        made->addFile("/sub/deeper/c.txt", "c");
        made->addFolder("/outside/precious");
        scripted = made.get();
        client = std::make_shared<FTPClient>(HostSetting{}, std::move(made));
    }

    void attach() {
        ASSERT_TRUE(attachSession(window, client, "pw"));
        window.activeRemote = true;
    }

    // The calls that change the host, in the order they came.
    std::vector<std::string> changes() const {
        std::vector<std::string> out;
        for (const std::string& call : scripted->calls())
            if (call.starts_with("delete ") || call.starts_with("rmdir ") || call.starts_with("mkdir "))
                out.push_back(call);
        return out;
    }

    void run(void (*command)(MainWindowController&)) {
        command(window);
        ASSERT_TRUE(waitUntil([&] { return !window.busy; }));
    }

    ScriptedSession* scripted = nullptr;
    std::shared_ptr<FTPClient> client;
};

bool shows(const FileListPane& pane, const std::string& name) {
    const auto names = rowNames(pane);
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

TEST_F(RemoteItemTest, DeleteEmptiesFoldersDepthFirstAndComesBack) {
    attach();
    selectNames(*window.remote, {"sub"});
    ScriptedDialogs dialogs;
    dialogs.add("delete_dlg", "DELETE_ALL");
    run(&ItemCommands::deleteItems);
    EXPECT_EQ(changes(),
              (std::vector<std::string>{"delete b.txt", "delete c.txt", "rmdir deeper", "rmdir sub"}));
    EXPECT_EQ(client->currentDirectory(), "/");
    EXPECT_TRUE(shows(*window.remote, "a.txt"));
    EXPECT_FALSE(shows(*window.remote, "sub"));
}

TEST_F(RemoteItemTest, ARefusalEndsTheDeleteInTheFolderItStartedIn) {
    scripted->failOn("delete c.txt", FTPError("550 c.txt: Permission denied", FTPError::Kind::refused, 550));
    attach();
    selectNames(*window.remote, {"sub"});
    ScriptedDialogs dialogs;
    dialogs.add("delete_dlg", "DELETE_ALL");
    run(&ItemCommands::deleteItems);
    EXPECT_EQ(changes(), (std::vector<std::string>{"delete b.txt", "delete c.txt"}));
    EXPECT_EQ(client->currentDirectory(), "/") << "every folder entered is left again";
    EXPECT_NE(taskLog(window).find("c.txt: Permission denied"), std::string::npos) << taskLog(window);
    EXPECT_TRUE(shows(*window.remote, "sub")) << "the folder that kept a file stays";
}

TEST_F(RemoteItemTest, AFolderThatResolvesOutsideIsDeletedAsTheEntryItIs) {
    scripted->addLink("/sub/elsewhere", "/outside");
    attach();
    selectNames(*window.remote, {"sub"});
    ScriptedDialogs dialogs;
    dialogs.add("delete_dlg", "DELETE_ALL");
    run(&ItemCommands::deleteItems);
    const auto made = changes();
    EXPECT_NE(std::find(made.begin(), made.end(), "delete elsewhere"), made.end());
    for (const std::string& change : made)
        EXPECT_EQ(change.find("precious"), std::string::npos) << "the walk climbed out: " << change;
    EXPECT_NE(taskLog(window).find("Not entering a folder outside the selection: elsewhere -> /outside"),
              std::string::npos)
        << taskLog(window);
}

TEST_F(RemoteItemTest, MakeFolderShowsTheNewFolderOrTheRefusal) {
    attach();
    ScriptedDialogs dialogs;
    dialogs.add({"mkdir_dlg", "IDOK", {{"INP_INPSTR", "新しい フォルダ"}}});
    dialogs.add({"mkdir_dlg", "IDOK", {{"INP_INPSTR", "新しい フォルダ"}}});
    dialogs.add({"mkdir_dlg", "IDOK", {{"INP_INPSTR", ""}}});
    for (int i = 0; i < 3; ++i)
        run(&ItemCommands::makeDirectory);
    EXPECT_EQ(changes(), (std::vector<std::string>{"mkdir 新しい フォルダ", "mkdir 新しい フォルダ"}))
        << "an empty name reaches no session";
    EXPECT_TRUE(shows(*window.remote, "新しい フォルダ"));
    EXPECT_NE(taskLog(window).find("新しい フォルダ: File exists"), std::string::npos) << taskLog(window);
}

TEST_F(RemoteItemTest, AFolderTooDeepToEnterIsReportedAsAFolderAndStays) {
    std::string deep = "/tree";
    for (std::size_t level = 0; level <= RemoteTreeWalk::maximumDepth; ++level)
        deep += "/d";
    scripted->addFile(deep + "/f", "f");
    attach();
    selectNames(*window.remote, {"tree"});
    ScriptedDialogs dialogs;
    dialogs.add("delete_dlg", "DELETE_ALL");
    run(&ItemCommands::deleteItems);
    EXPECT_EQ(client->currentDirectory(), "/");
    EXPECT_NE(taskLog(window).find("Not entering a folder nested too deep: d"), std::string::npos);
    EXPECT_NE(taskLog(window).find("Cannot remove folder: d"), std::string::npos) << taskLog(window);
    EXPECT_EQ(taskLog(window).find("Cannot delete file"), std::string::npos) << taskLog(window);
    EXPECT_TRUE(shows(*window.remote, "tree"));
}
