// Listings over SFTP and over the shell against a scripted peer in place of ssh: names that cannot
// stand as one path component are left out and reported, so the user hears of them as over FTP;
// the folder's own "." and ".." are not news.
#include "SSH/SSHLocalFileTransfer.h"
#include "SSH/SSHMaster.h"
#include "SSH/SSHProcess.h"
#include "SSH/SSHRemote.h"
#include "TempDir.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace qarvo;
using qarvo::test::TempDir;

namespace {

using namespace std::string_literals;

// "ls -lb" output for the shell; the SFTP peer lists the same names as raw bytes, with an empty
// one besides.
const char* const shellListing = "total 4\n"
                                 "drwxr-xr-x 2 u g 4096 Jan 01  2024 .\n"
                                 "drwxr-xr-x 9 u g 4096 Jan 01  2024 ..\n"
                                 "-rw-r--r-- 1 u g 5 Jan 01  2024 ../x\n"
                                 "-rw-r--r-- 1 u g 5 Jan 01  2024 a\\\\057b\n"
                                 "-rw-r--r-- 1 u g 5 Jan 01  2024 ..\n"
                                 "-rw-r--r-- 1 u g 5 Jan 01  2024 n\\\\000ul\n"
                                 "-rw-r--r-- 1 u g 5 Jan 01  2024 ok.txt\n";

class SSHListing : public ::testing::Test {
protected:
    SSHListing() {
        SSHProcess::setSSHProgram(std::string(QARVO_TEST_FIXTURES) + "/ssh_peer.sh");
        setenv("QARVO_TEST_SFTP_SCENARIO", "hostile-names", 1);
        setenv("QARVO_TEST_LS_OUTPUT", shellListing, 1);
    }
    ~SSHListing() override {
        SSHProcess::setSSHProgram(std::nullopt);
        unsetenv("QARVO_TEST_SFTP_SCENARIO");
        unsetenv("QARVO_TEST_LS_OUTPUT");
    }

    struct Outcome {
        std::vector<std::string> listed;
        std::vector<std::string> unsafe;
    };

    Outcome list(bool sftp) {
        SSHRemote remote(sftp,
                         std::make_shared<SSHMaster>("127.0.0.1", 22, "u", "", (dir / "socket").string()),
                         false, nullptr, 10);
        EXPECT_EQ(remote.isSFTP(), sftp);
        Outcome outcome{{}, {"left from an earlier listing"}};
        for (const FileItem& item :
             SSHLocalFileTransfer::list(remote, true, HostType::auto_, KanjiCode::utf8n, outcome.unsafe))
            outcome.listed.push_back(item.name);
        std::sort(outcome.unsafe.begin(), outcome.unsafe.end());
        remote.close();
        return outcome;
    }

    TempDir dir;
};

TEST_F(SSHListing, NamesThatAreNotOnePathComponentAreLeftOutAndReported) {
    struct Case {
        bool sftp;
        std::vector<std::string> unsafe; // sorted
    };
    const Case cases[] = {
        {true, {"", "..", "../x", "a/b", "n\0ul"s}},
        {false, {"..", "../x", "a/b", "n\0ul"s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sftp ? "SFTP" : "shell");
        const Outcome outcome = list(c.sftp);
        EXPECT_EQ(outcome.listed, std::vector<std::string>{"ok.txt"});
        EXPECT_EQ(outcome.unsafe, c.unsafe);
    }
}

} // namespace
