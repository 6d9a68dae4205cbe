// A double-click on a remote file by hand (the pointer from outside the program, xdotool through
// XTest, after the focus has been in another program), against vsftpd, on a desktop of the test's
// own whose default application only notes the files it is given: with double-click opening on,
// the file is fetched and opened, a program only after the user agreed in a question that names
// the application that would run it; with it off, the one file is downloaded into the local folder.
#include "FTPTestSession.h"
#include "Platform/AppPaths.h"
#include "QarvoMac/ScreenInput.h"
#include "QarvoMac/ScreenUser.h"
#include "QarvoMac/WindowTestSupport.h"
#include "Settings/OptionStore.h"
#include "Shell/CommandHandlers.h"
#include "Shell/DesktopApplications.h"
#include "Shell/FileListPane.h"
#include "Shell/FileTableView.h"
#include "TempDir.h"
#include "Transfers/TransferCommands.h"
#include "Transfers/TransferEngine.h"
#include "VsftpdServer.h"

#include <QPlainTextEdit>
#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>

using namespace qarvo;
using namespace qarvo::test;
namespace fs = std::filesystem;

namespace {

// The desktop's application for text, Java archives, Windows programs and ELF programs: a script
// that writes the name of each file it is given to a log. Windows installers have no application.
// The desktop entry lives in the test program's own data folder, where GIO looks for it.
class TestDesktop {
public:
    static constexpr const char* application = "Qarvo Test Runner";

    TestDesktop() {
        const fs::path data = std::getenv("XDG_DATA_HOME");
        const fs::path config = std::getenv("XDG_CONFIG_HOME");
        const fs::path script = data / "qarvo-test-runner" / "run.sh";
        log_ = data / "qarvo-test-runner" / "ran.log";
        writeFile(script,
                  "#!/bin/sh\nfor f in \"$@\"; do basename \"$f\" >> '" + log_.string() + "'; done\n");
        writeFile(data / "applications" / "qarvo-test-runner.desktop",
                  std::string("[Desktop Entry]\nType=Application\nName=") + application + "\nExec=/bin/sh " +
                      script.string() + " %f\nNoDisplay=true\n");
        std::string defaults = "[Default Applications]\n";
        for (const char* type :
             {"text/plain", "application/x-java-archive", "application/x-ms-dos-executable",
              "application/x-executable", "application/x-pie-executable", "application/x-sharedlib"})
            defaults += std::string(type) + "=qarvo-test-runner.desktop\n";
        writeFile(config / "mimeapps.list", defaults);
    }
    // The names of the files the application was given, one a line.
    std::string ran() const { return readFile(log_); }
    void forget() const { fs::remove(log_); }

private:
    fs::path log_;
};

const TestDesktop& testDesktop() {
    static const TestDesktop desktop;
    return desktop;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class RemoteDoubleClickByHand : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ScreenInput::available()) << "needs an X server and xdotool";
        if (!VsftpdServer::available()) GTEST_SKIP() << "vsftpd needs root";
        static WindowManager windowManager;
        testDesktop().forget();
        ASSERT_TRUE(waitUntil(
            [] {
                return DesktopApplications::defaultFor("application/x-java-archive") ==
                       TestDesktop::application;
            },
            5000))
            << "the desktop does not see the test's application";
        OptionStore::shared().options.transMode = "I";
        ftp.emplace();
        for (const auto& [name, contents] : served)
            ftp->putUserFile(name, contents);
        TransferCommands::install(handlers, window);
        window.operations = &handlers;
        window.setLocalDirectory(local.path());
        window.move(0, 0);
        window.resize(900, 600);
        window.show();
        ASSERT_TRUE(waitUntil([&] { return window.isVisible(); }));
        ASSERT_TRUE(
            attachSession(window, vsftpdHost(*ftp, VsftpdServer::Security::plain), VsftpdServer::password()));
    }
    void TearDown() override {
        waitUntil([&] { return !window.busy && !window.transfers().hasWorkers(); });
        OptionStore::shared().options = saved;
    }

    // Where the remote row of that name shows on the screen.
    QPoint rowOf(const std::string& name) {
        for (std::size_t row = 0; row < window.remote->items.size(); ++row)
            if (window.remote->items[row].name == name) {
                FileTableView& table = *window.remote->table;
                return table.viewport()->mapToGlobal(
                    table.visualRect(table.model()->index(static_cast<int>(row), 0)).center());
            }
        ADD_FAILURE() << "no remote row " << name;
        return {};
    }

    std::string taskLog() {
        window.drainTaskLog();
        return window.taskView->toPlainText().toStdString();
    }

    static fs::path openedCopy(const std::string& name) {
        return AppPaths::privateTempFolder() / "file" / name;
    }

    const std::map<std::string, std::string> served = {
        {"notes.txt", "just text\n"},
        {"tool.jar", std::string("PK\x03\x04", 4) + std::string(60, '\0')},
        {"setup.exe", std::string("MZ\x90\0", 4) + std::string(60, '\0')},
        {"program", readFile("/bin/true")},
        {"installer.msi", std::string(64, 'x')},
    };
    UIThreadHop hop;
    Options saved = OptionStore::shared().options;
    TempDir local{"qarvo-dclick-local"};
    CommandHandlers handlers;
    std::optional<VsftpdServer> ftp;
    ElsewhereWindow elsewhere;
    MainWindowController window;
};

TEST_F(RemoteDoubleClickByHand, AFileOpensAndAProgramOnlyWhenTheUserAgrees) {
    OptionStore::shared().options.dclickOpen = true;
    window.publishOptions();
    struct Case {
        std::string name;
        std::optional<std::string> answer; // the button pressed in the question; none: no question
        bool opened;
    };
    const Case cases[] = {
        {"notes.txt", std::nullopt, true},      {"tool.jar", "Open", true},
        {"setup.exe", "Cancel", false},         {"program", "Open", true},
        {"installer.msi", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QPoint row = rowOf(c.name);
        elsewhere.focus();
        std::string question;
        bool ranBeforeTheAnswer = true;
        std::atomic<bool> finished = false;
        ScreenUser::act(
            [&](ScreenUser& user) {
                user.doubleClickAt(row);
                if (c.answer) {
                    question = user.alertText();
                    ranBeforeTheAnswer = contains(testDesktop().ran(), c.name);
                    user.press(*c.answer);
                }
                finished = true;
            },
            [&] {
                waitUntil([&] {
                    return finished && (contains(testDesktop().ran(), c.name) ||
                                        contains(taskLog(), "No application could open"));
                });
                // An application that was not to start would have started by now.
                waitUntil([] { return false; }, c.opened ? 0 : 1500);
            });
        EXPECT_EQ(readFile(openedCopy(c.name)), served.at(c.name)) << "fetched into the private folder";
        EXPECT_EQ(contains(testDesktop().ran(), c.name), c.opened) << testDesktop().ran();
        if (c.answer) {
            EXPECT_TRUE(contains(question, c.name)) << question;
            EXPECT_TRUE(contains(question, TestDesktop::application)) << question;
            EXPECT_FALSE(ranBeforeTheAnswer) << "opened before the user answered";
        }
    }
    EXPECT_TRUE(contains(taskLog(), "No application could open " + openedCopy("installer.msi").string()))
        << taskLog();
}

TEST_F(RemoteDoubleClickByHand, WithDoubleClickOpeningOffTheOneFileIsDownloaded) {
    OptionStore::shared().options.dclickOpen = false;
    window.publishOptions();
    const QPoint row = rowOf("tool.jar");
    elsewhere.focus();
    ScreenUser::act([&](ScreenUser& user) { user.doubleClickAt(row); },
                    [&] {
                        waitUntil([&] {
                            return fs::exists(local / "tool.jar") && !window.busy &&
                                   !window.transfers().hasWorkers();
                        });
                    });
    EXPECT_EQ(readFile(local / "tool.jar"), served.at("tool.jar"));
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(local.path()))
        ++entries;
    EXPECT_EQ(entries, 1u) << "only the file that was double-clicked";
    EXPECT_EQ(testDesktop().ran(), "") << "downloaded, not opened";
}

} // namespace
