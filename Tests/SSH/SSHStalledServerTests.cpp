// A server that stops answering, against a scripted peer in place of ssh: an SFTP reply, an scp
// read and a shell command's output each end after the time-out with the time-out message, the
// old local file stays, and only this session's client is ended.
#include "Platform/Bytes.h"
#include "SSH/SSHFileOperations.h"
#include "SSH/SSHLocalFileTransfer.h"
#include "SSH/SSHMaster.h"
#include "SSH/SSHProcess.h"
#include "SSH/SSHRemote.h"
#include "Session/FTPError.h"
#include "TempDir.h"
#include "Text/TransferCodeConverter.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace qarvo;
using qarvo::test::readFile;
using qarvo::test::TempDir;
using qarvo::test::writeFile;
using Clock = std::chrono::steady_clock;

namespace {

const std::string timedOut = "No response (timed out)";

class SSHStalledServer : public ::testing::Test {
protected:
    SSHStalledServer() {
        SSHProcess::setSSHProgram(std::string(QARVO_TEST_FIXTURES) + "/ssh_peer.sh");
        setenv("QARVO_TEST_SFTP_SCENARIO", "silent-read", 1);
        setenv("QARVO_TEST_SCP_INPUT", (dir / "input").c_str(), 1);
        // A header for ten bytes, three of them, and then nothing while the connection stays.
        setenv("QARVO_TEST_SCP_OUTPUT", "C0644 10 n\\nabc", 1);
        setenv("QARVO_TEST_SCP_STALL", "1", 1);
    }
    ~SSHStalledServer() override {
        SSHProcess::setSSHProgram(std::nullopt);
        for (const char* name : {"QARVO_TEST_SFTP_SCENARIO", "QARVO_TEST_SCP_INPUT", "QARVO_TEST_SCP_OUTPUT",
                                 "QARVO_TEST_SCP_STALL"})
            unsetenv(name);
    }

    std::unique_ptr<SSHRemote> remote(bool sftp) {
        auto made = std::make_unique<SSHRemote>(
            sftp, std::make_shared<SSHMaster>("127.0.0.1", 22, "u", "", (dir / "socket").string()), false,
            nullptr, 3.0);
        EXPECT_EQ(made->isSFTP(), sftp);
        return made;
    }

    // The error the action ended with and the seconds it took.
    static std::pair<std::string, double> timed(const std::function<void()>& action) {
        const auto start = Clock::now();
        std::string error = "(no error)";
        try {
            action();
        } catch (const FTPError& e) {
            error = e.message();
        }
        return {error, std::chrono::duration<double>(Clock::now() - start).count()};
    }

    TempDir dir;
};

} // namespace

TEST_F(SSHStalledServer, DownloadsEndAfterTheTimeOutAndKeepTheOldFile) {
    for (const bool sftp : {true, false}) {
        SCOPED_TRACE(sftp ? "SFTP" : "SCP");
        auto session = remote(sftp);
        writeFile(dir / "a.bin", "old");
        TransferCodeConverter converter(TransferCodeConverter::Direction::download, false, KanjiCode::utf8n,
                                        KanjiCode::utf8n, false, TransferCodeConverter::LocalLineEnding::lf,
                                        false, TransferCodeConverter::HostLineEnding::lf);
        const auto [error, seconds] = timed([&] {
            SSHLocalFileTransfer::download(*session, "/remote/a.bin", bytesOf("/remote/a.bin"), dir / "a.bin",
                                           0, converter, nullptr, std::nullopt);
        });
        EXPECT_EQ(error, timedOut);
        EXPECT_LT(seconds, 10.0);
        EXPECT_EQ(readFile(dir / "a.bin"), "old");
        EXPECT_FALSE(qarvo::test::holdsPartFile(dir.path()));
        session->close();
    }
}

TEST_F(SSHStalledServer, AShellCommandThatPrintsNothingEndsAfterTheTimeOut) {
    auto session = remote(false);
    const auto [error, seconds] = timed([&] { session->printWorkingFolder(bytesOf("sleep 6")); });
    EXPECT_EQ(error, timedOut);
    EXPECT_LT(seconds, 10.0);
    session->close();
}
