#pragma once
// The real program run in one start-up mode to its end, in a home folder of its own, and the
// checks its pictures share.
#include "App/AppDelegate.h"
#include "ChildProcess.h"
#include "KeyringSession.h"
#include "QarvoMac/ScriptedSeams.h"
#include "QarvoMac/WindowTestSupport.h"
#include "Settings/Keychain.h"
#include "Shell/MainWindowController.h"
#include "TempHome.h"

#include <QImage>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <string>

namespace qarvo::test {

struct ModeRunResult {
    int exitCode = -1;
    pid_t pid = -1;
    std::chrono::milliseconds elapsed{0};
    std::string output;
};

// What a mode may never change: the user's files (settings, defaults, application data, ssh's)
// and the application's items in the user's keyring.
struct UserStores {
    std::map<std::string, std::string> files; // path below the home folder → contents
    std::map<std::string, std::string> keyring;
    friend bool operator==(const UserStores&, const UserStores&) = default;
};

inline UserStores userStores(const TempHome& home) {
    UserStores stores;
    for (const std::filesystem::path& root : {home.dataHome(), home.configHome(), home.path() / ".ssh"}) {
        std::error_code error;
        for (std::filesystem::recursive_directory_iterator entry(root, error), end; !error && entry != end;
             entry.increment(error))
            if (entry->is_regular_file())
                stores.files[std::filesystem::relative(entry->path(), home.path()).string()] =
                    readFile(entry->path());
    }
    stores.keyring = KeyringSession::items(Keychain::service);
    return stores;
}

inline std::string describe(const UserStores& stores) {
    std::string text;
    for (const auto& [path, contents] : stores.files)
        text += path + " (" + std::to_string(contents.size()) + " bytes)\n";
    for (const auto& [account, password] : stores.keyring)
        text += "keyring " + account + "\n";
    return text;
}

// Runs the program with the variables until it ends by itself or `bound` passes (exit code -1),
// through `around` when given (xvfb-run, for an X screen of its own).
// The run uses a private keyring holding one password of the user's; the user's files and that
// keyring must be as they were afterwards.
inline ModeRunResult runMode(const TempHome& home, std::map<std::string, std::string> variables,
                             std::chrono::seconds bound, std::vector<std::string> around = {}) {
    KeyringSession::start();
    Keychain::setPassword("the user's own", "history:user-entry");
    const UserStores before = userStores(home);
    // Off screen unless the caller runs under a display of its own (the README pictures use Xvfb).
    if (!std::getenv("QT_QPA_PLATFORM")) variables.emplace("QT_QPA_PLATFORM", "offscreen");
    variables.emplace("QARVO_INI", (home.path() / "qarvo.ini").string());
    variables.emplace("QARVO_NO_HOSTLIST", "");
    const auto started = std::chrono::steady_clock::now();
    around.push_back(std::string(QARVO_BUILD_BIN_DIR) + "/qarvo");
    ChildProcess program(around, {.environment = variables, .logFile = home.path() / "program.log"});
    ModeRunResult result;
    result.pid = program.pid();
    result.exitCode = program.waitForExit(bound);
    result.elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    result.output = program.log();
    const UserStores after = userStores(home);
    EXPECT_TRUE(after == before) << "the mode changed the user's stores; before:\n"
                                 << describe(before) << "after:\n"
                                 << describe(after);
    return result;
}

// Runs the current test again in a new network namespace with loopback up, and hands on its
// verdict; true only inside that namespace, where the test's body runs. An extra address given
// is put on loopback too: a peer there is not "on loopback" by its address. A name given is made
// to resolve to that address there (in a mount namespace with its own /etc/hosts).
inline bool insideOwnNetwork(const std::string& extraAddress = {}, const std::string& extraName = {}) {
    if (std::getenv("QARVO_IN_NETNS")) return true;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string(test->test_suite_name()) + "." + test->name();
    TempDir folder;
    std::string setup =
        "ip link set lo up" + (extraAddress.empty() ? "" : " && ip addr add " + extraAddress + "/32 dev lo");
    if (!extraName.empty()) {
        writeFile(folder / "hosts", readFile("/etc/hosts") + "\n" + extraAddress + " " + extraName + "\n");
        setup += " && mount --bind " + (folder / "hosts").string() + " /etc/hosts";
    }
    ChildProcess inner({"unshare", "-n", "-m", "--", "/bin/sh", "-c", setup + " && exec \"$0\" \"$1\"",
                        std::filesystem::read_symlink("/proc/self/exe").string(), "--gtest_filter=" + filter},
                       {.environment = {{"QARVO_IN_NETNS", "1"}}, .logFile = folder / "inner.log"});
    const int status = inner.waitForExit(std::chrono::seconds(600));
    EXPECT_EQ(status, 0) << inner.log();
    std::cout << inner.log();
    return false;
}

// What a normal launch in this home sets up: the main window's size and the commands the modes
// drive that this build has.
struct NormalLaunch {
    QSize windowSize;
    bool canConnect = false;
    bool canTransfer = false;
    bool canMirror = false;
};
inline NormalLaunch normalLaunch(const TempHome& home) {
    ::setenv("QARVO_INI", (home.path() / "qarvo.ini").c_str(), 1);
    ::setenv("QARVO_NO_HOSTLIST", "", 1);
    const UIThreadHop hop;
    ScriptedSeams seams;
    AppDelegate delegate(seams.seams(), {});
    delegate.applicationDidFinishLaunching();
    const CommandHandlers& handlers = delegate.handlers();
    NormalLaunch launch{delegate.main()->size(), static_cast<bool>(handlers.connect),
                        handlers.upload && handlers.download,
                        handlers.mirrorUpload && handlers.mirrorDownload};
    ::unsetenv("QARVO_INI");
    ::unsetenv("QARVO_NO_HOSTLIST");
    return launch;
}

// A PNG that holds more than one colour; empty text when it is fine, else what is wrong.
inline std::string pictureProblem(const std::filesystem::path& file, QSize expected = {}) {
    const QImage image(QString::fromStdString(file.string()), "PNG");
    if (image.isNull()) return file.filename().string() + ": no PNG picture";
    if (expected.isValid() && image.size() != expected)
        return file.filename().string() + ": " + std::to_string(image.width()) + "x" +
               std::to_string(image.height()) + " instead of " + std::to_string(expected.width()) + "x" +
               std::to_string(expected.height());
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != first) return {};
    return file.filename().string() + ": blank";
}

} // namespace qarvo::test
