// Listing, transfers and file commands of an SSH session against a private sshd, each in SFTP mode
// and in SCP mode (scp and remote shell commands through the same master).
#include "SSH/SFTPSession.h"
#include "SSH/SSHFileOperations.h"
#include "SSH/SSHLocalFileTransfer.h"
#include "SSH/SSHRemote.h"
#include "Session/FTPError.h"
#include "SshdTest.h"
#include "Text/TransferCodeConverter.h"

#include <atomic>
#include <fstream>
#include <sys/stat.h>
#include <thread>

using namespace qarvo;
using qarvo::test::errorText;
using qarvo::test::LogRecorder;
using qarvo::test::readFile;
using qarvo::test::SshdTest;
using qarvo::test::writeFile;
namespace fs = std::filesystem;

namespace {

// Text mode is off and both sides have the same code and LF line ends, so bytes pass unchanged and
// the tests can compare files exactly. download() and upload() make a new converter per transfer,
// so no state carries over.
TransferCodeConverter binary(TransferCodeConverter::Direction direction) {
    return TransferCodeConverter(direction, false, KanjiCode::utf8n, KanjiCode::utf8n, false,
                                 TransferCodeConverter::LocalLineEnding::lf, false,
                                 TransferCodeConverter::HostLineEnding::lf);
}

// A file of `size` bytes that differ from block to block, written without holding it in memory.
void writePattern(const fs::path& file, std::int64_t size) {
    std::ofstream out(file, std::ios::binary);
    std::string chunk(1 << 20, '\0');
    // A byte's value depends on its position in the file, not in the chunk. Files of different
    // sizes therefore begin alike: the 40000 byte pattern is the beginning of the 100000 byte one,
    // which the resume tests rely on. With size 0 the loop does not run and an empty file remains.
    for (std::int64_t at = 0; at < size;) {
        const auto n =
            static_cast<std::size_t>(std::min<std::int64_t>(size - at, std::int64_t(chunk.size())));
        for (std::size_t i = 0; i < n; ++i)
            chunk[i] = static_cast<char>((at + std::int64_t(i)) * 7 / 3 % 253);
        out.write(chunk.data(), std::streamsize(n));
        at += std::int64_t(n);
    }
}

bool sameContents(const fs::path& a, const fs::path& b) {
    std::ifstream left(a, std::ios::binary), right(b, std::ios::binary);
    // The streams are tested first, so a missing file gives false before file_size() could throw
    // for it. Equal sizes mean the loop need not handle one file ending early.
    if (!left || !right || fs::file_size(a) != fs::file_size(b)) return false;
    std::string x(1 << 20, '\0'), y(1 << 20, '\0');
    // The last read comes up short and ends the loop, but only after its gcount() bytes were
    // compared. A size that is an exact multiple of 1 MiB takes one more round, which compares
    // zero bytes.
    while (left && right) {
        left.read(x.data(), std::streamsize(x.size()));
        right.read(y.data(), std::streamsize(y.size()));
        if (left.gcount() != right.gcount() ||
            x.compare(0, std::size_t(left.gcount()), y, 0, std::size_t(left.gcount())))
            return false;
    }
    return true;
}

// Works one layer below FTPClient: the test holds the master and the SSHRemote itself and calls
// the transfers and file commands on them. The parameter is true for SFTP and false for SCP.
class SSHFiles : public SshdTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        master = keyMaster();
        remote = std::make_unique<SSHRemote>(GetParam(), master, false, log.callback(), 10);
        fs::create_directories(remoteDir);
        fs::create_directories(localDir);
        // Makes the plain names used in the tests resolve in remoteDir. Both folders are on this
        // machine, so a test can prepare and inspect the server's side directly.
        remote->changeDirectory(bytesOf(remoteDir.string()));
    }
    // Closes whichever SSHRemote is current, which after a cancelled SFTP transfer is not the one
    // SetUp() made.
    void TearDown() override { remote->close(); }

    // The name is passed as text and as raw bytes. An offset other than 0 resumes and has to equal
    // the target's present size.
    void download(const std::string& name, const fs::path& target, std::int64_t offset = 0,
                  SSHLocalFileTransfer::Progress progress = nullptr) {
        auto converter = binary(TransferCodeConverter::Direction::download);
        SSHLocalFileTransfer::download(*remote, name, bytesOf(name), target, offset, converter, progress,
                                       std::nullopt);
    }
    void upload(const fs::path& source, const std::string& name, std::int64_t offset = 0,
                SSHLocalFileTransfer::Progress progress = nullptr) {
        auto converter = binary(TransferCodeConverter::Direction::upload);
        SSHLocalFileTransfer::upload(*remote, source, name, bytesOf(name), offset, converter, progress);
    }

    std::shared_ptr<SSHMaster> master;
    std::unique_ptr<SSHRemote> remote;
    // Can be built from `home` here because the base class, which owns it, is constructed first.
    const fs::path remoteDir = home.path() / "remote";
    const fs::path localDir = home.path() / "local";
    LogRecorder log;
};

// Gives test names that end in SFTP or SCP instead of a bare index.
std::string modeName(const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "SFTP" : "SCP";
}

} // namespace

TEST_P(SSHFiles, BoundarySizesRoundTripByteForByte) {
    // An empty file, a single byte, and sizes at or next to 32 KiB, 256 KiB and 1 MiB, where a
    // loop over blocks is most likely to lose or repeat a byte.
    for (std::int64_t size : {0, 1, 32767, 32768, 32769, 262144, 262145, 1048576 + 7}) {
        SCOPED_TRACE(size);
        const std::string name = "f" + std::to_string(size);
        writePattern(localDir / name, size);
        upload(localDir / name, name);
        EXPECT_TRUE(sameContents(localDir / name, remoteDir / name));
        // Fetched under another name, so the upload's source stays as it was and cannot pass for
        // the download.
        download(name, localDir / (name + ".back"));
        EXPECT_TRUE(sameContents(remoteDir / name, localDir / (name + ".back")));
    }
    EXPECT_TRUE(log.hasStart(LogKind::command, "PUT f0"));
    EXPECT_TRUE(log.hasStart(LogKind::info, "Upload successful. ("));
    EXPECT_TRUE(log.hasStart(LogKind::command, "GET f0"));
    EXPECT_TRUE(log.hasStart(LogKind::info, "Download successful. ("));
    EXPECT_FALSE(log.hasStart(LogKind::error, ""));
}

TEST_P(SSHFiles, A300MiBFileRoundTrips) {
    // 314572800 bytes. The helpers write and compare it in 1 MiB chunks, so the test itself never
    // holds the whole file.
    const std::int64_t size = 300LL << 20;
    writePattern(remoteDir / "big", size);
    download("big", localDir / "big");
    EXPECT_TRUE(sameContents(remoteDir / "big", localDir / "big"));
    // Sends the copy just checked, so a match here covers the whole way there and back.
    upload(localDir / "big", "big.up");
    EXPECT_TRUE(sameContents(localDir / "big", remoteDir / "big.up"));
}

TEST_P(SSHFiles, AFailedDownloadKeepsTheOldTarget) {
    writeFile(localDir / "a.txt", "old contents");
    // SFTP reports the server's status text. In SCP mode the message is scp's own line, with the
    // full path because the name was resolved against the current folder.
    EXPECT_EQ(errorText([&] { download("missing.txt", localDir / "a.txt"); }),
              GetParam() ? "No such file"
                         : "scp: " + (remoteDir / "missing.txt").string() + ": No such file or directory");
    EXPECT_EQ(readFile(localDir / "a.txt"), "old contents");
    // Whatever the failed download had put aside must be gone as well, not just the old file kept.
    EXPECT_FALSE(test::holdsPartFile(localDir));
    EXPECT_TRUE(log.hasStart(LogKind::error, "Download cancelled."));

    // Cleared so that the check for an empty log speaks of the next failure alone.
    log.lines.clear();
    writeFile(remoteDir / "x", "x");
    // The folder "no" does not exist, so the local file cannot be made. The file is there on the
    // server, so the error can come from the local side only.
    const fs::path nowhere = localDir / "no" / "x";
    EXPECT_EQ(errorText([&] { download("x", nowhere); }), "Cannnot create file " + nowhere.string() + ".");
    EXPECT_TRUE(log.lines.empty()) << "nothing is sent or logged";
}

TEST_P(SSHFiles, ResumeContinuesOnlyAtTheLocalSize) {
    writePattern(remoteDir / "r", 100000);
    // Same pattern, shorter: these 40000 bytes are what an interrupted download of "r" would have
    // left.
    writePattern(localDir / "r", 40000);
    std::vector<std::int64_t> totals;
    download("r", localDir / "r", 40000, [&](std::int64_t total) { totals.push_back(total); });
    EXPECT_TRUE(sameContents(remoteDir / "r", localDir / "r"));
    ASSERT_FALSE(totals.empty());
    // Progress counts from the start of the file, not of the transfer: the first report is already
    // above 40000 and the last is 100000, not 60000.
    EXPECT_GT(totals.front(), 40000);
    EXPECT_EQ(totals.back(), 100000);

    writePattern(localDir / "short", 10);
    // The position is 500 but the file has 10 bytes. Writing there would leave a gap, so the
    // resume is refused and the file keeps its size.
    EXPECT_EQ(errorText([&] { download("r", localDir / "short", 500); }),
              "Cannot resume " + (localDir / "short").string() + ": its size is not the resume position.");
    EXPECT_EQ(fs::file_size(localDir / "short"), 10u);

    writePattern(localDir / "u", 100000);
    writePattern(remoteDir / "u", 30000);
    // The other direction: the server already has the first 30000 bytes, and the remaining 70000
    // are added behind them.
    upload(localDir / "u", "u", 30000);
    EXPECT_TRUE(sameContents(localDir / "u", remoteDir / "u"));

    EXPECT_EQ(errorText([&] { upload(localDir / "absent", "v"); }),
              "Cannnot open file " + (localDir / "absent").string() + ".");
}

// A resume asks again for the part's last bytes (up to 64 KiB) and goes on only when they are the
// same: a server file that changed or shrank leaves the part as it was; one that grew by appending
// is continued.
TEST_P(SSHFiles, ResumesContinueOnlyTheFileTheyStarted) {
    // Two patterns with different steps and moduli, so that `other` stands for a file with
    // different contents of the same length.
    std::string first(300000, '\0'), other(300000, '\0');
    for (std::size_t i = 0; i < first.size(); ++i) {
        first[i] = static_cast<char>(i * 7 / 3 % 253);
        other[i] = static_cast<char>(i * 5 / 2 % 251);
    }
    const std::string changed = "The server's file has changed: its bytes before byte 200000 differ from "
                                "those of the partly downloaded file here";
    struct Case {
        const char* name;
        std::string part;
        std::string server;
        std::string error;
    };
    // For a part of 200000 bytes the repeated stretch starts at 200000 - 65536 = 134464. The third
    // case changes at byte 150000, inside it. A server file of 150000 bytes ends within the
    // stretch and one of 100000 before it begins; both must give the "smaller" error. A part of
    // 1000 bytes is shorter than 64 KiB, so all of it is compared.
    const std::vector<Case> cases = {
        {"grown by appending", first.substr(0, 200000), first + other.substr(0, 5000), "no error"},
        {"larger, other bytes", first.substr(0, 200000), other + "more", changed},
        {"same size, other bytes", first.substr(0, 200000), first.substr(0, 150000) + other.substr(150000),
         changed},
        {"smaller but above the part", first.substr(0, 200000), other.substr(0, 250000), changed},
        {"smaller than the part", first.substr(0, 200000), first.substr(0, 150000),
         "The server's file is smaller than the partly downloaded file here (200000 bytes)"},
        {"smaller than the window", first.substr(0, 200000), first.substr(0, 100000),
         "The server's file is smaller than the partly downloaded file here (200000 bytes)"},
        {"a small part, grown", first.substr(0, 1000), first, "no error"},
        {"a small part, changed", other.substr(0, 1000), first,
         "The server's file has changed: its bytes before byte 1000 differ from those of the partly "
         "downloaded file here"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(localDir / "r", c.part);
        writeFile(remoteDir / "r", c.server);
        // The offset is the part's own size, which meets the rule that a resume starts where the
        // local file ends. What fails here fails because of the server's file.
        EXPECT_EQ(errorText([&] { download("r", localDir / "r", static_cast<std::int64_t>(c.part.size())); }),
                  c.error);
        // After success the local file must equal the server's, including the bytes added since.
        // After a refusal it must still be the part, byte for byte.
        EXPECT_TRUE(readFile(localDir / "r") ==
                    (c.error == "no error" ? c.server : c.part)); // too long to print
    }
}

TEST_P(SSHFiles, FileCommands) {
    SSHRemote& r = *remote;
    r.files().makeDirectory(bytesOf("sub"));
    EXPECT_TRUE(fs::is_directory(remoteDir / "sub"));
    r.changeDirectory(bytesOf("sub"));
    // The server reports the path with links resolved, so the expected one is made canonical too;
    // the temporary folder may itself lie behind a link.
    EXPECT_EQ(r.cwd, bytesOf(fs::canonical(remoteDir / "sub").string()));
    r.changeDirectory(bytesOf(".."));
    EXPECT_EQ(r.cwd, bytesOf(fs::canonical(remoteDir).string()));

    writeFile(remoteDir / "it's", "12345");
    // The new name holds a folder, so this is a move as well, and the apostrophe in the old name
    // tests the quoting.
    r.files().rename(bytesOf("it's"), bytesOf("sub/moved"));
    EXPECT_EQ(readFile(remoteDir / "sub" / "moved"), "12345");
    r.files().chmod(bytesOf("sub/moved"), 0640);
    EXPECT_EQ(fs::status(remoteDir / "sub" / "moved").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(r.files().size(bytesOf("sub/moved")), 5);
    // A missing file is an error status in SFTP, while the shell way answers with no value.
    // Callers have to be ready for both.
    if (GetParam())
        EXPECT_THROW(r.files().size(bytesOf("none")), SFTPStatusError);
    else
        EXPECT_EQ(r.files().size(bytesOf("none")), std::nullopt);

    using namespace std::chrono;
    const auto date = sys_days(year(2024) / 1 / 2) + hours(3) + minutes(4) + seconds(5);
    EXPECT_TRUE(r.files().setModificationTime(bytesOf("sub/moved"), date));
    struct stat info {};
    ASSERT_EQ(::stat((remoteDir / "sub" / "moved").c_str(), &info), 0);
    // Written out as a number, so that a time zone mistake cannot cancel itself out: 1704153600 is
    // midnight UTC on 2 January 2024, and 3 h 4 min 5 s add 11045.
    EXPECT_EQ(info.st_mtime, 1704164645);
    if (GetParam()) {
        EXPECT_EQ(r.files().modificationTime(bytesOf("sub/moved")), date);
    }

    // Kept to show that a failed change leaves the current folder alone; otherwise later relative
    // names would resolve in the wrong place.
    const Bytes before = r.cwd;
    const std::string notFolder = errorText([&] { r.changeDirectory(bytesOf("sub/moved")); });
    if (GetParam())
        EXPECT_EQ(notFolder, "Not a folder.");
    else
        EXPECT_NE(notFolder.find("Not a directory"), std::string::npos)
            << notFolder; // the remote cd's own line
    EXPECT_EQ(r.cwd, before);

    r.files().removeFile(bytesOf("sub/moved"));
    EXPECT_FALSE(fs::exists(remoteDir / "sub" / "moved"));
    // Removing a file that is already gone is an error over SFTP and passes silently in SCP mode,
    // as with the batch below.
    if (GetParam())
        EXPECT_THROW(r.files().removeFile(bytesOf("sub/moved")), SFTPStatusError);
    else
        EXPECT_NO_THROW(r.files().removeFile(bytesOf("sub/moved")));
    r.files().removeDirectory(bytesOf("sub"));
    EXPECT_FALSE(fs::exists(remoteDir / "sub"));
}

// More files than SFTP keeps in flight, one of them missing: over SFTP the missing one fails the
// batch once every reply is in, so the channel serves the next request; over the shell "rm -f" lets
// it pass. Every file sent before the failure was seen is gone.
TEST_P(SSHFiles, RemoveFilesInOneBatch) {
    // The names contain a blank, so in SCP mode each must reach rm as one argument.
    std::vector<Bytes> names;
    for (int i = 0; i < 150; ++i) {
        const std::string name = "f " + std::to_string(i);
        writeFile(remoteDir / name, "x");
        names.push_back(bytesOf(name));
    }
    remote->files().removeFiles(names);
    for (int i = 0; i < 150; ++i)
        EXPECT_FALSE(fs::exists(remoteDir / ("f " + std::to_string(i))));

    writeFile(remoteDir / "a", "x");
    writeFile(remoteDir / "b", "x");
    // The missing name stands in the middle: that "b" is gone afterwards shows that the names
    // behind the failing one were still dealt with.
    const std::vector<Bytes> withMissing{bytesOf("a"), bytesOf("missing"), bytesOf("b")};
    if (GetParam())
        EXPECT_THROW(remote->files().removeFiles(withMissing), SFTPStatusError);
    else
        EXPECT_NO_THROW(remote->files().removeFiles(withMissing));
    EXPECT_FALSE(fs::exists(remoteDir / "a"));
    EXPECT_FALSE(fs::exists(remoteDir / "b"));
    writeFile(remoteDir / "after", "12");
    // A reply left over from the batch would be taken for the answer to this request, so the right
    // size shows that the channel is in step.
    EXPECT_EQ(remote->files().size(bytesOf("after")), 2);
}

// A cancel ends the SFTP channel; until the session opens a new one, an operation fails as cancelled
// and never runs as a shell command instead.
TEST_P(SSHFiles, ACancelledChannelIsNoSCPMode) {
    // SCP mode has no lasting channel that a cancel could take away.
    if (!GetParam()) GTEST_SKIP() << "SFTP only";
    remote->cancel();
    try {
        remote->files().makeDirectory(bytesOf("made"));
        // Unlike FAIL(), this does not return, so the folder check below still runs.
        ADD_FAILURE() << "no error";
    } catch (const FTPError& error) {
        EXPECT_EQ(error.kind(), FTPError::Kind::cancelled) << error.message();
    }
    EXPECT_FALSE(fs::exists(remoteDir / "made"));
}

TEST_P(SSHFiles, ListingsGiveOnlySafeNamesAndCannotBeForged) {
    writeFile(remoteDir / ".profile", "p");
    writeFile(remoteDir / "a b", "12");
    // A newline followed by text shaped like a line of ls. A parser that splits the listing at
    // line ends would show a file "evil" of 5 bytes, which does not exist; the whole string has to
    // come back as one name.
    writeFile(remoteDir / "x\n-rw-r--r-- 1 root root 5 Jan  1 00:00 evil", "forged?");
    writeFile(remoteDir / "\xe6\x97\xa5\xe6\x9c\xac", "jp");
    fs::create_directories(remoteDir / "dir");
    fs::create_directory_symlink("dir", remoteDir / "to-dir");
    // Points at nothing, so looking up its target fails; the link itself must still be listed.
    fs::create_symlink("gone", remoteDir / "dangling");

    std::vector<std::string> unsafe;
    const auto items = SSHLocalFileTransfer::list(*remote, false, HostType::auto_, KanjiCode::utf8n, unsafe);
    std::map<std::string, FileItem> byName;
    for (const auto& item : items)
        byName[item.name] = item;
    std::vector<std::string> names;
    for (const auto& [name, item] : byName)
        names.push_back(name);
    // Six names, in the order of the map's keys: .profile is left out because hidden files were
    // not asked for, and the name starting with byte 0xE6 comes last because strings compare as
    // unsigned bytes.
    EXPECT_EQ(names, (std::vector<std::string>{"a b", "dangling", "dir", "to-dir",
                                               "x\n-rw-r--r-- 1 root root 5 Jan  1 00:00 evil",
                                               "\xe6\x97\xa5\xe6\x9c\xac"}));
    EXPECT_EQ(byName["a b"].size, 2);
    EXPECT_TRUE(byName["dir"].isDirectory);
    EXPECT_TRUE(byName["to-dir"].isLink);
    EXPECT_TRUE(byName["dangling"].isLink);
    if (GetParam()) { // the shell listing cannot tell what a link points to
        // Over SFTP the link's target is looked up, so a link to a folder can be opened like one,
        // and a link without a target counts as no folder.
        EXPECT_TRUE(byName["to-dir"].isDirectory);
        EXPECT_FALSE(byName["dangling"].isDirectory);
    }
    EXPECT_TRUE(log.hasStart(LogKind::info, "Download file list successful. (6 items)"));

    const auto withDots =
        SSHLocalFileTransfer::list(*remote, true, HostType::auto_, KanjiCode::utf8n, unsafe);
    // The six from before and .profile.
    EXPECT_EQ(withDots.size(), 7u);
    for (const auto& item : withDots)
        EXPECT_TRUE(item.name != "." && item.name != "..");
    EXPECT_EQ(unsafe, std::vector<std::string>{}) << "the folder's own . and .. are no news";
}

TEST_P(SSHFiles, CancelFromAnotherThreadEndsTheTransferOnly) {
    // Cancels from another thread once the transfer has moved its first bytes.
    const auto cancelled = [&](const std::function<void(SSHLocalFileTransfer::Progress)>& transfer) {
        std::atomic<bool> started = false;
        // Waits for the first progress report, so that the cancel meets a running transfer and not
        // one that has yet to start.
        std::thread canceller([&] {
            while (!started)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            remote->cancel();
        });
        EXPECT_THROW(transfer([&](std::int64_t) { started = true; }), FTPError);
        // Joined before `remote` may be replaced below, since the thread uses it.
        canceller.join();
        if (GetParam()) {
            // The channel is gone; a new one on the same master needs no login.
            EXPECT_EQ(remote->sftpChannel(), nullptr);
            auto reopened = std::make_unique<SSHRemote>(true, master, false, log.callback(), 10);
            // The new SSHRemote does not know the folder chosen in SetUp(); without this the names
            // that follow would resolve elsewhere.
            reopened->cwd = remote->cwd;
            // The one master use moves to the new record, as the session's own reopening does.
            remote->passMasterUse();
            // `reopened` now holds the old record and destroys it at the end of this block. The
            // master's use has to have been passed on by then, so that the old record's end does
            // not give it back.
            remote.swap(reopened);
        }
    };
    // 64 MiB, so that plenty is left to send when the cancel arrives after the first bytes.
    writePattern(remoteDir / "big", 64LL << 20);
    cancelled([&](auto progress) { download("big", localDir / "big", 0, progress); });
    EXPECT_FALSE(fs::exists(localDir / "big"));
    EXPECT_FALSE(test::holdsPartFile(localDir));
    EXPECT_TRUE(log.hasStart(LogKind::error, "Download cancelled."));

    // A second transfer succeeds without a new login, so the cancel ended the transfer but not the
    // master.
    writeFile(remoteDir / "small", "after");
    download("small", localDir / "small");
    EXPECT_EQ(readFile(localDir / "small"), "after");

    writePattern(localDir / "up", 64LL << 20);
    cancelled([&](auto progress) { upload(localDir / "up", "up", 0, progress); });
    EXPECT_TRUE(log.hasStart(LogKind::error, "Upload cancelled."));
    upload(localDir / "small", "small.up");
    EXPECT_EQ(readFile(remoteDir / "small.up"), "after");
}

TEST_P(SSHFiles, SCPUploadsSendExactlyTheAnnouncedSize) {
    if (GetParam()) GTEST_SKIP() << "scp only";
    const std::string data = "0123456789";
    // Makes a source that hands out the first `count` bytes of `data` in one piece and then an
    // empty span, which means the end. `count` may not exceed the 10 bytes there are.
    auto producer = [&](std::size_t count) {
        return [&, count, done = false]() mutable -> std::span<const std::uint8_t> {
            // exchange() returns the old value: false on the first call, which delivers the data,
            // and true from then on.
            if (std::exchange(done, true)) return {};
            return std::span(reinterpret_cast<const std::uint8_t*>(data.data()), count);
        };
    };
    // Announces 12 bytes and delivers 10. The next call announces 8 for the same 10, and the one
    // after it no size at all, which SCP needs before the data.
    EXPECT_EQ(errorText([&] { remote->files().upload(bytesOf("short"), 0, true, 12, producer(10)); }),
              "SCP transfer failed.");
    EXPECT_EQ(errorText([&] { remote->files().upload(bytesOf("long"), 0, true, 8, producer(10)); }),
              "SCP transfer failed.");
    EXPECT_EQ(errorText([&] { remote->files().upload(bytesOf("x"), 0, true, std::nullopt, producer(10)); }),
              "SCP transfer failed.");
    // scp's protocol sends the name in a header line that ends at a newline. This name would end
    // it early and add a header for a second file "b", so it has to be refused before anything is
    // sent.
    EXPECT_EQ(errorText([&] { remote->files().upload(bytesOf("a\nC0644 1 b"), 0, true, 10, producer(10)); }),
              "Invalid file name.");
    EXPECT_FALSE(fs::exists(remoteDir / "b"));
    remote->files().upload(bytesOf("exact"), 0, true, 10, producer(10));
    EXPECT_EQ(readFile(remoteDir / "exact"), data);
}

// Bool() gives false and true, so each test above runs once per mode; those meant for one mode
// skip themselves in the other.
INSTANTIATE_TEST_SUITE_P(Modes, SSHFiles, ::testing::Bool(), modeName);
