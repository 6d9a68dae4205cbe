// The real program: a bad command line is reported in the task log while the window stays up,
// passwords given on the command line vanish from the process's argument vector, and the task
// log's dump is private, appended to and free of raw control characters.
#include "ChildProcess.h"
#include "TempHome.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace qarvo {
namespace {

TEST(Program, ReportsABadCommandLineInTheTaskLogAndBlanksPasswords) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string reported;             // the task log line of the refused command line
        std::vector<std::string> secrets; // never in the argument vector nor the dump
        std::string keptInArguments;
    };
    const Case cases[] = {
        {"an unknown option",
         {"-z", "hunter2", "ftp://me:opensesame@127.0.0.1:1/", "-Y"},
         "-Y",
         {"hunter2", "opensesame"},
         "ftp://me:"},
        // No scheme: read as ftp://, and its password found by the same rule. The brace makes the
        // URL unusable, the escape sequence comes along into the log.
        // The joined spelling of the master password is refused, and hidden; the "#" in the URL's
        // password is hidden with it.
        {"a joined master password",
         {"-zhunter2", "ftp://alice:12#34@127.0.0.1:1/"},
         "-z***",
         {"hunter2", "12#34"},
         "ftp://alice:"},
        {"a URL without its scheme",
         {"me:open{sesame@127.0.0.1:1/\x1b[2J"},
         "me:***@127.0.0.1:1/\\x1B[2J",
         {"open{sesame"},
         "me:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        const std::filesystem::path dump = home.path() / "tasklog.txt";
        test::writeFile(dump, "an earlier run\n");
        ::chmod(dump.c_str(), 0644);
        std::vector<std::string> command = {std::string(QARVO_BUILD_BIN_DIR) + "/qarvo"};
        command.insert(command.end(), c.arguments.begin(), c.arguments.end());
        test::ChildProcess program(command,
                                   {.environment = {{"QARVO_LANG", "en"},
                                                    {"QT_QPA_PLATFORM", "offscreen"},
                                                    {"QARVO_DUMP_LOG", dump.string()},
                                                    {"QARVO_NO_HOSTLIST", ""},
                                                    {"QARVO_INI", (home.path() / "qarvo.ini").string()}},
                                    .logFile = home.path() / "out.log"});
        const std::string line = "The command line holds something that cannot be used: " + c.reported + "\n";
        for (int wait = 0; wait < 300 && test::readFile(dump).find(line) == std::string::npos; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::string dumped = test::readFile(dump);
        EXPECT_NE(dumped.find(line), std::string::npos) << program.log() << dumped;
        EXPECT_TRUE(program.running());
        const std::string commandLine = test::readFile("/proc/" + std::to_string(program.pid()) + "/cmdline");
        for (const std::string& secret : c.secrets) {
            EXPECT_EQ(commandLine.find(secret), std::string::npos) << secret;
            EXPECT_EQ(dumped.find(secret), std::string::npos) << secret;
        }
        EXPECT_NE(commandLine.find(c.keptInArguments), std::string::npos);
        EXPECT_EQ(dumped.find('\x1b'), std::string::npos);
        // The dump is this run's alone, and the user's alone.
        EXPECT_EQ(dumped.find("an earlier run"), std::string::npos);
        struct stat info {};
        ASSERT_EQ(::stat(dump.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
}

// A program started to replace one that is still running (a relaunch) waits for it; its passwords
// are gone from its argument vector before it waits, not when it starts at last.
TEST(Program, BlanksPasswordsBeforeItWaitsForARelaunch) {
    test::TempHome home;
    test::ChildProcess running({"sleep", "60"}, {});
    test::ChildProcess program(
        {std::string(QARVO_BUILD_BIN_DIR) + "/qarvo", "--mpasswd=hunter2", "ftp://alice:12#34@127.0.0.1:1/"},
        {.environment = {{"QARVO_RELAUNCH_WAIT", std::to_string(running.pid())},
                         {"QT_QPA_PLATFORM", "offscreen"},
                         {"QARVO_NO_HOSTLIST", ""},
                         {"QARVO_INI", (home.path() / "qarvo.ini").string()}},
         .logFile = home.path() / "out.log"});
    const std::string cmdline = "/proc/" + std::to_string(program.pid()) + "/cmdline";
    std::string commandLine;
    for (int wait = 0; wait < 100; ++wait) {
        commandLine = test::readFile(cmdline);
        if (commandLine.find("--mpasswd=*") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_NE(commandLine.find("--mpasswd=*******"), std::string::npos) << commandLine;
    EXPECT_EQ(commandLine.find("hunter2"), std::string::npos) << commandLine;
    EXPECT_EQ(commandLine.find("12#34"), std::string::npos) << commandLine;
    EXPECT_TRUE(program.running()) << "still waiting for the program it replaces";
}

} // namespace
} // namespace qarvo
