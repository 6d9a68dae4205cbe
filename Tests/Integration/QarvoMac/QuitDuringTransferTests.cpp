// Quitting while a download runs on workers with their own connections, against a real vsftpd
// with the default options: the quit question comes although the window is not busy, and the
// download that quitting cancels asks nothing, leaves no file and says so in one log line.
#include "App/AppDelegate.h"
#include "Dialogs/RCDialogController.h"
#include "FTPTestSession.h"
#include "QarvoMac/ScriptedSeams.h"
#include "QarvoMac/WindowTestSupport.h"
#include "Settings/OptionStore.h"
#include "TempDir.h"
#include "TempHome.h"
#include "Transfers/TransferCommands.h"
#include "Transfers/TransferEngine.h"
#include "VsftpdServer.h"

#include <QPlainTextEdit>
#include <gtest/gtest.h>

using namespace qarvo;
using namespace qarvo::test;
namespace fs = std::filesystem;

namespace {

class QuitDuringTransfer : public ::testing::Test {
protected:
    // The variables are set before the test body creates the application, and they point into the
    // fixture's own temporary home. That home is a member, so it already exists here.
    void SetUp() override {
        if (!VsftpdServer::available()) GTEST_SKIP() << "vsftpd needs root";
        ::setenv("QARVO_INI", (home.path() / "qarvo.ini").c_str(), 1);
        ::setenv("QARVO_NO_HOSTLIST", "", 1);
        OptionStore::shared().options = Options{};
    }
    void TearDown() override {
        ::unsetenv("QARVO_INI");
        ::unsetenv("QARVO_NO_HOSTLIST");
    }

    TempHome home;
    UIThreadHop hop;
    ScriptedSeams seams;
    TempDir local{"qarvo-quit"};
};

// Counts occurrences, not lines: two matches in one line count as two. The search resumes one
// character after each match, so overlapping matches count too.
std::size_t linesWith(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++found;
    return found;
}

} // namespace

TEST_F(QuitDuringTransfer, AsksWhileAWorkerSendsAndTheCancelledFileAsksNothing) {
    // At 100000 bytes per second the 3145728 bytes need about 31 seconds, so the download is still
    // running when the test quits.
    VsftpdServer server({.extra = {{"local_max_rate", "100000"}}});
    server.putUserFile("big.bin", std::string(3 * 1024 * 1024, 'b'));
    std::vector<std::string> asked;
    // The handler holds this by reference, so assigning a new value changes the reply to the next
    // question.
    std::string answer;
    // Every dialog is recorded whatever its name, so an unexpected transfer-error question would
    // show up in asked.
    RCDialogController::AutoAnswerScope answers([&](const std::string& name, RCDialogController&) {
        asked.push_back(name);
        return std::optional(answer);
    });
    AppDelegate delegate(seams.seams(), {});
    ASSERT_TRUE(delegate.applicationDidFinishLaunching());
    MainWindowController& main = *delegate.main();
    main.setLocalDirectory(local.path());
    HostSetting host = vsftpdHost(server, VsftpdServer::Security::plain);
    host.maxThreadCount = 2;
    main.lastPassword = VsftpdServer::password();
    ASSERT_TRUE(attachSession(main, host, VsftpdServer::password(), OptionStore::shared().options));

    TransferCommands::download(main, {FileItem{.name = "big.bin", .size = 3 * 1024 * 1024}}, false,
                               std::nullopt);
    // A part file proves that data is being written; quitting earlier might find no transfer to
    // cancel.
    ASSERT_TRUE(waitUntil([&] { return holdsPartFile(local.path()); }));
    EXPECT_FALSE(main.busy) << "workers with their own connections leave the window usable";

    answer = "IDCANCEL";
    EXPECT_FALSE(delegate.requestQuit());
    EXPECT_EQ(asked, std::vector<std::string>{"exit_dlg"});
    EXPECT_TRUE(main.transfers().hasWorkers()) << "cancelling the question keeps the transfer";

    // The same question is now accepted. Termination follows, and the workers must end before the
    // log and the folder are checked.
    answer = "IDOK";
    EXPECT_TRUE(delegate.requestQuit());
    delegate.applicationWillTerminate();
    ASSERT_TRUE(waitUntil([&] { return !main.transfers().hasWorkers(); }));
    // One entry comes from each quit attempt; a third would mean that the cancelled download had
    // asked something.
    EXPECT_EQ(asked, (std::vector<std::string>{"exit_dlg", "exit_dlg"})) << "no transfer-error question";
    // Pending log lines are moved into the view before its text is read.
    main.drainTaskLog();
    const std::string log = main.taskView->toPlainText().toStdString();
    // The message must name the file and appear exactly once, so neither silence nor a repeated
    // report passes.
    EXPECT_EQ(linesWith(log, "Cancelled at quit: /big.bin: "), 1u) << log;
    EXPECT_FALSE(fs::exists(local / "big.bin"));
    EXPECT_FALSE(holdsPartFile(local.path()));
}
