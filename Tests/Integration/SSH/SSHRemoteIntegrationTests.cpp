/*
 * Drives SSHRemote, a session that runs shell commands and, when asked to, an SFTP channel through
 * a shared SSHMaster. Each session takes over a use obtained from keyMaster and gives it back in
 * close, so these tests never call SSHMaster::release themselves. NoSftpTest supplies a server
 * without SFTP, for the fallback and the refusal.
 */
#include "SSH/SFTPSession.h"
#include "SSH/SSHRemote.h"
#include "Session/FTPError.h"
#include "SshdTest.h"

#include <pwd.h>
#include <unistd.h>

using namespace qarvo;
using qarvo::test::LogRecorder;
using qarvo::test::SshdServer;
using qarvo::test::SshdTest;

namespace {

// Asks the user database and not HOME, as sshd starts a session in the folder listed there.
// Without an entry the result is "/".
std::string homeFolder() {
    const passwd* entry = ::getpwuid(::geteuid());
    return entry ? entry->pw_dir : "/";
}

class NoSftpTest : public SshdTest {
protected:
    NoSftpTest() : SshdTest({.sftp = false}) {}
};

} // namespace

TEST_F(SshdTest, SftpSessionStartsInTheServersFolder) {
    auto master = keyMaster();
    SSHRemote remote(true, master, false, nullptr, 10);
    EXPECT_TRUE(remote.isSFTP());
    EXPECT_TRUE(remote.hasSFTPChannel());
    EXPECT_EQ(text(remote.cwd), homeFolder());
    remote.close();
    EXPECT_EQ(SSHMaster::registered(
                  SSHMaster::registryKey(master->host(), master->port(), master->user(), master->keyFile())),
              nullptr);
}

TEST_F(SshdTest, ScpSessionTakesItsFolderFromPwd) {
    auto master = keyMaster();
    SSHRemote remote(false, master, false, nullptr, 10);
    EXPECT_FALSE(remote.isSFTP());
    EXPECT_FALSE(remote.hasSFTPChannel());
    EXPECT_EQ(text(remote.cwd), homeFolder());
    remote.close();
}

TEST_F(SshdTest, ShellCommandsReportStatusOutputAndErrorLine) {
    auto master = keyMaster();
    SSHRemote remote(false, master, false, nullptr, 10);
    // The doubled backslash reaches the shell as a single one and its printf makes the line break,
    // so the output is three bytes with no line end added.
    const auto ok = remote.run(bytesOf("printf 'a\\nb'"), true);
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(text(ok.output), "a\nb");

    const Bytes failing = bytesOf("echo 'mkdir: cannot create directory' >&2; exit 1");
    const auto unchecked = remote.run(failing, false);
    EXPECT_EQ(unchecked.status, 1);
    ASSERT_FALSE(unchecked.messages.empty());
    EXPECT_EQ(unchecked.messages.back(), "mkdir: cannot create directory");
    try {
        remote.run(failing, true);
        FAIL() << "a failing command passed the check";
    } catch (const FTPError& e) {
        EXPECT_EQ(e.message(), "mkdir: cannot create directory");
    }
    try {
        // Nothing is written to stderr here, so the message falls back to the exit status; above,
        // the last stderr line became the message.
        remote.run(bytesOf("exit 3"), true);
        FAIL() << "a failing command passed the check";
    } catch (const FTPError& e) {
        EXPECT_EQ(e.message(), "Command failed (status 3).");
    }
    remote.close();
}

TEST_F(SshdTest, CancelEndsTheIdleChannelButKeepsSftpModeAndTheMaster) {
    auto master = keyMaster();
    SSHRemote remote(true, master, false, nullptr, 10);
    // Fetched before the cancel, because afterwards the session has no channel to ask, and the
    // exit of its process still has to be checked.
    auto channel = remote.sftpChannel();
    remote.cancel();
    EXPECT_TRUE(remote.isCancelled());
    EXPECT_FALSE(remote.hasSFTPChannel());
    EXPECT_TRUE(remote.isSFTP());
    EXPECT_EQ(channel->process().waitExit(10).has_value(), true);
    EXPECT_TRUE(master->check());
    remote.close(); // nothing left to terminate; the master use still goes back
    EXPECT_FALSE(master->check());
}

TEST_F(SshdTest, ClosingOneSessionLeavesTheOtherWorking) {
    auto first = keyMaster();
    auto second = keyMaster();
    SSHRemote one(true, first, false, nullptr, 10);
    SSHRemote two(true, second, false, nullptr, 10);
    one.close();
    // Both sessions use one master, so the close took its count from 2 to 1. The open SFTP channel
    // and a new shell command are both tried, as either could fail alone.
    EXPECT_EQ(text(two.sftpChannel()->realpath(bytesOf("/tmp/.."))), "/");
    EXPECT_EQ(two.run(bytesOf("echo alive"), true).output, bytesOf("alive\n"));
    two.close();
}

TEST_F(NoSftpTest, WithoutSftpTheSessionFallsBackToScpOrFails) {
    LogRecorder log;
    auto master = keyMaster();
    SSHRemote remote(true, master, true, log.callback(), 10);
    EXPECT_FALSE(remote.isSFTP());
    EXPECT_EQ(text(remote.cwd), homeFolder());
    EXPECT_TRUE(log.has(LogKind::info, "SFTP is not available. Using SCP."));
    try {
        // The third argument allows the fallback: true gave an SCP session above, false makes the
        // constructor throw.
        SSHRemote refused(true, master, false, nullptr, 10);
        FAIL() << "SFTP started on a server without it";
    } catch (const FTPError& e) {
        // Through a master the refusal is the master's business; the client may only say it ended.
        EXPECT_EQ(e.message().rfind("Cannot start SFTP. (", 0), 0u) << e.message();
    }
    remote.close();
}
