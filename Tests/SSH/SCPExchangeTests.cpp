// The scp exchanges against a scripted peer in place of ssh: what is sent for every line the source
// may send (time lines, empty files, error lines, broken headers, an early end) and the exact bytes
// an upload puts on the wire.
#include "SSH/SSHFileOperations.h"
#include "SSH/SSHMaster.h"
#include "SSH/SSHProcess.h"
#include "SSH/SSHRemote.h"
#include "Session/FTPError.h"
#include "TempDir.h"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace qarvo;
using qarvo::test::readFile;
using qarvo::test::TempDir;

namespace {

const std::string zero(1, '\0');

class SCPExchange : public ::testing::Test {
protected:
    SCPExchange() {
        SSHProcess::setSSHProgram(std::string(QARVO_TEST_FIXTURES) + "/ssh_peer.sh");
        setenv("QARVO_TEST_SCP_INPUT", (dir / "input").c_str(), 1);
        remote = std::make_unique<SSHRemote>(
            false, std::make_shared<SSHMaster>("127.0.0.1", 22, "u", "", (dir / "socket").string()), false,
            nullptr, 10);
    }
    ~SCPExchange() override {
        SSHProcess::setSSHProgram(std::nullopt);
        for (const char* name : {"QARVO_TEST_SCP_INPUT", "QARVO_TEST_SCP_OUTPUT", "QARVO_TEST_SCP_TAKE"})
            unsetenv(name);
    }

    // The peer's command line and what it received, or the error the transfer ended with.
    struct Outcome {
        std::string received;
        std::string sent;
        std::string error;
    };

    Outcome download(const std::string& peerOutput, const char* take = nullptr) {
        setenv("QARVO_TEST_SCP_OUTPUT", peerOutput.c_str(), 1);
        if (take) setenv("QARVO_TEST_SCP_TAKE", take, 1);
        Outcome outcome;
        try {
            remote->files().download(bytesOf("x"), 0, [&](std::span<const std::uint8_t> block) {
                outcome.received.append(block.begin(), block.end());
            });
        } catch (const FTPError& e) {
            outcome.error = e.message();
        }
        outcome.sent = readFile(dir / "input");
        return outcome;
    }

    Outcome upload(const std::string& path, const std::string& content, const std::string& peerOutput) {
        setenv("QARVO_TEST_SCP_OUTPUT", peerOutput.c_str(), 1);
        Outcome outcome;
        bool given = false;
        try {
            remote->files().upload(
                bytesOf(path), 0, true, std::int64_t(content.size()), [&]() -> std::span<const std::uint8_t> {
                    EXPECT_FALSE(content.empty()) << "asked for an empty file's bytes";
                    if (std::exchange(given, true)) return {};
                    return {reinterpret_cast<const std::uint8_t*>(content.data()), content.size()};
                });
        } catch (const FTPError& e) {
            outcome.error = e.message();
        }
        outcome.sent = readFile(dir / "input");
        return outcome;
    }

    TempDir dir;
    std::unique_ptr<SSHRemote> remote;
};

} // namespace

TEST_F(SCPExchange, DownloadFollowsWhatTheSourceSends) {
    struct Case {
        std::string peer, received, error;
        // Zero bytes sent back, the ready byte included. Only counted when the transfer ends
        // normally: a failed one ends the peer, which may not have recorded its last input yet.
        int acknowledgements = 0;
    };
    const Case cases[] = {
        {"T1700000000 0 1700000000 0\\nC0644 5 a b c\\nhello\\0", "hello", "", 4}, // time line acknowledged
        {"C0644 0 empty.txt\\n\\0", "", "", 3},
        {"C0644 3 name with  spaces\\nabc\\0", "abc", "", 3},
        {"\\01scp: /x: No such file or directory\\n", "", "scp: /x: No such file or directory"},
        {"\\02   \\n", "", "SCP transfer failed."},
        {"C0644\\n", "", "Invalid SCP response."},
        {"C0644 12x name\\n", "", "Invalid SCP response."},
        {"C0644 -3 name\\n", "", "Invalid SCP response."},
        {"C0644 3 n\\nabc\\01n: read error\\n", "abc", "n: read error"}, // failed end status
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.peer);
        const Outcome outcome = download(c.peer);
        EXPECT_EQ(outcome.error, c.error);
        EXPECT_EQ(outcome.received, c.received);
        const std::string command = "scp -f '/remote/x'\n";
        if (c.error.empty())
            EXPECT_EQ(outcome.sent, command + std::string(std::size_t(c.acknowledgements), '\0'));
        else
            EXPECT_EQ(outcome.sent.substr(0, command.size()), command);
    }
}

TEST_F(SCPExchange, ASourceThatEndsEarlyNeverCompletesTheDownload) {
    const Outcome outcome = download("C0644 10 n\\nabc", "2");
    EXPECT_EQ(outcome.error.rfind("Connection closed.", 0), 0u) << outcome.error;
    EXPECT_EQ(outcome.received, "");
}

TEST_F(SCPExchange, UploadSendsTheHeaderTheAnnouncedBytesAndTheEndMark) {
    Outcome outcome = upload("a b", "hello", "\\0\\0\\0");
    EXPECT_EQ(outcome.error, "");
    EXPECT_EQ(outcome.sent, "scp -t '/remote/a b'\nC0644 5 a b\nhello" + zero);

    outcome = upload("up/", "", "\\0\\0\\0");
    EXPECT_EQ(outcome.error, "");
    EXPECT_EQ(outcome.sent, "scp -t '/remote/up/'\nC0644 0 up\n" + zero) << "the last component names it";

    outcome = upload("ro", "hello", "\\0\\01scp: /remote/ro: Permission denied\\n");
    EXPECT_EQ(outcome.error, "scp: /remote/ro: Permission denied");
    EXPECT_EQ(outcome.sent.rfind("scp -t '/remote/ro'\n", 0), 0u);
}
