#pragma once
// The real program run in one start-up mode to its end, in a home folder of its own, and the
// checks its pictures share.
#include "App/AppDelegate.h"
#include "ChildProcess.h"
#include "QarvoMac/ScriptedSeams.h"
#include "QarvoMac/WindowTestSupport.h"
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

// Runs the program with the variables until it ends by itself or `bound` passes (exit code -1).
inline ModeRunResult runMode(const TempHome& home, std::map<std::string, std::string> variables,
                             std::chrono::seconds bound) {
    // Off screen unless the caller runs under a display of its own (the README pictures use Xvfb).
    if (!std::getenv("QT_QPA_PLATFORM")) variables.emplace("QT_QPA_PLATFORM", "offscreen");
    variables.emplace("QARVO_INI", (home.path() / "qarvo.ini").string());
    variables.emplace("QARVO_NO_HOSTLIST", "");
    const auto started = std::chrono::steady_clock::now();
    ChildProcess program({std::string(QARVO_BUILD_BIN_DIR) + "/qarvo"},
                         {.environment = variables, .logFile = home.path() / "program.log"});
    ModeRunResult result;
    result.pid = program.pid();
    result.exitCode = program.waitForExit(bound);
    result.elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    result.output = program.log();
    return result;
}

// Runs the current test again in a new network namespace with loopback up, and hands on its
// verdict; true only inside that namespace, where the test's body runs. An extra address given
// is put on loopback too: a peer there is not "on loopback" by its address.
inline bool insideOwnNetwork(const std::string& extraAddress = {}) {
    if (std::getenv("QARVO_IN_NETNS")) return true;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string(test->test_suite_name()) + "." + test->name();
    const std::string setup =
        "ip link set lo up" + (extraAddress.empty() ? "" : " && ip addr add " + extraAddress + "/32 dev lo");
    TempDir folder;
    ChildProcess inner({"unshare", "-n", "--", "/bin/sh", "-c", setup + " && exec \"$0\" \"$1\"",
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
