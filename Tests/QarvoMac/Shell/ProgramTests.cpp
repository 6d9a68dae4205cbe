// The real program: a bad command line is reported in the task log while the window stays up,
// and passwords given on the command line vanish from the process's argument vector.
#include "ChildProcess.h"
#include "TempHome.h"

#include <gtest/gtest.h>
#include <thread>

namespace qarvo {
namespace {

TEST(Program, ReportsABadCommandLineInTheTaskLogAndBlanksPasswords) {
    test::TempHome home;
    const std::filesystem::path dump = home.path() / "tasklog.txt";
    test::ChildProcess program({std::string(QARVO_BUILD_BIN_DIR) + "/qarvo", "-z", "hunter2",
                                "ftp://me:opensesame@127.0.0.1:1/", "-Y"},
                               {.environment = {{"QARVO_LANG", "en"},
                                                {"QT_QPA_PLATFORM", "offscreen"},
                                                {"QARVO_DUMP_LOG", dump.string()},
                                                {"QARVO_NO_HOSTLIST", ""},
                                                {"QARVO_INI", (home.path() / "qarvo.ini").string()}},
                                .logFile = home.path() / "out.log"});
    const std::string line = "The command line holds something that cannot be used: -Y";
    for (int wait = 0; wait < 300 && test::readFile(dump).find(line) == std::string::npos; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_NE(test::readFile(dump).find(line), std::string::npos) << program.log();
    EXPECT_TRUE(program.running());
    const std::string commandLine = test::readFile("/proc/" + std::to_string(program.pid()) + "/cmdline");
    EXPECT_EQ(commandLine.find("hunter2"), std::string::npos);
    EXPECT_EQ(commandLine.find("opensesame"), std::string::npos);
    EXPECT_NE(commandLine.find("ftp://me:"), std::string::npos);
    EXPECT_EQ(test::readFile(dump).find("hunter2"), std::string::npos);
}

} // namespace
} // namespace qarvo
