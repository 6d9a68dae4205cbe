/*
 * Drives whole FTPClient sessions over SSH against the test server's sshd, from connect() through
 * commands and transfers to disconnect(). The fixtures turn that server into a HostSetting, wrap
 * it in a client with a log recorder, and look up the shared SSHMaster the session should have
 * registered. Checks look at both ends: what the client reports, logs or throws, and what lies in
 * the server's folders, which the tests read directly from the local disk. Where SFTP and SCP
 * should behave alike, one test body loops over both protocols and opens a new session in each
 * round.
 */
#include "FTP/FTPClient.h"
#include "SSH/SSHMaster.h"
#include "Session/FTPError.h"
#include "SshdHost.h"
#include "SshdTest.h"
#include "TempDir.h"
#include "Text/FileItem.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

using namespace qarvo;
using qarvo::test::LogRecorder;
using qarvo::test::SshdServer;
using qarvo::test::SshdTest;
using qarvo::test::TestAccount;

namespace fs = std::filesystem;

namespace {

// Inherits SshdTest's constructors, so a derived fixture can hand over server options such as
// {.sftp = false}, while plain SessionTest runs with the defaults.
class SessionTest : public SshdTest {
protected:
    using SshdTest::SshdTest;

    // The protocol is the one thing a test picks here. It is not part of the registry key, so
    // registeredFor(host()) also fits a session that was opened with another protocol.
    HostSetting host(std::int64_t protocol = HostSetting::protocolSFTP) {
        // Blanks around the address must not keep ssh from connecting.
        HostSetting setting = sshdHost(server, std::nullopt, protocol);
        // A space in front and a tab behind: the client must trim both, since registeredFor()
        // looks under the bare address and the expected log line shows it without blanks.
        setting.hostAdrs = " 127.0.0.1\t";
        return setting;
    }
    // Only builds the client. Nothing connects until the test calls connect(), which leaves room
    // to set callbacks, options or text codes first. The recorder must outlive the client that
    // logs to it, so the tests declare it first.
    std::unique_ptr<FTPClient> session(const HostSetting& setting, LogRecorder& log) {
        auto client = std::make_unique<FTPClient>(setting);
        client->log = log.callback();
        client->timeout = 10;
        return client;
    }
    // Gives null when no master is registered under the key, which is how the tests see that a
    // session gave its master up. User and key file come from the setting, so a test that changes
    // them has to pass the changed setting, not host().
    std::shared_ptr<SSHMaster> registeredFor(const HostSetting& setting) {
        return SSHMaster::registered(
            SSHMaster::registryKey("127.0.0.1", server.port(), setting.userName, setting.sshKeyFile));
    }
};

// Runs the server with password login switched on and adds an account whose password the tests
// know.
class PasswordTest : public SessionTest {
protected:
    PasswordTest() : SessionTest({.passwordLogin = true}) {}

    // An SCP host for the throwaway account, with no key to fall back on.
    HostSetting accountHost() {
        auto setting = host(HostSetting::protocolSCP);
        setting.userName = account.name();
        setting.sshKeyFile.clear();
        return setting;
    }

    // GoogleTest builds a new fixture for each test, so the account belongs to one test. Making it
    // needs root, so a test asks available() before it uses the account and skips otherwise.
    TestAccount account;
};

// Login works on this server but starting SFTP fails, which keeps "cannot connect" and "cannot
// start SFTP" apart.
class NoSftpSessionTest : public SessionTest {
protected:
    NoSftpSessionTest() : SessionTest({.sftp = false}) {}
};

} // namespace

TEST_F(SessionTest, KeyLoginOpensAnSftpSessionInTheServersFolder) {
    LogRecorder log;
    auto client = session(host(), log);
    client->connect("");
    // 1 is what the client reports while it works over SFTP; the SCP tests in this file expect 2.
    EXPECT_EQ(client->activeProtocol(), 1);
    EXPECT_TRUE(client->isConnected());
    EXPECT_EQ(client->encoding(), KanjiCode::utf8n);
    EXPECT_TRUE(log.has(LogKind::info, "Connecting with SFTP (SSH)."));
    EXPECT_TRUE(
        log.has(LogKind::info, "Connecting to host 127.0.0.1 (" + std::to_string(server.port()) + ")."));
    EXPECT_TRUE(log.has(LogKind::info, "Connected."));
    // The folder depends on the machine and the server's user, so only its form is checked: it has
    // to be an absolute path.
    const std::string expectedHome = client->currentDirectory();
    EXPECT_FALSE(expectedHome.empty());
    EXPECT_EQ(expectedHome.front(), '/');
    client->disconnect();
    // This session was the master's one user, so disconnecting must also take the master out of
    // the registry.
    EXPECT_EQ(registeredFor(host()), nullptr);
}

TEST_F(SessionTest, EmptyHostFailsBeforeAnythingIsLogged) {
    LogRecorder log;
    auto setting = host();
    // Nothing but blanks, so the check for an empty host has to look at the trimmed address, and
    // has to come before the first "Connecting" line.
    setting.hostAdrs = " \t ";
    auto client = session(setting, log);
    try {
        client->connect("");
        // FAIL() records the failure and returns from the test. It does not throw, so the catch
        // below cannot swallow it.
        FAIL();
    } catch (const FTPError& e) {
        EXPECT_EQ(e.message(), "Host not specified.");
    }
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(SessionTest, PassphraseGoesToTheTextQuestionAndCancellingFails) {
    auto setting = host(HostSetting::protocolSCP);
    // An encrypted key makes ssh ask for its passphrase, and that question has to arrive at
    // askSSHText.
    setting.sshKeyFile = server.passphraseKey().string();
    {
        LogRecorder log;
        auto client = session(setting, log);
        std::vector<std::string> asked;
        client->askSSHText = [&](const std::string& prompt) -> std::optional<std::string> {
            asked.push_back(prompt);
            // No value means the user cancelled; connect() then has to fail instead of trying an
            // empty passphrase.
            return std::nullopt;
        };
        EXPECT_THROW(client->connect(""), FTPError);
        // One question and no more: a cancel must not bring the same prompt up again. It is an
        // ASSERT because asked[0] is read next.
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_NE(asked[0].find("passphrase"), std::string::npos) << asked[0];
        // A failed login must leave no master behind, or the next connect with this setting could
        // find it and skip the passphrase.
        EXPECT_EQ(registeredFor(setting), nullptr);
    }
    // The same setting with the right answer connects, which shows that the failure above came
    // from the cancel and not from the key.
    LogRecorder log;
    auto client = session(setting, log);
    client->askSSHText = [](const std::string&) {
        return std::optional<std::string>(SshdServer::passphrase());
    };
    client->connect("");
    EXPECT_EQ(client->activeProtocol(), 2);
    client->disconnect();
}

TEST_F(SessionTest, UnknownHostKeyIsTheUsersDecision) {
    // The server's key is not in this file yet, so ssh cannot recognise the host and has to ask.
    useKnownHosts(server.emptyKnownHosts());
    // -1 leaves askSSHHostKey unset and 0 installs one that says no. Both must fail, and neither
    // may get the key written down, or the accepting session further on would see no question.
    for (int answer : {-1, 0}) { // no callback, then a refusal
        SCOPED_TRACE(answer);
        LogRecorder log;
        auto client = session(host(), log);
        if (answer == 0) client->askSSHHostKey = [](const std::string&) { return false; };
        try {
            client->connect("");
            FAIL() << "an unknown host key was accepted";
        } catch (const FTPError& e) {
            // rfind() with position 0 can match only at the start, so this is a prefix test; the
            // reason inside the brackets is left open.
            EXPECT_EQ(e.message().rfind("Cannot connect to host 127.0.0.1. (", 0), 0u) << e.message();
        }
    }
    LogRecorder log;
    auto client = session(host(), log);
    std::string question;
    client->askSSHHostKey = [&](const std::string& message) {
        question = message;
        return true;
    };
    client->connect("");
    EXPECT_NE(question.find("fingerprint"), std::string::npos) << question;
    EXPECT_NE(question.find("(yes/no"), std::string::npos) << question;
    // After the yes, ssh adds the host key to the known hosts file, so the file that began without
    // it now has an ed25519 entry.
    EXPECT_NE(qarvo::test::readFile(server.emptyKnownHosts()).find("ssh-ed25519"), std::string::npos);
    client->disconnect();
}

TEST_F(PasswordTest, WrongPasswordIsAskedAgainAndTheNewOneKept) {
    if (!account.available()) GTEST_SKIP() << "needs root to make a test account";
    const auto setting = accountHost();
    LogRecorder log;
    auto client = session(setting, log);
    std::vector<bool> retries;
    // Records the flag of each call. connect() tries the password it was given first, so the one
    // question here comes after a rejection and carries retry = true.
    client->askPassword = [&](bool retry) -> std::optional<std::string> {
        retries.push_back(retry);
        return TestAccount::password();
    };
    client->connect("not the password");
    EXPECT_EQ(retries, std::vector<bool>{true});
    // The answer that worked can be read back afterwards. When the stored password was right there
    // is nothing to read back, as the next test checks.
    EXPECT_EQ(client->reenteredPassword(), TestAccount::password());
    // The remote shell expands $USER, so this proves the login reached the test account and not
    // the user who runs the tests.
    EXPECT_EQ(client->command("echo $USER").text, account.name());
    client->disconnect();
}

TEST_F(PasswordTest, StoredPasswordIsOfferedOnceWithoutAsking) {
    if (!account.available()) GTEST_SKIP() << "needs root to make a test account";
    const auto setting = accountHost();
    LogRecorder log;
    auto client = session(setting, log);
    int asked = 0;
    client->askPassword = [&](bool) -> std::optional<std::string> {
        ++asked;
        // A needless question would show twice: in the count, and as a cancelled login that makes
        // connect() throw.
        return std::nullopt;
    };
    client->connect(TestAccount::password());
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(client->reenteredPassword(), std::nullopt);
    // Searches the whole recorded log, so the password may not turn up in an info, command or
    // reply line either.
    EXPECT_FALSE(log.mentions(TestAccount::password()));
    client->disconnect();
}

TEST_F(SessionTest, TwoSessionsShareOneMasterAndStopAllEndsIt) {
    LogRecorder log1, log2;
    auto first = session(host(), log1);
    // Same address, port, user and key file as the first, hence the same registry key: the second
    // connect joins the running master.
    auto second = session(host(HostSetting::protocolSFTP), log2);
    first->connect("");
    second->connect("");
    auto master = registeredFor(host());
    ASSERT_NE(master, nullptr);
    // Counts the sessions using the master; the pointer held by this test does not add to it.
    EXPECT_EQ(master->refCount(), 2);
    // Takes the count from 2 to 1, so the master has to keep running for the second session, whose
    // command must still be answered.
    first->disconnect();
    EXPECT_EQ(second->command("echo still here").text, "still here");
    const std::string socket = master->controlPath();
    SSHMaster::stopAll();
    // The control socket is gone once the master has ended, even though the second session had not
    // disconnected.
    EXPECT_FALSE(fs::exists(socket));
    // disconnect() has to cope with a master that was stopped underneath it.
    second->disconnect();
}

TEST_F(SessionTest, MissingStartFolderIsLoggedAndTheSessionStays) {
    auto setting = host();
    setting.remoteInitDir = "/no/such/folder";
    LogRecorder log;
    auto client = session(setting, log);
    client->connect("");
    EXPECT_TRUE(client->isConnected());
    // The client must not claim a folder the server refused; it stays in the one it really has.
    EXPECT_NE(client->currentDirectory(), "/no/such/folder");
    bool errorLogged = false;
    for (const auto& [kind, text] : log.lines)
        errorLogged = errorLogged || kind == LogKind::error;
    EXPECT_TRUE(errorLogged);
    client->disconnect();
}

TEST_F(SessionTest, FileCommandsQuoteAwkwardNamesInBothModes) {
    const fs::path work = server.folder() / "work";
    fs::create_directory(work);
    for (auto protocol : {HostSetting::protocolSFTP, HostSetting::protocolSCP}) {
        SCOPED_TRACE(protocol);
        auto setting = host(protocol);
        setting.remoteInitDir = work.string();
        LogRecorder log;
        auto client = session(setting, log);
        client->connect("");
        EXPECT_EQ(client->currentDirectory(), work.string());

        // Apostrophe, double quotes, non-ASCII letters, a command substitution and a space at the
        // end. With a gap in the quoting the shell would run the touch and leave a file named
        // pwned, which the checks at the end of the round look for.
        const std::string folder = "it's a \"folder\" 日本 $(touch pwned) ";
        client->makeDirectory(folder);
        EXPECT_TRUE(fs::is_directory(work / folder));
        client->changeDirectory(folder);
        EXPECT_EQ(client->currentDirectory(), (work / folder).string());
        // The command runs in the client's current folder, so this catches a client whose own idea
        // of the folder differs from the server's. The name ends in a space, so trimming the reply
        // may take the line end but not the blank.
        EXPECT_EQ(client->command("pwd").text, (work / folder).string());

        qarvo::test::writeFile(work / folder / "a 'b'.txt", "12345");
        EXPECT_EQ(client->size("a 'b'.txt"), 5);
        client->chmod("a 'b'.txt", 0640);
        // 0640 is read and write for the owner, read for the group, nothing for others. perms::all
        // masks with 0777, which leaves the set-id and sticky bits out of the comparison.
        EXPECT_EQ(fs::status(work / folder / "a 'b'.txt").permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        // Unquoted, the semicolon would end the rename and start an rm of its own.
        client->rename("a 'b'.txt", "名前 ; rm -rf x");
        EXPECT_TRUE(fs::exists(work / folder / "名前 ; rm -rf x"));
        client->deleteFile("名前 ; rm -rf x");
        EXPECT_FALSE(fs::exists(work / folder / "名前 ; rm -rf x"));
        // The length keeps the zero byte in the string: 3 + 1 + 4 = 8. Passed on as a C string the
        // name would shrink to "nul" and make the wrong folder, so it has to be refused.
        EXPECT_THROW(client->makeDirectory(std::string("nul\0name", 8)), FTPError);

        client->changeDirectory("..");
        EXPECT_EQ(client->currentDirectory(), work.string());
        // Also clears the way for the next protocol, which makes the same folder in the same place
        // again.
        client->removeDirectory(folder);
        EXPECT_FALSE(fs::exists(work / folder));
        EXPECT_FALSE(fs::exists(work / "pwned"));
        // A stray touch would land in the folder its shell ran in, so the server's home folder is
        // checked as well as the work folder.
        EXPECT_FALSE(fs::exists(server.folder() / "home" / "pwned"));
        client->disconnect();
    }
}

TEST_F(SessionTest, RawCommandAnswersLikeAReplyAndLogsItsMaskedForm) {
    LogRecorder log;
    auto client = session(host(HostSetting::protocolSCP), log);
    client->connect("");
    // The second argument is what the log shows instead of the command. The token's echo goes to
    // /dev/null, so the log could get it only from the command text.
    const auto reply =
        client->command("printf 'one\\n\\ntwo\\n'; echo secret-token >/dev/null", "printf [masked]");
    EXPECT_EQ(reply.code, 200);
    // The blank line in the middle stays and just the final line end is cut: "one\n\ntwo\n"
    // becomes "one\n\ntwo".
    EXPECT_EQ(reply.text, "one\n\ntwo");
    EXPECT_TRUE(log.has(LogKind::command, "printf [masked]"));
    EXPECT_FALSE(log.mentions("secret-token"));
    EXPECT_TRUE(log.has(LogKind::reply, "one"));
    EXPECT_TRUE(log.has(LogKind::reply, "two"));
    const auto failed = client->command("echo broken >&2; exit 1");
    // An exit status other than 0 becomes code 500, as 0 became 200 above. What the command wrote
    // to stderr goes to the log, not into the reply's text.
    EXPECT_EQ(failed.code, 500);
    EXPECT_EQ(failed.text, "");
    EXPECT_TRUE(log.has(LogKind::reply, "broken"));
    client->disconnect();
}

TEST_F(SessionTest, AutomaticHostWithoutAnFtpServerFallsBackToSftp) {
    LogRecorder log;
    auto client = session(host(HostSetting::protocolAuto), log);
    client->connect("");
    // Automatic mode looks for an FTP server first; once it has turned to SSH it prefers SFTP.
    EXPECT_EQ(client->activeProtocol(), 1);
    EXPECT_TRUE(log.has(LogKind::info, "No FTP server responded. Trying SFTP / SCP (SSH)."));
    client->disconnect();
}

TEST_F(NoSftpSessionTest, AutomaticHostFallsBackToScpWhenSftpIsMissing) {
    LogRecorder log;
    auto client = session(host(HostSetting::protocolAuto), log);
    client->connect("");
    // Two steps back within one connect(): no FTP server answers, then SFTP will not start, which
    // leaves SCP, reported as 2.
    EXPECT_EQ(client->activeProtocol(), 2);
    EXPECT_TRUE(log.has(LogKind::info, "SFTP is not available. Using SCP."));
    client->disconnect();

    LogRecorder sftpLog;
    // A host set to SFTP by name must fail here instead of sliding to SCP as the automatic one
    // did.
    auto sftpOnly = session(host(HostSetting::protocolSFTP), sftpLog);
    try {
        sftpOnly->connect("");
        FAIL() << "an SFTP host connected without SFTP";
    } catch (const FTPError& e) {
        EXPECT_EQ(e.message().rfind("Cannot start SFTP. (", 0), 0u) << e.message();
    }
    // The login had succeeded when SFTP failed to start, so connect() has to give the master back
    // before it throws.
    EXPECT_EQ(registeredFor(host()), nullptr);
}

// The session's own list, download and upload reach the SSH side in both protocols.
TEST_F(SessionTest, ListDownloadAndUploadGoThroughTheSession) {
    for (std::int64_t protocol : {HostSetting::protocolSFTP, HostSetting::protocolSCP}) {
        SCOPED_TRACE(protocol);
        qarvo::test::TempDir remoteFolder("qarvo-remote");
        qarvo::test::TempDir localFolder("qarvo-local");
        // 7 is odd, so i * 7 + 3 runs through all 256 byte values every 256 bytes. CR, LF, Ctrl-Z
        // and zero are among them, and a conversion of any of these would show.
        std::string payload(300'000, '\0');
        for (size_t i = 0; i < payload.size(); ++i)
            payload[i] = char(i * 7 + 3);
        qarvo::test::writeFile(localFolder / "source.bin", payload);
        LogRecorder log;
        auto client = session(host(protocol), log);
        client->connect("");
        client->changeDirectory(remoteFolder.path().string());
        // The first false makes this a binary transfer (the text tests pass true), and 0 starts it
        // at the beginning of the file.
        client->upload(localFolder / "source.bin", "copy of.bin", false, 0, false, "", [](std::int64_t) {});
        EXPECT_EQ(qarvo::test::readFile(remoteFolder / "copy of.bin"), payload);
        const auto entries = client->list(false);
        EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                                [](const FileItem& item) { return item.name == "copy of.bin"; }));
        client->download("copy of.bin", localFolder / "back.bin", false, 0, [](std::int64_t) {});
        EXPECT_EQ(qarvo::test::readFile(localFolder / "back.bin"), payload);
        client->disconnect();
    }
}

// A resume ends at the file's size: the server's where it tells one (SFTP's attributes), else the
// listing's (SCP's tail tells none). A file shortened on the server after it was listed, to a size
// still above the part, is a success over SFTP and cut short of the listing over SCP, whose bytes
// are kept for the next resume.
TEST_F(SessionTest, AResumeEndsAtTheServersSizeElseTheListedOne) {
    // The pattern repeats after 759 bytes (759 * 7 / 3 = 7 * 253). 759 does not divide a power of
    // two such as 32768, so a block of that size put one place off would not match.
    std::string file(300'000, '\0');
    for (size_t i = 0; i < file.size(); ++i)
        file[i] = char(i * 7 / 3 % 253);
    for (std::int64_t protocol : {HostSetting::protocolSFTP, HostSetting::protocolSCP}) {
        SCOPED_TRACE(protocol);
        qarvo::test::TempDir remoteFolder("qarvo-remote");
        qarvo::test::TempDir localFolder("qarvo-local");
        qarvo::test::writeFile(remoteFolder / "r.bin", file);
        // A true beginning of the server's file, so the resume's check of the bytes already here
        // passes and only the end of the file is in question.
        qarvo::test::writeFile(localFolder / "r.bin", file.substr(0, 200'000));
        LogRecorder log;
        auto client = session(host(protocol), log);
        client->connect("");
        client->changeDirectory(remoteFolder.path().string());
        const auto entries = client->list(false);
        const auto listed = std::find_if(entries.begin(), entries.end(),
                                         [](const FileItem& item) { return item.name == "r.bin"; });
        ASSERT_NE(listed, entries.end());
        ASSERT_EQ(listed->size, 300'000);
        // `listed` still says 300000 while the server now has 250000, and the first 200000 bytes
        // are untouched.
        fs::resize_file(remoteFolder / "r.bin", 250'000);
        EXPECT_EQ(qarvo::test::errorText([&] {
                      client->download("r.bin", localFolder / "r.bin", false, 200'000, nullptr, listed->size);
                  }),
                  protocol == HostSetting::protocolSFTP
                      ? "no error"
                      : "The data connection ended early (250000 of 300000 bytes)");
        EXPECT_TRUE(qarvo::test::readFile(localFolder / "r.bin") ==
                    file.substr(0, 250'000)); // too long to print

        // Both protocols left 250000 bytes here, and they are the beginning of the restored file.
        // The resume therefore starts at 250000, fetches the last 50000 and succeeds either way.
        qarvo::test::writeFile(remoteFolder / "r.bin", file);
        client->download("r.bin", localFolder / "r.bin", false, 250'000, nullptr, 300'000);
        EXPECT_TRUE(qarvo::test::readFile(localFolder / "r.bin") == file);
        client->disconnect();
    }
}

// An SSH server's files are Unix text: an ASCII transfer converts the text code only, so an upload
// keeps LF (an 11-byte file arrives as 11 bytes), while a download still turns CR LF into LF.
TEST_F(SessionTest, TextTransfersKeepLFLineEnds) {
    struct Case {
        const char* name;
        KanjiCode hostCode;
        std::string local, remote;
    };
    // The first text has no line end at its end, and none may be added. In the second, one letter
    // takes three bytes in UTF-8 and two in Shift_JIS, so 6 local bytes become 5 on the server:
    // the size of the local file is not the size to send.
    const Case cases[] = {
        {"same code", KanjiCode::noConversion, "hello\nworld", "hello\nworld"},
        {"Shift_JIS host", KanjiCode::sjis, "a\n\xE3\x81\x82\n", "a\n\x82\xA0\n"},
    };
    for (std::int64_t protocol : {HostSetting::protocolSFTP, HostSetting::protocolSCP}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(protocol) + " " + c.name);
            qarvo::test::TempDir remoteFolder("qarvo-remote");
            qarvo::test::TempDir localFolder("qarvo-local");
            qarvo::test::writeFile(localFolder / "note.txt", c.local);
            qarvo::test::writeFile(remoteFolder / "dos.txt", "x\r\ny\r\n");
            LogRecorder log;
            auto client = session(host(protocol), log);
            client->hostTextCode = c.hostCode;
            client->localTextCode = KanjiCode::utf8n;
            client->connect("");
            client->changeDirectory(remoteFolder.path().string());
            client->upload(localFolder / "note.txt", "note.txt", true, 0, false, "", nullptr);
            EXPECT_EQ(qarvo::test::readFile(remoteFolder / "note.txt"), c.remote);
            client->download("note.txt", localFolder / "back.txt", true, 0, nullptr);
            EXPECT_EQ(qarvo::test::readFile(localFolder / "back.txt"), c.local);
            client->download("dos.txt", localFolder / "dos.txt", true, 0, nullptr);
            EXPECT_EQ(qarvo::test::readFile(localFolder / "dos.txt"), "x\ny\n");
            // The local file's size is no offset in the server's file: text does not resume.
            EXPECT_EQ(qarvo::test::errorText(
                          [&] { client->download("dos.txt", localFolder / "dos.txt", true, 4, nullptr); }),
                      "Resume is not supported");
            // The refusal has to come before the local file is opened for writing, or its four
            // bytes would be lost.
            EXPECT_EQ(qarvo::test::readFile(localFolder / "dos.txt"), "x\ny\n");
            client->disconnect();
        }
    }
}

// With the option to remove the end-of-file mark, an ASCII upload ends at the local file's first
// Ctrl-Z over SFTP and SCP alike; SCP announces the size before the data, so the file on the
// server has exactly what came before the mark. A binary upload sends every byte.
TEST_F(SessionTest, RemoveEOFCutsTextUploadsAtTheFirstCtrlZ) {
    for (std::int64_t protocol : {HostSetting::protocolSFTP, HostSetting::protocolSCP}) {
        SCOPED_TRACE(protocol);
        qarvo::test::TempDir remoteFolder("qarvo-remote");
        qarvo::test::TempDir localFolder("qarvo-local");
        // The literal is split because a hex escape takes every hex digit that follows, and the d
        // of "dropped" is one: \x1Ad would be a single value too large for a char.
        qarvo::test::writeFile(localFolder / "note.txt", "kept\n\x1A"
                                                         "dropped\n");
        LogRecorder log;
        auto client = session(host(protocol), log);
        // Starts from the client's own options, so that nothing but the fields set here can
        // differ.
        Options options = client->options();
        options.rmEOF = true;
        options.timeOut = 10;
        client->setOptions(options);
        client->connect("");
        client->changeDirectory(remoteFolder.path().string());
        client->upload(localFolder / "note.txt", "note.txt", true, 0, false, "", nullptr);
        // Five bytes: the mark itself is not sent either.
        EXPECT_EQ(qarvo::test::readFile(remoteFolder / "note.txt"), "kept\n");
        // The same file as binary keeps its mark: 5 + 1 + 8 = 14 bytes arrive.
        client->upload(localFolder / "note.txt", "note.bin", false, 0, false, "", nullptr);
        EXPECT_EQ(qarvo::test::readFile(remoteFolder / "note.bin"), "kept\n\x1A"
                                                                    "dropped\n");
        client->disconnect();
    }
}

// Time stamps that go out without waiting still land, each on its own file, with later requests
// getting their own answers, and the last one before the session ends.
TEST_F(SessionTest, TimeStampsAfterUploadsHoldOnceTheSessionEnds) {
    using namespace std::chrono;
    for (std::int64_t protocol : {HostSetting::protocolSFTP, HostSetting::protocolSCP}) {
        SCOPED_TRACE(protocol);
        qarvo::test::TempDir remoteFolder("qarvo-remote");
        qarvo::test::TempDir localFolder("qarvo-local");
        qarvo::test::writeFile(localFolder / "source.txt", "stamped");
        LogRecorder log;
        auto client = session(host(protocol), log);
        client->connect("");
        client->changeDirectory(remoteFolder.path().string());
        const auto first = sys_days(year(2021) / 3 / 4) + hours(5);
        for (int i = 0; i < 3; ++i) {
            const std::string name = "f" + std::to_string(i);
            client->upload(localFolder / "source.txt", name, false, 0, false, "", [](std::int64_t) {});
            // A different day for each file, so a stamp that landed on the wrong one would show in
            // st_mtime.
            client->stampModificationTime(name, first + days(i));
        }
        EXPECT_EQ(client->list(false).size(), 3u);
        // The times are read only after this, since a stamp may still be on its way until
        // disconnect() has returned.
        client->disconnect();
        for (int i = 0; i < 3; ++i) {
            struct stat info {};
            ASSERT_EQ(::stat((remoteFolder / ("f" + std::to_string(i))).c_str(), &info), 0);
            EXPECT_EQ(info.st_mtime, system_clock::to_time_t(first + days(i))) << i;
        }
    }
}

// A cancel from another thread may meet a disconnect at any point; either sees the session whole.
TEST_F(SessionTest, CancelWhileDisconnectingIsSafe) {
    LogRecorder log;
    auto client = session(host(), log);
    client->connect("");
    std::atomic<bool> done{false};
    // Calls cancel() without a pause, so calls can fall before, during and after the disconnect;
    // one on a session already closed must do no harm.
    std::thread canceller([&] {
        while (!done)
            client->cancel();
    });
    client->disconnect();
    // Set after disconnect() has returned, so the cancelling lasts through all of it. The join
    // comes before the checks because the thread uses `client`.
    done = true;
    canceller.join();
    EXPECT_FALSE(client->isConnected());
    EXPECT_EQ(registeredFor(host()), nullptr);
}

// A session dropped without disconnect() gives its master back.
TEST_F(SessionTest, ADroppedSessionStopsItsMaster) {
    LogRecorder log;
    auto client = session(host(), log);
    client->connect("");
    // Copies the path while the master is still registered. The pointer from the lookup is gone at
    // the end of this statement, so the test does not keep the master alive itself.
    const std::string socket = registeredFor(host())->controlPath();
    // Destroying the client has to do the part of disconnect() that releases the master and ends
    // it.
    client.reset();
    EXPECT_EQ(registeredFor(host()), nullptr);
    EXPECT_FALSE(fs::exists(socket));
}
