// Logins against a scripted server that answers USER with a one-time-password challenge and checks
// PASS with its own computation of the answer.
#include "FTPTestSession.h"
#include "ScriptedServer.h"

#include <gtest/gtest.h>

using namespace qarvo;
using namespace qarvo::test;

namespace {

// The scripted server and connect both get this phrase, so the two sides compute their answers
// from the same input; a test that wants a refusal passes something else.
const std::string passphrase = "This is a test.";

// The security number goes into the host unchanged. In these tests 1 leaves the choice of hash to
// the server's challenge, and 4 makes the client answer with SHA-1 whatever the keyword says.
HostSetting challengeHost(int port, int security) {
    HostSetting host = ftpHost("127.0.0.1", port, "otpuser");
    host.security = security;
    return host;
}

} // namespace

TEST(OneTimePasswordLogin, ChallengesOfEveryHashAreAnswered) {
    struct Case {
        const char* keyword;
        const char* algorithm;
        int security;
        const char* notice; // logged when the hash was detected from the reply
    };
    const std::vector<Case> cases = {
        {"otp-md5", "md5", 1, "MD5 used."},      {"OTP-SHA1", "sha1", 1, "SHA-1 used."},
        {"s/key", "md4", 1, "MD4(S/KEY) used."}, {"otp-md4", "md4", 1, "MD4(S/KEY) used."},
        {"otp-md5", "sha1", 4, nullptr}, // the host's choice wins over the keyword
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.keyword) + " as " + c.algorithm);
        ScriptedServer server("otp_server.py", {"--keyword", c.keyword, "--algorithm", c.algorithm,
                                                "--passphrase", passphrase});
        SessionLog log;
        auto client = makeSession(challengeHost(server.port(), c.security), testOptions(), log);
        bool warned = false;
        // No --sequence is passed here, so the challenge carries the script's own number, 499 as
        // the transform test sees it, far above the range that raises the warning.
        client->onOTPSequenceLow = [&] { warned = true; };
        ASSERT_NO_THROW(client->connect(passphrase));
        EXPECT_FALSE(warned);
        if (c.notice) {
            EXPECT_TRUE(log.contains(LogKind::info, c.notice));
        } else {
            // With a fixed hash nothing was detected, so none of the notices, which all end in
            // "used.", may appear.
            EXPECT_FALSE(log.mentions("used."));
        }
        // The command is logged with a fixed mask, and the phrase itself must not turn up in
        // another line either.
        EXPECT_TRUE(log.contains(LogKind::command, "PASS [xxxxxx]"));
        EXPECT_FALSE(log.mentions(passphrase));
        client->disconnect();
    }
}

TEST(OneTimePasswordLogin, LowSequenceWarnsTheOwner) {
    // The two numbers sit on either side of the limit: 10 must warn exactly once, 11 not at all.
    for (int sequence : {10, 11}) {
        SCOPED_TRACE(sequence);
        ScriptedServer server("otp_server.py",
                              {"--sequence", std::to_string(sequence), "--passphrase", passphrase});
        SessionLog log;
        auto client = makeSession(challengeHost(server.port(), 1), testOptions(), log);
        int warnings = 0;
        client->onOTPSequenceLow = [&] { ++warnings; };
        client->connect(passphrase);
        EXPECT_EQ(warnings, sequence <= 10 ? 1 : 0);
    }
}

TEST(OneTimePasswordLogin, WrongPassphraseIsRefusedAndUnansweredChallengeIsLogged) {
    {
        ScriptedServer server("otp_server.py", {"--passphrase", passphrase});
        SessionLog log;
        auto client = makeSession(challengeHost(server.port(), 1), testOptions(), log);
        EXPECT_EQ(errorOf([&] { client->connect("not the phrase"); }), "Cannnot login.");
    }
    {
        // A challenge without a seed cannot be answered: the failure is logged and an empty PASS goes.
        ScriptedServer server("otp_server.py", {"--seed", "-", "--passphrase", passphrase});
        SessionLog log;
        auto client = makeSession(challengeHost(server.port(), 1), testOptions(), log);
        EXPECT_EQ(errorOf([&] { client->connect(passphrase); }), "Cannnot login.");
        EXPECT_TRUE(log.contains(LogKind::error, "Cannnot process One-time Password."));
        // Command 0 is USER, so index 1 is the answer to the challenge; nothing after the space
        // shows that PASS was sent empty.
        EXPECT_EQ(server.commands().at(1), "PASS ");
    }
}

TEST(OneTimePasswordLogin, PasswordTransformReplacesTheStep) {
    ScriptedServer server("otp_server.py", {"--passphrase", passphrase});
    SessionLog log;
    auto client = makeSession(challengeHost(server.port(), 1), testOptions(), log);
    std::string seenReply;
    // The hook gets the password given to connect, the server's challenge text and the host's
    // security number, and what it returns is sent as PASS as it stands. The login then fails,
    // since the server expects the computed answer.
    client->passwordTransform = [&](const std::string& password, const std::string& reply, int security) {
        seenReply = reply;
        EXPECT_EQ(password, "given");
        EXPECT_EQ(security, 1);
        return std::string("transformed");
    };
    EXPECT_EQ(errorOf([&] { client->connect("given"); }), "Cannnot login.");
    EXPECT_EQ(server.commands().at(1), "PASS transformed");
    EXPECT_NE(seenReply.find("otp-md5 499 ke1234"), std::string::npos);
    // No hash notice means the built-in detection did not run beside the hook.
    EXPECT_FALSE(log.mentions("used."));
}
