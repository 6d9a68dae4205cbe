// The real program fetching the file a URL names and quitting (-q), against scripted servers that
// misbehave: a text file shorter than its SIZE is never taken for the file, and a server whose PWD
// reply cannot be read still gets the file of the URL's folder. A program killed during an SSH
// login takes the login's ProxyCommand with it.
#include "ChildProcess.h"
#include "ScriptedServer.h"
#include "TempHome.h"

#include <csignal>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <thread>

using namespace qarvo;
using namespace qarvo::test;

namespace {

const char* const tree =
    R"({"/": ["drwxr-xr-x 2 u g 0 Jan 01 2020 sub", "-rw-r--r-- 1 u g 11 Jan 01 2020 a.txt"],
                            "/sub": ["-rw-r--r-- 1 u g 15 Jan 01 2020 a.txt",
                                     "-rw-r--r-- 1 u g 19 Jan 01 2020 notes.txt"]})";

// The program run on one URL with -q, in the home folder it downloads into.
struct ProgramRun {
    ProgramRun(TempHome& home, const std::string& url, std::map<std::string, std::string> extra = {})
        : program({std::string(QARVO_BUILD_BIN_DIR) + "/qarvo", "-q", url},
                  {.environment = environment(home, std::move(extra)), .logFile = home.path() / "out.log"}),
          dump(home.path() / "tasklog.txt") {}

    static std::map<std::string, std::string> environment(TempHome& home,
                                                          std::map<std::string, std::string> extra) {
        extra.insert({{"QARVO_LANG", "en"},
                      {"QT_QPA_PLATFORM", "offscreen"},
                      {"QARVO_DUMP_LOG", (home.path() / "tasklog.txt").string()},
                      {"QARVO_NO_HOSTLIST", ""},
                      {"QARVO_INI", (home.path() / "qarvo.ini").string()}});
        return extra;
    }

    // Waits until the task log holds the text; false after the bound.
    bool logged(const std::string& text) {
        for (int wait = 0; wait < 600; ++wait) {
            if (readFile(dump).find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    ChildProcess program;
    std::filesystem::path dump;
};

ScriptedServer listingServer(TempDir& dir, std::vector<std::string> options) {
    writeFile(dir / "tree.json", tree);
    options.insert(options.begin(), {"--tree", (dir / "tree.json").string()});
    return ScriptedServer("listing_ftp_server.py", options);
}

} // namespace

TEST(UnattendedDownload, AnUnreadableFolderReplyStillFetchesTheURLsFile) {
    TempHome home;
    TempDir dir;
    ScriptedServer server = listingServer(dir, {"--pwd", "257 /a/b is the current folder"});
    ProgramRun run(home, "ftp://127.0.0.1:" + std::to_string(server.port()) + "/sub/a.txt");
    EXPECT_EQ(run.program.waitForExit(std::chrono::seconds(60)), 0) << readFile(run.dump);
    EXPECT_EQ(readFile(home.path() / "a.txt"), "file /sub/a.txt");
    EXPECT_TRUE(run.logged(
        "The server's answer for the current folder could not be read; the folder is taken as /sub."));
}

TEST(UnattendedDownload, ATextFileShorterThanItsSizeIsNotKept) {
    TempHome home;
    TempDir dir;
    ScriptedServer server = listingServer(dir, {"--short", "1000"});
    ProgramRun run(home, "ftp://127.0.0.1:" + std::to_string(server.port()) + "/sub/notes.txt");
    // Its reason goes to the question that follows, which waits for a person.
    EXPECT_TRUE(run.logged("Download cancelled.")) << readFile(run.dump);
    EXPECT_FALSE(run.logged("Download successful."));
    EXPECT_FALSE(std::filesystem::exists(home.path() / "notes.txt"));
    EXPECT_FALSE(holdsPartFile(home.path()));
}

// ssh runs the ProxyCommand while it logs in; the proxy here never answers, so the login waits.
TEST(UnattendedDownload, AProgramKilledDuringAnSSHLoginTakesTheProxyCommandWithIt) {
    TempHome home;
    TempDir dir;
    const auto pidFile = dir / "proxy.pid";
    const auto proxy = dir / "proxy.sh";
    writeFile(proxy, "#!/bin/sh\necho $$ > " + pidFile.string() + ".tmp\nmv " + pidFile.string() + ".tmp " +
                         pidFile.string() + "\nexec sleep 100\n");
    ::chmod(proxy.c_str(), 0755);
    ProgramRun run(home, "sftp://tester@127.0.0.1:9/",
                   {{"QARVO_SSH_EXTRA", "-o ProxyCommand=" + proxy.string()}});
    for (int wait = 0; wait < 300 && !std::filesystem::exists(pidFile); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(std::filesystem::exists(pidFile)) << readFile(run.dump);
    const pid_t proxyPid = std::stoi(readFile(pidFile));
    ::kill(run.program.pid(), SIGKILL);
    run.program.stop();
    bool gone = false;
    for (int wait = 0; wait < 50 && !gone; ++wait) {
        // Gone, or a zombie its new parent has yet to reap.
        const std::string status = readFile("/proc/" + std::to_string(proxyPid) + "/stat");
        gone = status.empty() || status.find(") Z ") != std::string::npos;
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(gone) << "the ProxyCommand outlived the program";
    if (!gone) ::kill(proxyPid, SIGKILL);
}
