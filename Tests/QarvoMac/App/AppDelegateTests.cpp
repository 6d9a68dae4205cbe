// The application's launch road, its command routing and rules, and its quit decision, on a real
// main window with the subsystems' operations recorded.
#include "App/AppDelegate.h"
#include "App/PaneDragController.h"
#include "Dialogs/ModalRun.h"
#include "Dialogs/RCDialogController.h"
#include "FTPTestSession.h"
#include "LoopbackListener.h"
#include "Platform/AppPaths.h"
#include "QarvoMac/ScriptedSeams.h"
#include "QarvoMac/WindowTestSupport.h"
#include "Settings/AppLanguage.h"
#include "Settings/HostStore.h"
#include "Settings/OptionStore.h"
#include "Shell/DesktopOpener.h"
#include "Shell/FileListPane.h"
#include "Shell/FileTableView.h"
#include "Shell/MainWindowController.h"
#include "Shell/ModalState.h"
#include "Shell/ToolStrip.h"
#include "Shell/WebLinks.h"
#include "TempHome.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace qarvo {
namespace {

// Every operation of the subsystems, recorded by name with its operands.
struct RecordedHandlers {
    // One entry for each recorded call, in the order of the calls.
    std::vector<std::string> calls;

    // Joins the names with commas and marks a folder by a trailing slash, so the folder pub and
    // the file r.txt give "pub/,r.txt". The slash is how an expectation tells a folder download
    // from the same item taken as a file.
    static std::string names(const CommandHandlers::Items& items) {
        std::string text;
        for (const FileItem& item : items)
            text += (text.empty() ? "" : ",") + item.name + (item.isDirectory ? "/" : "");
        return text;
    }

    // Puts a recorder in place of every operation, or (`overInstalled`) only of those the program
    // itself installed, so that a command reaching an operation nobody installed records nothing.
    void install(CommandHandlers& h, bool overInstalled = false) {
        // Takes the operation by reference because it assigns into the handlers, and is generic
        // because the operations differ in their signatures.
        const auto put = [overInstalled](auto& operation, auto recorder) {
            if (!overInstalled || operation) operation = recorder;
        };
        // Keeps the bare pointer to the name, which is fine for string literals; a name built at
        // run time would have to outlive the handlers.
        const auto plain = [this](const char* name) { return [this, name] { calls.push_back(name); }; };
        // Answers with a host instead of a cancel, so that the command goes on to its second step:
        // MENU_CONNECT then records "hostList; connect chosen".
        put(h.runHostList, [this](bool settingsMode) -> std::optional<HostSetting> {
            calls.push_back(settingsMode ? "hostList settings" : "hostList");
            HostSetting host;
            host.hostName = "chosen";
            return host;
        });
        // The completion is dropped without being called, so a connect that ends here reports
        // neither success nor failure to the window.
        put(h.connect, [this](const HostSetting& host, const std::optional<std::string>&,
                              CommandHandlers::Completion) { calls.push_back("connect " + host.hostName); });
        // The folder is optional and is written out just when one is given, as when a drop names
        // the receiving folder.
        put(h.download,
            [this](const CommandHandlers::Items& items, bool askName, const CommandHandlers::Folder& folder) {
                calls.push_back("download " + names(items) + (askName ? " ask" : "") +
                                (folder ? " into " + folder->string() : ""));
            });
        put(h.upload,
            [this](const CommandHandlers::Items& items, bool askName, const CommandHandlers::Folder&) {
                calls.push_back("upload " + names(items) + (askName ? " ask" : ""));
            });
        put(h.moveToParent, [this](const std::string& folder) { calls.push_back("move to " + folder); });
        put(h.addBookmark, [this](bool local, bool remote) {
            calls.push_back(std::string("bookmark") + (local ? " local" : "") + (remote ? " remote" : ""));
        });
        put(h.findInList, [this](bool next) { calls.push_back(next ? "find next" : "find"); });
        // Records the file name without its folder, since the folder is a temporary one and its
        // path changes from run to run.
        put(h.openInViewer, [this](const std::filesystem::path& file, int viewer) {
            calls.push_back("viewer " + std::to_string(viewer) + " " + file.filename().string());
        });
        put(h.mirrorUpload,
            [this](bool ask) { calls.push_back(ask ? "mirror upload ask" : "mirror upload"); });
        put(h.mirrorDownload,
            [this](bool ask) { calls.push_back(ask ? "mirror download ask" : "mirror download"); });
        // The operations without operands, each as the text to record and a pointer to the member.
        // The loop after the table puts one recorder into each, so a new operation of this kind
        // needs a row here before its calls can show up in a test.
        const std::pair<const char*, std::function<void()> CommandHandlers::*> others[] = {
            {"quickConnect", &CommandHandlers::quickConnect},
            {"disconnect", &CommandHandlers::disconnect},
            {"deleteItems", &CommandHandlers::deleteItems},
            {"renameItems", &CommandHandlers::renameItems},
            {"makeDirectory", &CommandHandlers::makeDirectory},
            {"changePermissions", &CommandHandlers::changePermissions},
            {"sendCustomCommand", &CommandHandlers::sendCustomCommand},
            {"editBookmarks", &CommandHandlers::editBookmarks},
            {"showFilter", &CommandHandlers::showFilter},
            {"showSort", &CommandHandlers::showSort},
            {"selectByPattern", &CommandHandlers::selectByPattern},
            {"showDirInfo", &CommandHandlers::showDirInfo},
            {"copyURLs", &CommandHandlers::copyURLs},
            {"showTotalSize", &CommandHandlers::showTotalSize},
            {"downloadByName", &CommandHandlers::downloadByName},
            {"abortTransfers", &CommandHandlers::abortTransfers},
            {"showOptions", &CommandHandlers::showOptions},
            {"showOTPCalculator", &CommandHandlers::showOTPCalculator},
            {"saveSettingsFile", &CommandHandlers::saveSettingsFile},
            {"loadSettingsFile", &CommandHandlers::loadSettingsFile},
            {"importWSFTPFile", &CommandHandlers::importWSFTPFile},
            {"exportFileZillaFile", &CommandHandlers::exportFileZillaFile},
            {"exportWinSCPFile", &CommandHandlers::exportWinSCPFile},
            {"changeMasterPassword", &CommandHandlers::changeMasterPassword},
            {"clearAllSettings", &CommandHandlers::clearAllSettings},
            {"configureFirewall", &CommandHandlers::configureFirewall},
        };
        for (const auto& [name, member] : others)
            put(h.*member, plain(name));
    }
    // Joins the calls with "; " and empties the list, so that each check sees what happened since
    // the one before. An empty string means that no recorded operation was reached.
    std::string takeAll() {
        std::string text;
        for (const std::string& call : calls)
            text += (text.empty() ? "" : "; ") + call;
        calls.clear();
        return text;
    }
};

// Turns names into row numbers, which is what selectRows() takes. A name that matches no row is
// passed over without an error, so a misspelt one shows up just as a smaller selection.
void selectNamed(FileListPane& pane, const std::set<std::string>& names) {
    std::vector<int> rows;
    for (std::size_t row = 0; row < pane.items.size(); ++row)
        if (names.contains(pane.items[row].name)) rows.push_back(static_cast<int>(row));
    pane.selectRows(rows);
}

// Gives each test its own temporary home, scripted seams and dialogs that answer themselves. A
// test launches first and uses main() afterwards, as that reads the delegate. The delegate is
// declared last and so destroyed first, while the recorder that its handlers call is still there.
class AppDelegateTest : public ::testing::Test {
protected:
    // Optional so that the scope can begin in SetUp and end in TearDown. The callback writes to
    // members declared after this one, which are destroyed earlier, so the scope must not last
    // until the fixture's own destruction.
    std::optional<RCDialogController::AutoAnswerScope> dialogAnswers;
    void SetUp() override {
        ::setenv("QARVO_INI", (home.path() / "qarvo.ini").c_str(), 1);
        ::setenv("QARVO_NO_HOSTLIST", "", 1);
        // The stores are shared by the whole process, so what an earlier test left in them is
        // cleared before the application starts.
        OptionStore::shared().options = Options{};
        HostStore::shared().nodes.clear();
        // Notes the name of each dialog and answers it at once. The answer is read when the dialog
        // comes up, so a test can change dialogAnswer between two steps.
        dialogAnswers.emplace([this](const std::string& name, RCDialogController&) {
            dialogs.push_back(name);
            return std::optional<std::string>(dialogAnswer);
        });
    }
    void TearDown() override {
        dialogAnswers.reset();
        ::unsetenv("QARVO_INI");
        ::unsetenv("QARVO_NO_HOSTLIST");
    }

    // Launches first and puts the recorders in afterwards. The other way round the launch would
    // put its own operations over them, and overInstalled would have no installed operations to
    // look at. What the launch itself calls is therefore not recorded.
    AppDelegate& launch(const std::vector<std::string>& arguments = {}, bool overInstalled = false) {
        delegate = std::make_unique<AppDelegate>(seams.seams(), arguments);
        delegate->applicationDidFinishLaunching();
        // In place of what the subsystems installed at launch.
        recorded.install(delegate->handlers(), overInstalled);
        return *delegate;
    }
    // The program as it runs, with its own operations; `opener` stands in for the recording one.
    AppDelegate& launchAsItRuns(std::shared_ptr<Opener> opener) {
        // Works on a copy of the seams so that the opener alone is exchanged, while the others
        // stay the scripted ones.
        AppSeams own = seams.seams();
        own.opener = std::move(opener);
        delegate = std::make_unique<AppDelegate>(own, std::vector<std::string>{});
        delegate->applicationDidFinishLaunching();
        return *delegate;
    }
    // Needs a launched delegate that has a window; both pointers are followed without a check.
    MainWindowController& main() { return *delegate->main(); }
    // A double click on the local row of that name, as the system delivers it: a click, then the
    // second press. Shift keeps the selection of `selected` while the click lands on this row.
    void doubleClickLocal(const std::string& name, const std::set<std::string>& selected = {}) {
        FileTableView& table = *main().local->table;
        int row = 0;
        // An unknown name runs into at(), which throws at the end of the list, so the search
        // cannot go on past the last row.
        while (main().local->items.at(static_cast<std::size_t>(row)).name != name)
            ++row;
        selectNamed(*main().local, selected);
        const QRect cell = table.visualRect(table.model()->index(row, 0));
        QTest::mouseClick(table.viewport(), Qt::LeftButton, Qt::ShiftModifier, cell.center());
        QTest::mouseDClick(table.viewport(), Qt::LeftButton, Qt::ShiftModifier, cell.center());
    }
    std::string taskLog() { return main().taskView->toPlainText().toStdString(); }
    void dispatch(const std::string& id) { main().dispatchMenuCommand(id); }

    test::TempHome home;
    test::UIThreadHop hop;
    test::ScriptedSeams seams;
    RecordedHandlers recorded;
    std::vector<std::string> dialogs;
    std::string dialogAnswer = "IDOK";
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(AppDelegateTest, ABadCommandLineWritesOneLineAndStartsNothing) {
    launch({"-s", "home", "ftp://example.org/"});
    EXPECT_TRUE(main().isVisible());
    // The launch may already have written to the log, so its text is set aside and just what
    // follows it is compared.
    const std::string before = taskLog();
    // The complaint comes from work that waits on the scripted clock. Advancing by zero runs what
    // is due now without any real waiting.
    seams.clock->advance(std::chrono::milliseconds(0));
    EXPECT_EQ(taskLog().substr(before.size()), "Give either a host setting name or a URL, not both.\n");
    EXPECT_TRUE(recorded.calls.empty());
    EXPECT_TRUE(main().isVisible());
}

// Every id that a control of the running window can send (menu bar, pane menus, tool strips, the
// buttons beside the path boxes) reaches, with its operands, an operation the program installed.
TEST_F(AppDelegateTest, EveryCommandAControlCanSendReachesAnInstalledOperation) {
    launch({}, true);
    test::TempDir folder;
    // Two files of which the loop selects just a.txt, so that "upload a.txt" can be told from the
    // upload of everything, "upload a.txt,b".
    test::writeFile(folder / "a.txt", "a");
    test::writeFile(folder / "b", "b");
    main().setLocalDirectory(folder.path());
    // The rows are put straight into the pane, as there is no session to list a folder. Having
    // both a folder and a file shows what MENU_DOWNLOAD_AS_FILE changes: "pub/" is passed on as
    // "pub".
    main().remote->allItems = {{.name = "pub", .isDirectory = true}, {.name = "r.txt", .size = 3}};
    main().remote->refresh();
    // Ids that end in a subsystem, each with the exact text that takeAll() must give. An id
    // collected from the controls has to be in this map or in the next one; a new command in
    // neither stops the test with "no expectation for".
    const std::map<std::string, std::string> expected = {
        {"MENU_CONNECT", "hostList; connect chosen"},
        {"MENU_SET_CONNECT", "hostList settings; connect chosen"},
        {"MENU_QUICK", "quickConnect"},
        {"MENU_DISCONNECT", "disconnect"},
        {"MENU_DOWNLOAD", "download pub/,r.txt"},
        {"MENU_DOWNLOAD_AS", "download pub/,r.txt ask"},
        {"MENU_DOWNLOAD_AS_FILE", "download pub,r.txt"},
        {"MENU_DOWNLOAD_ALL", "download pub/,r.txt"},
        {"MENU_DOWNLOAD_NAME", "downloadByName"},
        {"MENU_UPLOAD", "upload a.txt"},
        {"MENU_UPLOAD_AS", "upload a.txt ask"},
        {"MENU_UPLOAD_ALL", "upload a.txt,b"},
        {"MENU_MIRROR_UPLOAD", "mirror upload ask"},
        {"MENU_MIRROR_DOWNLOAD", "mirror download ask"},
        {"MENU_DELETE", "deleteItems"},
        {"MENU_RENAME", "renameItems"},
        {"MENU_MKDIR", "makeDirectory"},
        {"MENU_CHMOD", "changePermissions"},
        {"MENU_REMOTE_MOVE_UPDIR", "move to .."},
        {"MENU_SOMECMD", "sendCustomCommand"},
        {"MENU_URL_COPY", "copyURLs"},
        {"MENU_FILESIZE", "showTotalSize"},
        {"MENU_DIRINFO", "showDirInfo"},
        {"MENU_BMARK_ADD", "bookmark remote"},
        {"MENU_BMARK_ADD_LOCAL", "bookmark local"},
        {"MENU_BMARK_ADD_BOTH", "bookmark local remote"},
        {"MENU_BMARK_EDIT", "editBookmarks"},
        {"MENU_FILTER", "showFilter"},
        {"MENU_SORT", "showSort"},
        {"MENU_SELECT", "selectByPattern"},
        {"MENU_FIND", "find"},
        {"MENU_FINDNEXT", "find next"},
        {"MENU_TASKINFO", "viewer 0 _qarvo.tsk"},
        {"MENU_OTPCALC", "showOTPCalculator"},
        {"MENU_FW_FTP_FILTER", "configureFirewall"},
        {"MENU_OPTION", "showOptions"},
        {"MENU_REGSAVE", "saveSettingsFile"},
        {"MENU_REGLOAD", "loadSettingsFile"},
        {"MENU_IMPORT_WS", "importWSFTPFile"},
        {"MENU_EXPORT_FILEZILLA_XML", "exportFileZillaFile"},
        {"MENU_EXPORT_WINSCP_INI", "exportWinSCPFile"},
        {"MENU_CHANGEPASSWD", "changeMasterPassword"},
        {"MENU_REGINIT", "clearAllSettings"},
        {"MENU_ABORT", "abortTransfers"},
        {"MENU_OPEN", "viewer 0 a.txt"},
    };
    // The window's own commands, each with what it changes.
    const std::map<std::string, std::function<bool()>> ownEffects = {
        {"MENU_SYNC", [&] { return main().syncMove; }},
        {"MENU_DOTFILE", [&] { return !OptionStore::shared().options.dotFile; }},
        {"MENU_LIST", [&] { return !OptionStore::shared().options.listReport; }},
        {"MENU_REPORT", [&] { return OptionStore::shared().options.listReport; }},
        {"MENU_TEXT", [&] { return OptionStore::shared().options.transMode == "A"; }},
        {"MENU_BINARY", [&] { return OptionStore::shared().options.transMode == "I"; }},
        {"MENU_AUTO", [&] { return OptionStore::shared().options.transMode == "X"; }},
        {"MENU_KNJ_SJIS", [&] { return main().hostKanjiCode == KanjiCode::sjis; }},
        {"MENU_KNJ_EUC", [&] { return main().hostKanjiCode == KanjiCode::euc; }},
        {"MENU_KNJ_JIS", [&] { return main().hostKanjiCode == KanjiCode::jis; }},
        {"MENU_KNJ_UTF8N", [&] { return main().hostKanjiCode == KanjiCode::utf8n; }},
        {"MENU_KNJ_UTF8BOM", [&] { return main().hostKanjiCode == KanjiCode::utf8bom; }},
        {"MENU_KNJ_NONE", [&] { return main().hostKanjiCode == KanjiCode::noConversion; }},
        {"MENU_L_KNJ_SJIS", [&] { return OptionStore::shared().options.localKanjiCode == 0; }},
        {"MENU_L_KNJ_EUC", [&] { return OptionStore::shared().options.localKanjiCode == 2; }},
        {"MENU_L_KNJ_JIS", [&] { return OptionStore::shared().options.localKanjiCode == 1; }},
        {"MENU_L_KNJ_UTF8N", [&] { return OptionStore::shared().options.localKanjiCode == 5; }},
        {"MENU_L_KNJ_UTF8BOM", [&] { return OptionStore::shared().options.localKanjiCode == 6; }},
        {"MENU_KANACNV", [&] { return !main().kanaCnv; }},
        {"MENU_HELP",
         [&] {
             // The check for an empty list comes first, because back() on an empty vector is
             // undefined.
             return !seams.opener->opened.empty() &&
                    seams.opener->opened.back() == WebLinks::documentationURL();
         }},
        {"MENU_HELP_TROUBLE",
         [&] {
             return !seams.opener->opened.empty() && seams.opener->opened.back() == WebLinks::homePageURL();
         }},
        {"MENU_ABOUT", [&] { return !dialogs.empty() && dialogs.back() == "about_dlg"; }},
        {"MENU_SELECT_ALL", [&] { return true; }},
        // Without a connected NonStop host it does nothing.
        {"MENU_SWITCH_OSS", [&] { return true; }},
        {"MENU_REFRESH", [&] { return true; }},
        {"REFRESH_LOCAL", [&] { return true; }},
        {"REFRESH_REMOTE", [&] { return true; }},
        {"MENU_LOCAL_CHDIR",
         [&] {
             return !seams.files->asked.empty() &&
                    seams.files->asked.back().kind == test::ScriptedFileChooser::Kind::folder;
         }},
        {"MENU_REMOTE_CHDIR", [&] { return !dialogs.empty() && dialogs.back() == "chdir_dlg"; }},
        // Without a session the remote side stays as it is.
        {"MENU_REMOTE_UPDIR", [&] { return true; }},
        {"MENU_LOCAL_UPDIR", [&] { return main().localDir == folder.path().parent_path(); }},
        {"MENU_EXIT", [&] { return !main().isVisible(); }},
    };
    // A set, so an id that several controls send is dispatched once, and the order does not depend
    // on where the controls sit.
    std::set<std::string> controlIds;
    // A std::function because the lambda has to call itself for submenus, which it enters to any
    // depth.
    const std::function<void(const QList<QAction*>&)> collect = [&](const QList<QAction*>& actions) {
        for (QAction* action : actions) {
            if (action->menu()) collect(action->menu()->actions());
            // An action with empty data sends no command id and is passed over.
            if (!action->data().toString().isEmpty())
                controlIds.insert(action->data().toString().toStdString());
        }
    };
    collect(main().menuBar()->actions());
    for (const char* pane : {"local", "remote"})
        if (QMenu* menu = delegate->contextMenu(pane)) collect(menu->actions());
    for (const ToolStrip* strip : {main().toolbar, main().localBar, main().remoteBar})
        for (const auto& [id, button] : strip->buttons)
            controlIds.insert(id);
    // Guards the loop below against passing for want of work: if the walk through menus and strips
    // found too little, these samples would not be in the set.
    for (const char* id :
         {"MENU_CONNECT", "MENU_DOWNLOAD", "MENU_ABORT", "MENU_LOCAL_CHDIR", "MENU_REMOTE_CHDIR"})
        EXPECT_TRUE(controlIds.contains(id)) << id;
    // The folder moves and the exit go last: they leave the folder and close the window.
    std::vector<std::string> order(controlIds.begin(), controlIds.end());
    // Erasing an id that is not there does nothing and push_back adds it in either case, so these
    // ids are dispatched even when no control was found for them.
    for (const char* id : {"MENU_LOCAL_UPDIR", "MENU_REMOTE_UPDIR"}) {
        std::erase(order, id);
        order.push_back(id);
    }
    std::erase(order, "MENU_EXIT");
    order.push_back("MENU_EXIT");
    for (const std::string& id : order) {
        SCOPED_TRACE(id);
        // Stops the whole test at an id without a handler, as an id that does nothing could still
        // satisfy the looser checks below.
        ASSERT_TRUE(delegate->dispatcher().hasHandler(id));
        // View commands refresh the panes, which clears their selections.
        selectNamed(*main().remote, {"pub", "r.txt"});
        selectNamed(*main().local, {"a.txt"});
        dispatch(id);
        // Taken straight after the dispatch, so a call cannot be counted against the next id.
        const std::string calls = recorded.takeAll();
        if (const auto found = expected.find(id); found != expected.end()) {
            EXPECT_EQ(calls, found->second);
        } else {
            ASSERT_TRUE(ownEffects.contains(id)) << "no expectation for " << id;
            EXPECT_TRUE(calls.empty()) << calls;
            // The effect is read after the command has run. Where the entry just returns true,
            // what is checked is that the id has a handler and reaches no recorded operation.
            EXPECT_TRUE(ownEffects.at(id)());
        }
    }
}

TEST_F(AppDelegateTest, TheFolderButtonsBesideThePathBoxesChooseAFolder) {
    launch();
    test::TempDir folder;
    // The single folder with which the scripted chooser answers, in place of a folder dialog.
    seams.files->answers = {folder.path()};
    QTest::mouseClick(main().localBar->button("MENU_LOCAL_CHDIR"), Qt::LeftButton);
    EXPECT_EQ(main().localDir, folder.path());
    ASSERT_EQ(seams.files->asked.size(), 1u);
    EXPECT_EQ(seams.files->asked[0].kind, test::ScriptedFileChooser::Kind::folder);

    // The remote button is enabled on a connected session; a session object that never connected
    // stands for one here.
    main().client = std::make_shared<FTPClient>(HostSetting());
    main().sessionState = {true, false, "/pub"};
    // Has to follow the change of the session state, since the button takes its enabled state from
    // here and a click on a disabled button does nothing.
    main().updateControls();
    // Cancelled, so that no folder change is attempted on a session without a connection.
    dialogAnswer = "IDCANCEL";
    QTest::mouseClick(main().remoteBar->button("MENU_REMOTE_CHDIR"), Qt::LeftButton);
    EXPECT_EQ(dialogs, std::vector<std::string>{"chdir_dlg"});
    main().client.reset();
}

// A double click on a row of the real table acts on that row: viewer 0 of the options when
// double-click-open is on, else the upload of that one file, whatever else is selected.
TEST_F(AppDelegateTest, ADoubleClickOnALocalFileViewsOrUploadsThatFileAlone) {
    launch();
    main().show();
    test::TempDir folder;
    test::writeFile(folder / "a.txt", "a");
    test::writeFile(folder / "b.txt", "b");
    main().setLocalDirectory(folder.path());
    for (const bool open : {true, false}) {
        SCOPED_TRACE(open);
        OptionStore::shared().options.dclickOpen = open;
        // Both rows are selected, so an action on the selection instead of the clicked row would
        // record "upload a.txt,b.txt".
        doubleClickLocal("b.txt", {"a.txt", "b.txt"});
        EXPECT_EQ(recorded.takeAll(), open ? "viewer 0 b.txt" : "upload b.txt");
    }
    EXPECT_TRUE(seams.opener->opened.empty()) << "nothing went past the viewer setting";
}

// One application of the test's own, the desktop's default for `type`, that writes what it was
// given (its `field`: %f a path, %u an address) into `record`. The system's own defaults are left
// out; its data stays unless `withoutSystemData`.
void installDefaultApplication(const test::TempHome& home, const std::string& type, const std::string& field,
                               const std::filesystem::path& record, bool withoutSystemData) {
    const auto program = home.path() / "application.sh";
    // Writes to a .part name and renames it when done. The test waits for the record to exist, and
    // without the rename it could find the file there but still empty.
    test::writeFile(program, "#!/bin/sh\nprintf '%s' \"$*\" > '" + record.string() + ".part'\nmv '" +
                                 record.string() + ".part' '" + record.string() + "'\n");
    // The desktop entry runs the script directly, which takes the execute bit.
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    // The file name is the entry's id, and mimeapps.list below refers to it by that name, so the
    // two have to be changed together.
    test::writeFile(home.dataHome() / "applications" / "qarvo-test-application.desktop",
                    "[Desktop Entry]\nType=Application\nName=Application\nExec=" + program.string() + " " +
                        field + "\nMimeType=" + type + ";\n");
    test::writeFile(home.configHome() / "mimeapps.list",
                    "[Default Applications]\n" + type + "=qarvo-test-application.desktop\n");
    // Points at a folder that this function does not create, so nothing of the system is found
    // there. The variables hold for the whole process, and the calling test has to unset them.
    if (withoutSystemData) ::setenv("XDG_DATA_DIRS", (home.path() / "no-system-data").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (home.path() / "no-system-config").c_str(), 1);
}

// A file the desktop has no application for opens in the desktop's text editor.
TEST_F(AppDelegateTest, ADoubleClickOnAFileNothingOpensShowsItInTheTextEditor) {
    const auto record = home.path() / "editor-opened";
    installDefaultApplication(home, "text/plain", "%f", record, true);
    launchAsItRuns(std::make_shared<DesktopOpener>());
    main().show();
    test::TempDir folder;
    // The explicit length keeps the NUL byte at the front; taken as a plain C string the contents
    // would be empty. Bytes that are no text, under an ending of the test's own, leave the desktop
    // without an application to match.
    test::writeFile(folder / "data.qzx", std::string("\x00\x01\x02\xff", 4));
    main().setLocalDirectory(folder.path());
    OptionStore::shared().options.dclickOpen = true;
    doubleClickLocal("data.qzx");
    // The application is a separate process, so its record turns up some time after the click. The
    // wait keeps the event loop running and gives up after ten seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(record); }, 10'000));
    EXPECT_EQ(test::readFile(record), (folder / "data.qzx").string());
    EXPECT_EQ(taskLog().find("Cannot start"), std::string::npos) << taskLog();
    ::unsetenv("XDG_DATA_DIRS");
    ::unsetenv("XDG_CONFIG_DIRS");
}

// Help > Troubleshooting opens the manual at its section: the browser the desktop names for web
// pages gets the manual's whole address, its "#trouble" included.
TEST_F(AppDelegateTest, TroubleshootingOpensTheManualAtItsSectionInTheBrowser) {
    const auto record = home.path() / "browser-opened";
    // The system's data stays: it tells a web page by its contents.
    installDefaultApplication(home, "text/html", "%u", record, false);
    ASSERT_TRUE(std::filesystem::exists(WebLinks::homePageURL().toLocalFile().toStdString()))
        << "the build puts the manual beside bin/";
    launchAsItRuns(std::make_shared<DesktopOpener>());
    dispatch("MENU_HELP_TROUBLE");
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(record); }, 10'000));
    // Compared with the fully encoded address, because a local path made from it, as in the check
    // above, has lost the part after the "#".
    EXPECT_EQ(test::readFile(record), WebLinks::homePageURL().toString(QUrl::FullyEncoded).toStdString());
    EXPECT_TRUE(test::readFile(record).ends_with("/docs/manual/manual-en.html#trouble"))
        << test::readFile(record);
    ::unsetenv("XDG_CONFIG_DIRS");
}

TEST_F(AppDelegateTest, ADirectoryListingThatCannotBeWrittenOpensNoViewer) {
    // Keeps the program's own operations, since the writing of the listing is what is under test,
    // and takes the recording opener so that no real viewer starts.
    launchAsItRuns(seams.opener);
    main().show();
    const auto listing = AppPaths::privateTempFolder() / "_qarvo.lst";
    // A folder with something in it stands under the listing's name, so the file cannot be written
    // there.
    std::filesystem::create_directory(listing);
    test::writeFile(listing / "keep", "x");
    // Finds the action together with the top menu that holds it, as the click below needs the
    // position of the item in that menu.
    QAction* item = nullptr;
    QMenu* menu = nullptr;
    for (QAction* top : main().menuBar()->actions())
        if (top->menu())
            for (QAction* action : top->menu()->actions())
                if (action->data().toString() == "MENU_DIRINFO") {
                    item = action;
                    menu = top->menu();
                }
    ASSERT_TRUE(item);
    // The item is clicked in the open menu instead of being dispatched by its id, so the way from
    // the menu to the command is covered too. The menu has to be on the screen before the click,
    // hence the wait.
    menu->popup(main().geometry().center());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    // The opener can be reached in three ways, by opening, opening as text or starting a program,
    // and a failed write must lead to none of them.
    EXPECT_TRUE(seams.opener->opened.empty());
    EXPECT_TRUE(seams.opener->openedAsText.empty());
    EXPECT_TRUE(seams.opener->started.empty());
    // The failure has to be told to the user, with the name of the file, in the task log.
    EXPECT_NE(taskLog().find("_qarvo.lst"), std::string::npos) << taskLog();

    // Written, it opens.
    std::filesystem::remove_all(listing);
    menu->popup(main().geometry().center());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    ASSERT_EQ(seams.opener->opened.size(), 1u);
    EXPECT_EQ(seams.opener->opened[0].toLocalFile().toStdString(), listing.string());
}

TEST_F(AppDelegateTest, WhileBusyOnlyTheAbortPasses) {
    launch();
    main().busy = true;
    // Each command that must be held back would leave a trace of its own: quickConnect among the
    // calls, syncMove set, the about dialog in the list, or the window closed. The checks below
    // look for each of them.
    for (const char* id : {"MENU_QUICK", "MENU_SYNC", "MENU_ABOUT", "MENU_EXIT", "MENU_ABORT"})
        dispatch(id);
    EXPECT_EQ(recorded.takeAll(), "abortTransfers");
    EXPECT_TRUE(main().abortRequested);
    EXPECT_FALSE(main().syncMove);
    EXPECT_TRUE(main().isVisible());
    EXPECT_TRUE(dialogs.empty());
}

TEST_F(AppDelegateTest, SelectAllTogglesAndOpenTakesTheFirstSelectedOnly) {
    launch();
    test::TempDir folder;
    for (const char* name : {"one", "two", "three"})
        std::filesystem::create_directories(folder / name);
    main().setLocalDirectory(folder.path());
    // Makes the local pane the active one, the pane on which both commands are expected to act.
    main().activeRemote = false;
    FileListPane& local = *main().local;
    const auto selectedCount = [&] { return local.table->selectionModel()->selectedRows().size(); };
    // Starts from a partial selection: the first Select All has to complete it rather than clear
    // it, and the second one clears it.
    local.selectRows({0});
    dispatch("MENU_SELECT_ALL");
    EXPECT_EQ(selectedCount(), static_cast<qsizetype>(local.items.size()));
    dispatch("MENU_SELECT_ALL");
    EXPECT_EQ(selectedCount(), 0);

    std::vector<int> folders;
    // Leaves out the ".." row, since opening that would go up instead of into one of the three
    // folders.
    for (std::size_t row = 0; row < local.items.size(); ++row)
        if (local.items[row].name != "..") folders.push_back(static_cast<int>(row));
    local.selectRows(folders);
    // Read from the pane rather than written as a fixed name, because the order of the rows is the
    // pane's own.
    const std::string first = local.selectedItems().front().name;
    dispatch("MENU_OPEN");
    // One level below the start and in the first folder: had Open gone through the whole
    // selection, the pane would not have ended up here.
    EXPECT_EQ(main().localDir, folder.path() / first);
}

TEST_F(AppDelegateTest, TheTaskLogOpensInTheViewerFromThePrivateFolder) {
    launch();
    main().appendTaskLog("a line for the viewer");
    dispatch("MENU_TASKINFO");
    EXPECT_EQ(recorded.takeAll(), "viewer 0 _qarvo.tsk");
    const std::string copy = test::readFile(AppPaths::privateTempFolder() / "_qarvo.tsk");
    EXPECT_NE(copy.find("a line for the viewer"), std::string::npos);
    // When the copy cannot be written the viewer is not started on a stale file.
    std::filesystem::remove(AppPaths::privateTempFolder() / "_qarvo.tsk");
    // A folder now takes the name of the copy, and the file put into it keeps it from being simply
    // replaced.
    std::filesystem::create_directory(AppPaths::privateTempFolder() / "_qarvo.tsk");
    test::writeFile(AppPaths::privateTempFolder() / "_qarvo.tsk" / "keep", "x");
    dispatch("MENU_TASKINFO");
    EXPECT_EQ(recorded.takeAll(), "");
}

TEST_F(AppDelegateTest, QuittingAsksOnlyWithPendingTransfers) {
    launch();
    // Nothing is running, so the answer is yes without a question. The empty dialog list below
    // covers this call and the busy one together.
    EXPECT_TRUE(delegate->applicationShouldTerminate());
    main().busy = true;
    EXPECT_TRUE(delegate->applicationShouldTerminate());
    EXPECT_TRUE(dialogs.empty());
    main().busy = false; // workers with their own connections leave the window usable
    main().pendingTransfers = 2;
    dialogAnswer = "IDCANCEL";
    // Two transfers are pending, so the question comes up, and a cancel keeps the window open.
    EXPECT_FALSE(delegate->requestQuit());
    EXPECT_EQ(dialogs, std::vector<std::string>{"exit_dlg"});
    EXPECT_TRUE(main().isVisible());
    dialogAnswer = "IDOK";
    // Goes further than applicationShouldTerminate(), which just gives the decision: after a yes
    // the window is closed as well.
    EXPECT_TRUE(delegate->requestQuit());
    EXPECT_FALSE(main().isVisible());
}

TEST_F(AppDelegateTest, ModalDialogsLetOnlyHelpAndAboutThroughAndTheHostListDefersItsPair) {
    launch();
    QDialog other(&main());
    // A zero timer fires once exec() runs its event loop, so the commands arrive while the dialog
    // is modal. The reject() ends that loop; without it exec() would not return.
    QTimer::singleShot(0, [&] {
        delegate->menuCommand("MENU_QUICK");
        delegate->menuCommand("MENU_HELP");
        other.reject();
    });
    ModalRun::exec(other);
    EXPECT_EQ(recorded.takeAll(), "");
    // MENU_HELP came through and opened one address, while MENU_QUICK left no call behind.
    EXPECT_EQ(seams.opener->opened.size(), 1u);

    QDialog hostList(&main());
    ModalState::setHostListWindow(&hostList);
    // Nothing here closes the dialog. MENU_OPTION itself has to end the host list, which is why
    // exec() returns Rejected, while MENU_QUICK is dropped.
    QTimer::singleShot(0, [&] {
        delegate->menuCommand("MENU_QUICK");
        delegate->menuCommand("MENU_OPTION");
    });
    EXPECT_EQ(ModalRun::exec(hostList), QDialog::Rejected);
    // The registered dialog is a local of this test, so the pointer is cleared before it goes out
    // of scope.
    ModalState::setHostListWindow(nullptr);
    // The options are not shown from inside the dialog's loop; the command is held until the clock
    // next runs what is due.
    EXPECT_EQ(recorded.takeAll(), "");
    seams.clock->advance(std::chrono::milliseconds(0));
    EXPECT_EQ(recorded.takeAll(), "showOptions");
}

TEST_F(AppDelegateTest, TheFirstLaunchHookThatTakesOverEndsTheRoad) {
    ::setenv("QARVO_SELFTEST", "1", 1);
    ::setenv("QARVO_MENU_TEST", "1", 1);
    std::vector<std::string> ran;
    // An argument that would leave its name in the task log if the launch got as far as the
    // command line.
    delegate = std::make_unique<AppDelegate>(seams.seams(), std::vector<std::string>{"--bogus"});
    // The test sets the last two variables but not the first. The hook for the first is passed
    // over, the second one runs and returns true, and the third is not reached although its
    // variable is set.
    for (const char* variable : {"QARVO_SNAPSHOT_DIR", "QARVO_SELFTEST", "QARVO_MENU_TEST"})
        delegate->launchHooks.emplace_back(variable, [&ran, variable](MainWindowController&) {
            ran.push_back(variable);
            return true;
        });
    delegate->applicationDidFinishLaunching();
    ::unsetenv("QARVO_SELFTEST");
    ::unsetenv("QARVO_MENU_TEST");
    EXPECT_EQ(ran, std::vector<std::string>{"QARVO_SELFTEST"});
    // Work on the command line goes through the clock, as the test of a bad command line shows, so
    // an empty clock means that the launch ended before it.
    EXPECT_EQ(seams.clock->pending(), 0u);
    EXPECT_EQ(main().taskView->toPlainText().toStdString().find("--bogus"), std::string::npos);
}

TEST_F(AppDelegateTest, ChoosingALanguageAndRestartingQuitsThroughTheNormalRoad) {
    launch();
    // Makes the quit a case that has to ask, so that a restart going round the normal quit would
    // show by the lack of the exit dialog.
    main().busy = true;
    main().pendingTransfers = 1;
    dialogAnswer = "IDOK";
    // The scripted answer to the alert that follows the choice; with it the program goes on to
    // restart, as the checks below expect.
    seams.alerts->answers = {0};
    QMenu* language = main().findChild<QMenu*>("language");
    ASSERT_NE(language, nullptr);
    // The third entry of the menu, whose setting is "en". A change in the order of the languages
    // has to be followed here.
    language->actions()[2]->trigger();
    EXPECT_EQ(AppLanguage::setting(), "en");
    // The restart starts one program through the opener, with no arguments carried over.
    ASSERT_EQ(seams.opener->started.size(), 1u);
    EXPECT_TRUE(seams.opener->started[0].arguments.empty());
    EXPECT_EQ(dialogs, std::vector<std::string>{"exit_dlg"});
    EXPECT_FALSE(main().isVisible());
}

TEST_F(AppDelegateTest, DropsOnThePanesBecomeFolderChangesAndTransfers) {
    launch();
    const QList<PaneDragController*> controllers = main().findChildren<PaneDragController*>();
    ASSERT_EQ(controllers.size(), 2);
    // The order in which findChildren() gives the two controllers is not relied on; each is known
    // by its side.
    PaneDragController* local =
        controllers[0]->side() == PaneDragDrop::Side::local ? controllers[0] : controllers[1];
    PaneDragController* remote = local == controllers[0] ? controllers[1] : controllers[0];

    test::TempDir folder;
    test::writeFile(folder / "inner" / "file.txt", "x");
    QMimeData files;
    // The web address comes first and has to be passed over. The file after it stands for its
    // parent, so the pane changes to "inner".
    files.setUrls({QUrl("https://example.org/"),
                   QUrl::fromLocalFile(QString::fromStdString((folder / "inner" / "file.txt").string()))});
    EXPECT_TRUE(local->dropOnLocal(files));
    EXPECT_EQ(main().localDir, folder.path() / "inner");
    // Nothing goes up without a session, and rows from the other pane need one too.
    EXPECT_FALSE(remote->dropOnRemote(files));
    QMimeData rows;
    // Built like a drag of rows from the remote pane: one type carries the names and the other the
    // side they come from.
    rows.setData(PaneDragDrop::itemsType(), "file.txt");
    rows.setData(PaneDragDrop::sideType(), "remote");
    EXPECT_FALSE(local->dropOnLocal(rows));
    EXPECT_EQ(recorded.takeAll(), "");
    // The stand-in for a kept file promise downloads the item into the receiving folder.
    local->promiseDropDownload({{.name = "report.pdf", .size = 10}}, "/home/me/Desktop");
    EXPECT_EQ(recorded.takeAll(), "download report.pdf into /home/me/Desktop");
}

// A server whose listing trickles in a line at a time and never ends.
void serveSlowListing(test::ScriptedPeer::Connection& c) {
    test::scriptedLogin(c);
    // The data connection has a listener of its own, whose port is handed out in the PASV reply.
    test::LoopbackListener data;
    // An empty line ends the conversation, so the thread does not go on answering a client that
    // has left.
    for (std::string line = c.readLine(); !line.empty(); line = c.readLine()) {
        if (line == "PASV") {
            // The port is sent as its high and low byte: 50000 would be 195,80, since 195 * 256 +
            // 80 = 50000.
            c.send("227 Entering Passive Mode (127,0,0,1," + std::to_string(data.port() / 256) + "," +
                   std::to_string(data.port() % 256) + ")\r\n");
        } else if (line.starts_with("LIST") || line.starts_with("NLST") || line.starts_with("MLSD")) {
            c.send("150 Here it comes, slowly\r\n");
            const int fd = data.accept(20000);
            const std::string entry = "-rw-r--r-- 1 u g 1 Jan 01 2020 slow.txt\r\n";
            // Three hundred lines with 100 ms between them take about 30 seconds, far beyond what
            // the test allows for the abort. During this time the loop reads no commands, so an
            // ABOR is answered after it at the earliest.
            for (int sent = 0; fd >= 0 && sent < 300; ++sent) {
                // Without MSG_NOSIGNAL a send to a closed connection would raise SIGPIPE and end
                // the test process. Here it returns an error instead, and that ends the listing
                // once the client has closed its side.
                if (::send(fd, entry.data(), entry.size(), MSG_NOSIGNAL) < 0) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            if (fd >= 0) ::close(fd);
            c.send("426 Stopped\r\n");
        } else if (line == "EPSV") {
            // Refusing the extended form leaves the client PASV, the one passive command that this
            // server serves.
            c.send("500 Not here\r\n");
        } else if (line == "ABOR") {
            c.send("226 Aborted\r\n");
        } else {
            c.send("200 OK\r\n");
        }
    }
}

TEST_F(AppDelegateTest, AbortEndsASlowListingFromTheUIThread) {
    // Declared in the test while the delegate is in the fixture, so without the reset at the end
    // the server would be taken down first, with the session still open.
    test::ScriptedPeer peer(serveSlowListing);
    launch();
    const HostSetting host = test::ftpHost("127.0.0.1", peer.port(), "user");
    auto session = std::make_shared<FTPClient>(host);
    Options options;
    options.timeOut = 20;
    session->setOptions(options);
    // Runs on the queue for FTP work and waits for it, so the session is logged in before the
    // window takes it over.
    main().ftpQueue.sync([&] { session->connect("secret"); });
    // Taking the session lists its folder: the listing that does not end.
    main().adoptSession(session, host);
    ASSERT_TRUE(main().busy);
    // The condition stays false, so this is a plain wait that lets the listing get under way
    // before the abort.
    test::waitUntil([] { return false; }, 300);
    const auto start = std::chrono::steady_clock::now();
    dispatch("MENU_ABORT");
    EXPECT_TRUE(test::waitUntil([&] { return !main().busy; }, 10000));
    // The whole listing would take about 30 seconds, so an end within two comes from the abort and
    // not from the server finishing.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // The window lets its session go, so the server sees the connection end.
    delegate.reset();
}

} // namespace
} // namespace qarvo

namespace qarvo {
namespace {

// A fresh process, so the damaged script is the one the program loads first.
TEST(AppDelegateResources, UnusableResourceFilesAreToldAndStopTheLaunch) {
    // In this style the child runs the test binary anew instead of going on from a fork, so it has
    // none of the resources that earlier tests have loaded.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child speaks through its exit code alone: 0 when the launch returned false, exactly one
    // critical alert was shown and no main window exists. The inventory is the real one, so the
    // unusable scripts are what stops the launch. std::_Exit ends the child without running
    // destructors or exit handlers, and the empty pattern accepts whatever it wrote to stderr.
    EXPECT_EXIT(
        {
            test::TempDir resources;
            std::filesystem::copy_file(std::filesystem::path(QARVO_SOURCE_DIR) /
                                           "Sources/Resource/qarvo.inventory",
                                       resources / "qarvo.inventory");
            test::writeFile(resources / "qarvo.en-US.rc", "garbage \xff\xfe\nmain_menu MENU\nBEGIN\n");
            test::writeFile(resources / "qarvo.ja-JP.rc", "STRINGTABLE\n");
            ::setenv("QARVO_RESOURCES", resources.path().c_str(), 1);
            test::ScriptedSeams seams;
            AppDelegate delegate(seams.seams(), {});
            const bool launched = delegate.applicationDidFinishLaunching();
            const bool told = seams.alerts->shown.size() == 1 &&
                              seams.alerts->shown[0].style == Alerts::Style::critical && !delegate.main();
            std::_Exit(!launched && told ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace qarvo
