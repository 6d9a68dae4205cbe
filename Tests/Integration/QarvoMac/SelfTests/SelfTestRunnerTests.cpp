// The end-to-end self-test run by the real program: against proftpd the whole scenario passes
// (plain and with three connections at once, the resume proven by the REST in the task log); a
// server that is down ends the run at the connection wait with a time-out line and a non-zero status.
#include "ModeProgram.h"
#include "Platform/Process.h"
#include "ProftpdServer.h"
#include "SelfTests/SelfTestRunner.h"
#include "SshdServer.h"
#include "TestCertificates.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <unistd.h>

namespace qarvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct ScenarioRun {
    std::string log;
    int exitCode;
};

// Every check of the log passed; while this build has no mirror commands, the three mirror checks
// are the only failures allowed (the run goes on past them).
void expectEveryCheckPassed(const ScenarioRun& run, bool canMirror) {
    if (canMirror) {
        EXPECT_EQ(run.exitCode, 0) << run.log;
        EXPECT_NE(run.log.find("\nALL PASS\n"), std::string::npos) << run.log;
        return;
    }
    EXPECT_NE(run.exitCode, 0);
    std::istringstream lines(run.log.substr(0, run.log.find("\n---- ")));
    int failures = 0;
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("FAIL ")) continue;
        ++failures;
        EXPECT_TRUE(line.starts_with("FAIL ミラーリング")) << line;
    }
    EXPECT_EQ(failures, 3) << run.log;
    EXPECT_NE(run.log.find("\nPASS フォルダごと削除\nFAILURES: 3\n"), std::string::npos) << run.log;
}

ScenarioRun runScenario(const test::TempHome& home, const std::string& server,
                        std::map<std::string, std::string> variables, const char* name) {
    const fs::path out = home.path() / "selftest";
    variables.emplace("QARVO_SELFTEST", out.string());
    variables.emplace("QARVO_SELFTEST_FTP", server);
    variables.emplace("TMPDIR", home.path().string());
    const test::ModeRunResult run = test::runMode(home, variables, 300s);
    std::cout << "self-test scenario (" << name << "): " << run.elapsed.count() << " ms\n";
    return {test::readFile(out / "selftest.log"), run.exitCode};
}

TEST(SelfTestRunner, SettingsLineFollowsTheVariables) {
    const ServerValue server{"127.0.0.1", 21, "u", "p"};
    struct Case {
        std::map<std::string, std::string> variables;
        std::string line;
    };
    const Case cases[] = {
        {{}, "NOTE 方式 自動 / 暗号化 なし / 最大同時接続数 1"},
        {{{"QARVO_SELFTEST_TLS", ""}, {"QARVO_SELFTEST_THREADS", "3"}},
         "NOTE 方式 自動 / 暗号化 FTPES / 最大同時接続数 3"},
        {{{"QARVO_SELFTEST_THREADS", "abc"}, {"QARVO_SELFTEST_SSH", "SCP"}},
         "NOTE 方式 SFTP / 暗号化 なし / 最大同時接続数 1"},
        {{{"QARVO_SELFTEST_SSH", "scp"}}, "NOTE 方式 SCP / 暗号化 なし / 最大同時接続数 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        for (const auto& [name, value] : c.variables)
            ::setenv(name.c_str(), value.c_str(), 1);
        const HostSetting host = SelfTestRunner::testHost(server);
        EXPECT_EQ(SelfTestRunner::settingsLine(host), c.line);
        EXPECT_EQ(host.reuseCmdSkt, host.maxThreadCount == 1);
        for (const auto& [name, value] : c.variables)
            ::unsetenv(name.c_str());
    }
    EXPECT_EQ(SelfTestRunner::folderName(std::chrono::system_clock::time_point(1700000123s)), "selftest-123");
}

TEST(SelfTestRunner, APinMatchesOnlyTheWholeFingerprintHoweverItIsWritten) {
    const std::string hex = "0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9";
    std::string colons;
    for (std::size_t i = 0; i < hex.size(); i += 2)
        colons += (i ? ":" : "") + hex.substr(i, 2);
    std::string upper = colons;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    const std::pair<std::string, bool> pins[] = {
        {hex, true},
        {colons, true},
        {upper, true},
        // A part of the fingerprint, or nothing, pins nothing.
        {hex.substr(0, 16), false},
        {"", false},
        {hex.substr(0, 62) + "ff", false},
        {hex + "00", false},
    };
    for (const auto& [pin, same] : pins)
        EXPECT_EQ(SelfTestRunner::sameFingerprint(pin, hex), same) << pin;
}

// ssh's question names the address it connected to; that, not the name asked for, decides, and a
// pinned key must be the whole fingerprint.
TEST(SelfTestRunner, AHostKeyIsTrustedByTheAddressSshReachedOrTheWholePin) {
    const std::string key = "AAAAC3NzaC1lZDI1NTE5AAAAIKx9rZbCuq7xHbzWmLXGmQ";
    const auto question = [&](const std::string& host) {
        return "The authenticity of host '" + host +
               "' can't be established.\nED25519 key fingerprint is SHA256:" + key +
               ".\nThis key is not known by any other names.";
    };
    const struct {
        std::string question;
        std::optional<std::string> pin;
        bool trusted;
    } cases[] = {
        {question("localhost (127.0.0.1)"), std::nullopt, true},
        {question("[127.0.0.1]:2222 ([127.0.0.1]:2222)"), std::nullopt, true},
        {question("[::1]:2222 ([::1]:2222)"), std::nullopt, true},
        {question("127.0.0.1.example.org (192.0.2.10)"), std::nullopt, false},
        {question("127.0.0.1 (<no hostip for proxy command>)"), std::nullopt, false},
        {question("jump.example.org (192.0.2.10)"), "SHA256:" + key, true},
        {question("jump.example.org (192.0.2.10)"), key, true},
        {question("jump.example.org (192.0.2.10)"), key.substr(0, 20), false},
        {question("jump.example.org (192.0.2.10)"), "SHA256:", false},
        {question("jump.example.org (192.0.2.10)"), "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.question + " / " + c.pin.value_or("(no pin)"));
        EXPECT_EQ(SelfTestRunner::hostKeyTrusted(c.question, c.pin), c.trusted);
    }
}

TEST(SelfTestRunner, AServerThatIsDownEndsTheRunAtTheConnectionWait) {
    test::TempHome home;
    const ScenarioRun run =
        runScenario(home, "127.0.0.1:" + std::to_string(test::freeTcpPort()) + ":u:p", {}, "server down");
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.log.starts_with(
        "NOTE 方式 自動 / 暗号化 なし / 最大同時接続数 1\nFAIL 時間切れ: 接続\nFAILURES: 1\n"
        "---- タスクウインドウ ----\n"))
        << run.log;
}

TEST(SelfTestRunner, TheScenarioPassesAgainstProftpd) {
    test::TempHome home;
    const test::NormalLaunch launch = test::normalLaunch(home);
    ASSERT_TRUE(launch.canConnect && launch.canTransfer) << "the connect and transfer commands are built";
    const std::vector<std::string> tls = test::ProftpdServer::explicitTLS();
    ASSERT_FALSE(tls.empty()) << "mod_tls is missing (scripts/setup unpacks it)";
    struct Case {
        const char* name;
        std::map<std::string, std::string> variables;
        bool encrypted;
    };
    const Case cases[] = {
        {"plain", {}, false},
        {"three connections", {{"QARVO_SELFTEST_THREADS", "3"}}, false},
        {"FTPES", {{"QARVO_SELFTEST_TLS", ""}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> directives = {"DefaultRoot ~"};
        if (c.encrypted) directives.insert(directives.end(), tls.begin(), tls.end());
        test::ProftpdServer server(directives);
        const ScenarioRun run = runScenario(
            home, "127.0.0.1:" + std::to_string(server.port()) + ":" + server.user + ":" + server.password,
            c.variables, c.name);
        expectEveryCheckPassed(run, launch.canMirror);
        EXPECT_NE(run.log.find("REST 34464"), std::string::npos) << run.log; // 100000 less 64 KiB compared
        EXPECT_EQ(run.log.find(">AUTH TLS") != std::string::npos, c.encrypted) << run.log;
        EXPECT_TRUE(fs::is_empty(server.root()));
    }
}

// The SHA-256 of a PEM certificate as openssl prints it ("AB:CD:…").
std::string fingerprint(const fs::path& certificate) {
    const test::TempDir folder;
    test::runProgram({"openssl", "x509", "-noout", "-fingerprint", "-sha256", "-in", certificate.string()},
                     folder / "out");
    const std::string printed = test::readFile(folder / "out");
    const std::size_t value = printed.find('=');
    return value == std::string::npos ? "" : printed.substr(value + 1, printed.find('\n') - value - 1);
}

TEST(SelfTestRunner, FTPESOffLoopbackTrustsOnlyThePinnedCertificate) {
    if (::geteuid() != 0) GTEST_SKIP() << "a network namespace needs root";
    // A documentation address on the namespace's loopback: reached locally, yet not a loopback
    // address; and a name that looks like one but resolves to it.
    const std::string address = "192.0.2.10";
    const std::string lookalike = "127.0.0.1.example.org";
    if (!test::insideOwnNetwork(address, lookalike)) return;
    test::TempHome home;
    const test::NormalLaunch launch = test::normalLaunch(home);
    ASSERT_TRUE(launch.canConnect && launch.canTransfer) << "the connect and transfer commands are built";
    std::vector<std::string> directives = test::ProftpdServer::explicitTLS();
    ASSERT_FALSE(directives.empty()) << "mod_tls is missing (scripts/setup unpacks it)";
    directives.push_back("DefaultRoot ~");
    test::ProftpdServer server(directives, 0, address);
    const std::string value =
        address + ":" + std::to_string(server.port()) + ":" + server.user + ":" + server.password;
    const test::TestCertificates& certificates = test::TestCertificates::shared();
    {
        SCOPED_TRACE("its own fingerprint pinned");
        const ScenarioRun run = runScenario(
            home, value,
            {{"QARVO_SELFTEST_TLS", ""}, {"QARVO_SELFTEST_PIN", fingerprint(certificates.trustedCert)}},
            "FTPES, pinned");
        expectEveryCheckPassed(run, launch.canMirror);
        EXPECT_NE(run.log.find(">AUTH TLS"), std::string::npos) << run.log;
    }
    {
        SCOPED_TRACE("another certificate pinned");
        const ScenarioRun run = runScenario(
            home, value,
            {{"QARVO_SELFTEST_TLS", ""}, {"QARVO_SELFTEST_PIN", fingerprint(certificates.selfSignedCert)}},
            "FTPES, another pin");
        EXPECT_NE(run.exitCode, 0);
        EXPECT_TRUE(run.log.starts_with("NOTE 方式 自動 / 暗号化 FTPES / 最大同時接続数 1\n"
                                        "FAIL 時間切れ: 接続\n"))
            << run.log;
        EXPECT_EQ(run.log.find(">PASS"), std::string::npos) << run.log;
    }
    {
        SCOPED_TRACE("a name that begins like a loopback address, nothing pinned");
        const ScenarioRun run = runScenario(
            home, lookalike + ":" + std::to_string(server.port()) + ":" + server.user + ":" + server.password,
            {{"QARVO_SELFTEST_TLS", ""}}, "FTPES, lookalike name");
        EXPECT_NE(run.exitCode, 0);
        EXPECT_TRUE(run.log.starts_with("NOTE 方式 自動 / 暗号化 FTPES / 最大同時接続数 1\n"
                                        "FAIL 時間切れ: 接続\n"))
            << run.log;
        EXPECT_EQ(run.log.find(">PASS"), std::string::npos) << run.log;
    }
}

TEST(SelfTestRunner, TheScenarioPassesOverSFTPAndTheServerSeesTheResume) {
    if (::geteuid() != 0) GTEST_SKIP() << "sshd's chroot needs root";
    test::TempHome home;
    const test::NormalLaunch launch = test::normalLaunch(home);
    ASSERT_TRUE(launch.canConnect && launch.canTransfer) << "the connect and transfer commands are built";
    test::SshdServer sshd({.chrootSFTP = true});
    // The server's key is pinned, not known beforehand: the run trusts it by the pin alone.
    const std::string printed =
        Process::run({"ssh-keygen", "-l", "-f", (sshd.folder() / "host_key.pub").string()}).output;
    const std::string pin = printed.substr(
        printed.find("SHA256:"), printed.find(' ', printed.find("SHA256:")) - printed.find("SHA256:"));
    // The key logs in; the password piece is never asked for.
    const ScenarioRun run = runScenario(
        home, "127.0.0.1:" + std::to_string(sshd.port()) + ":" + test::SshdServer::currentUser() + ":unused",
        {{"QARVO_SELFTEST_SSH", "sftp"},
         {"QARVO_SELFTEST_PIN", pin},
         {"QARVO_SSH_EXTRA", "-F /dev/null -o GlobalKnownHostsFile=/dev/null -o IdentitiesOnly=yes "
                             "-o IdentityAgent=none -o StrictHostKeyChecking=ask -i " +
                                 sshd.clientKey().string()}},
        "SFTP");
    expectEveryCheckPassed(run, launch.canMirror);
    // Equal files could come from a fresh download: the server read only what the partial file lacked
    // and the partial file's last 64 KiB, which the resume compares.
    EXPECT_NE(sshd.log().find("data.bin\" bytes read 265536"), std::string::npos) << sshd.log();
    // The test folder is gone; the chroot keeps only its log socket's folder.
    for (const fs::directory_entry& entry : fs::directory_iterator(sshd.sftpRoot()))
        EXPECT_EQ(entry.path().filename(), "dev");
}

// An ordinary account that starts in its home folder, with the automatic protocol: the run trusts
// the host key as the SSH variants do, makes its folder where the account starts, checks it there
// and leaves the home as it found it.
TEST(SelfTestRunner, TheScenarioPassesWithTheAutomaticProtocolForAnAccountThatStartsInItsHome) {
    if (::geteuid() != 0) GTEST_SKIP() << "a local account needs root";
    test::TempHome home;
    const test::NormalLaunch launch = test::normalLaunch(home);
    ASSERT_TRUE(launch.canConnect && launch.canTransfer) << "the connect and transfer commands are built";
    test::TestAccount account(test::TestAccount::Home::own);
    ASSERT_TRUE(account.available());
    const fs::path accountHome = fs::path("/home") / account.name();
    std::set<std::string> before;
    for (const fs::directory_entry& entry : fs::directory_iterator(accountHome))
        before.insert(entry.path().filename().string());
    test::SshdServer sshd({.passwordLogin = true});
    const ScenarioRun run =
        runScenario(home,
                    "127.0.0.1:" + std::to_string(sshd.port()) + ":" + account.name() + ":" +
                        test::TestAccount::password(),
                    {{"QARVO_SELFTEST_SSH", "auto"},
                     {"QARVO_SSH_EXTRA",
                      "-F /dev/null -o GlobalKnownHostsFile=/dev/null -o IdentitiesOnly=yes "
                      "-o IdentityAgent=none -o PubkeyAuthentication=no -o StrictHostKeyChecking=ask"}},
                    "automatic, home folder");
    expectEveryCheckPassed(run, launch.canMirror);
    std::set<std::string> after;
    for (const fs::directory_entry& entry : fs::directory_iterator(accountHome))
        after.insert(entry.path().filename().string());
    EXPECT_EQ(after, before) << "the test folder went again";
}

} // namespace
} // namespace qarvo
