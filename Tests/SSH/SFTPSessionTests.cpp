// The SFTP client against OpenSSH's sftp-server run directly on a pipe, and against a scripted
// responder for the replies a real server does not send.
#include "ChildProcess.h"
#include "SSH/SFTPSession.h"
#include "SSH/SSHProcess.h"
#include "SshdTest.h"
#include "TempDir.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <set>

using namespace qarvo;
using qarvo::test::errorText;
using qarvo::test::readFile;
using qarvo::test::TempDir;
using qarvo::test::writeFile;
namespace fs = std::filesystem;

namespace {

// Started by this absolute path, so the tests of SFTPAgainstOpenSSH need the server installed
// exactly here.
const fs::path sftpServer = "/usr/lib/openssh/sftp-server";

// Starts the scripted peer, which gets its scenario and file size on the command line and keeps
// them for its whole life. The handshake runs while the session is constructed, so a peer that
// spoils it makes this function throw.
std::unique_ptr<SFTPSession> responder(const std::string& scenario, std::size_t size = 0) {
    auto process = SSHProcess::startProgram(
        qarvo::test::findProgram("python3"),
        {std::string(QARVO_TEST_FIXTURES) + "/sftp_responder.py", scenario, std::to_string(size)},
        std::nullopt, nullptr, nullptr);
    return std::make_unique<SFTPSession>(process);
}

// OpenSSH's sftp-server on a pipe, and a fresh folder for the files it works on.
class SFTPAgainstOpenSSH : public ::testing::Test {
protected:
    // Declared before the session and so destroyed after it: the folder outlives the session that
    // works in it.
    TempDir dir;
    // The test framework builds a new fixture for every test, so each one gets its own server
    // process and request ids start afresh.
    std::unique_ptr<SFTPSession> session = std::make_unique<SFTPSession>(
        SSHProcess::startProgram(sftpServer, {}, std::nullopt, nullptr, nullptr));
};

// The path's bytes as they are, which is the form the session's requests take.
Bytes path(const fs::path& p) {
    return bytesOf(p.string());
}

// The responder's file: byte i is i % 251.
std::string pattern(std::size_t size, std::size_t from = 0) {
    // Both arguments are positions in the whole file, so pattern(100000, 70000) is its last 30000
    // bytes and starts with 70000 % 251 = 222. Because 251 does not divide the block sizes,
    // neighbouring blocks differ: the one at 32768 starts with 138. A block lost, repeated or
    // swapped therefore changes the data.
    std::string out;
    for (std::size_t i = from; i < size; ++i)
        out.push_back(static_cast<char>(i % 251));
    return out;
}

// What one download delivered: the bytes joined together, and the size of each block in the order
// the consumer got them.
struct Download {
    std::string data;
    std::vector<std::size_t> blocks;
};

// Runs a whole download and returns what arrived. When the session throws, the partial result is
// lost with it, so failing cases can be judged by their error alone.
Download download(
    SFTPSession& session, const Bytes& file, std::int64_t offset = 0,
    SFTPSession::CancelCheck cancelled = [] { return false; }) {
    Download result;
    session.download(
        file, offset,
        [&](std::span<const std::uint8_t> block) {
            result.data.append(reinterpret_cast<const char*>(block.data()), block.size());
            result.blocks.push_back(block.size());
        },
        cancelled);
    return result;
}

// Feeds the data to the session in pieces of at most the chunk size and ends with an empty piece.
// 300000 bytes at the default size are given as 262144, 37856 and then 0.
void upload(SFTPSession& session, const Bytes& file, const std::string& data, std::int64_t offset = 0,
            bool truncate = true, std::size_t chunk = 262144) {
    std::size_t at = 0;
    session.upload(
        file, offset, truncate,
        [&]() -> std::span<const std::uint8_t> {
            const std::size_t n = std::min(chunk, data.size() - at);
            // The piece points into the caller's string and is no copy, so that string must stay
            // unchanged until the upload returns.
            auto piece = std::span(reinterpret_cast<const std::uint8_t*>(data.data()) + at, n);
            at += n;
            return piece;
        },
        [] { return false; });
}

} // namespace

TEST(SFTPSession, HandshakeAcceptsAnyVersionReplyAndRefusesOtherReplies) {
    auto session = responder("plain");
    // The version exchange carries no request id, so the first real request gets 1.
    EXPECT_EQ(session->nextID(), 1u);
    EXPECT_EQ(errorText([] { responder("not-version"); }), "Cannot start SFTP.");
}

TEST(SFTPSession, RepliesForOtherWaitingIdsWaitInTheStash) {
    auto session = responder("reorder");
    // The three requests get the ids 5, 6 and 7. The responder answers each with the status code
    // 100 + id, so the code shows whose reply came back.
    session->setNextID(5);
    for (int i = 0; i < 3; ++i)
        session->sendRequest(SFTPPacket::stat, bytesOf("/x"));
    auto code = [](const SFTPSession::Reply& r) { return SFTPSession::parseStatus(r.payload()).first; };
    // Arrival order: 7, 5, 6.
    EXPECT_EQ(code(session->waitReply(5)), 105u);
    // Reply 7 was read on the way to 5 and is kept. Waiting for 6 reads it from the stream, and
    // waiting for 7 then takes the kept one and empties the stash.
    EXPECT_EQ(session->heldReplies(), 1u);
    EXPECT_EQ(code(session->waitReply(6)), 106u);
    EXPECT_EQ(code(session->waitReply(7)), 107u);
    EXPECT_EQ(session->heldReplies(), 0u);

    // Ids are 32 bits wide and wrap: the highest one is still used, and the one after it is 0.
    session->setNextID(0xFFFFFFFF);
    EXPECT_EQ(session->sendRequest(SFTPPacket::stat, bytesOf("/x")), 0xFFFFFFFFu);
    EXPECT_EQ(session->nextID(), 0u);
}

TEST(SFTPSession, FrameLengthsAreBoundedAndABadFrameRetiresTheChannel) {
    EXPECT_EQ(responder("frame-limit")->stat(bytesOf("/x"), true).size, std::nullopt)
        << "a frame of 16777215 bytes is still accepted";
    for (const char* scenario : {"frame-too-long", "frame-zero"}) {
        SCOPED_TRACE(scenario);
        auto session = responder(scenario);
        EXPECT_EQ(errorText([&] { session->stat(bytesOf("/x"), true); }), "Invalid SFTP response.");
        // After a wrong length nobody can tell where the next frame starts. The session therefore
        // gives up the channel, and later requests fail with the same error.
        EXPECT_FALSE(session->usable());
        EXPECT_EQ(errorText([&] { session->realpath(bytesOf(".")); }), "Invalid SFTP response.");
    }
    auto tiny = responder("tiny-payload");
    // The failure here is a field that does not fit in the payload, found while decoding.
    EXPECT_THROW(tiny->stat(bytesOf("/x"), true), SFTPReader::Short);
}

TEST(SFTPSession, StatsOfManyPathsArePipelinedAndKeepTheirOrder) {
    // The responder answers only batches of STATs, newest first, and hangs up on a client that
    // waits for each answer before asking the next.
    auto session = responder("stat-batch");
    // The path decides the answer: "gone" is refused, "dir" is a folder, and the size told is the
    // length of the path. For i = 5 that is "/dirxxxxx" with size 9; i = 10 is "gone", as that
    // test comes first. Answers handed out in order of arrival would not fit their paths.
    std::vector<Bytes> paths;
    for (int i = 0; i < 99; ++i)
        paths.push_back(bytesOf("/" +
                                std::string(i % 7 == 3   ? "gone"
                                            : i % 5 == 0 ? "dir"
                                                         : "file") +
                                std::string(i, 'x')));
    paths.push_back(bytesOf("/file!"));
    const auto attrs = session->statAll(paths, true);
    ASSERT_EQ(attrs.size(), paths.size());
    // Results stand at the index of their path. A refused one leaves an empty place, so the ones
    // after it do not move up and the call does not fail.
    for (std::size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string text(paths[i].begin(), paths[i].end());
        if (text.find("gone") != std::string::npos) {
            EXPECT_FALSE(attrs[i]) << "a refused path has no attributes";
            continue;
        }
        ASSERT_TRUE(attrs[i]);
        EXPECT_EQ(attrs[i]->size, static_cast<std::int64_t>(text.size()));
        EXPECT_EQ(attrs[i]->isDirectory(), text.find("dir") != std::string::npos);
    }
    EXPECT_TRUE(session->statAll({}, true).empty());
}

// A reply nobody waits for, a second reply to one request or a handle longer than 256 bytes: the
// stream is not what it should be, and the channel ends instead of keeping what arrives.
TEST(SFTPSession, RepliesOutsideTheWaitingRequestsRetireTheChannel) {
    auto duplicate = responder("duplicate");
    // The first reply answers the request as usual, and "no error" is what errorText gives when
    // nothing is thrown. The second copy is still unread at this point.
    EXPECT_EQ(
        errorText([&] { duplicate->simpleRequest(duplicate->sendRequest(SFTPPacket::stat, bytesOf("/x"))); }),
        "no error");
    // Waiting for this answer reads the leftover copy first. Its id is no longer waited for, so
    // the new request fails and the channel ends.
    EXPECT_EQ(errorText([&] { duplicate->realpath(bytesOf(".")); }), "Invalid SFTP response.");
    EXPECT_FALSE(duplicate->usable());

    auto stranger = responder("unknown-id");
    EXPECT_EQ(errorText([&] { stranger->stat(bytesOf("/x"), true); }), "Invalid SFTP response.");
    EXPECT_FALSE(stranger->usable());

    // Exactly 256 bytes is the longest handle accepted; one byte more is refused below.
    EXPECT_EQ(download(*responder("handle-256", 10), bytesOf("/f")).data, pattern(10));
    auto longHandle = responder("handle-257", 10);
    EXPECT_EQ(errorText([&] { download(*longHandle, bytesOf("/f")); }), "Invalid SFTP response.");
    EXPECT_FALSE(longHandle->usable());
}

// Ten thousand names a reply, never an end: the listing stops at its memory bound.
TEST(SFTPSession, AnEndlessListingStopsAtItsBound) {
    auto session = responder("endless-listing");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(errorText([&] { session->readDirectory(bytesOf("/d")); }),
              "The file list is too large (over 256 MiB)");
    // Printed for information and not checked, so a slow machine does not fail the test.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::cout << "endless SFTP listing stopped after " << seconds << " s\n";
    // Reads are sent ahead of need, so giving up must not leave their replies in memory.
    EXPECT_EQ(session->heldReplies(), 0u);
}

TEST(SFTPSession, RealpathTakesTheFirstNameAndNeedsOne) {
    EXPECT_EQ(responder("realpath-two")->realpath(bytesOf(".")), bytesOf("/first"));
    EXPECT_EQ(errorText([] { responder("realpath-empty")->realpath(bytesOf(".")); }), "Folder not found.");
}

TEST(SFTPSession, AFolderIsCheckedAndReadWithRequestsSentTogether) {
    // The responder answers REALPATH with STAT and READDIRs only in pairs, and hangs up on a
    // client that waits for each answer before sending the next request.
    auto session = responder("paired");
    // Returns the canonical path together with its attributes, which saves the caller a second
    // round trip.
    const auto [canonical, attrs] = session->realpathAndStat(bytesOf("/d"));
    EXPECT_EQ(canonical, bytesOf("/d"));
    EXPECT_TRUE(attrs.isDirectory());
    std::vector<std::string> names;
    for (const auto& entry : session->readDirectory(bytesOf("/d")))
        names.emplace_back(entry.name.begin(), entry.name.end());
    // Not sorted first: the names must come out in the order of the replies, even though the
    // requests overlap.
    EXPECT_EQ(names, (std::vector<std::string>{"a0", "a1", "a2", "b0", "b1", "b2", "c0", "c1", "c2"}));
    // The folder's close is not waited for; the session goes on.
    EXPECT_EQ(session->realpathAndStat(bytesOf("/e")).first, bytesOf("/e"));
}

TEST(SFTPSession, DownloadsWholeBlocksInOrderAndNeverAcrossAHole) {
    struct Case {
        const char* scenario;
        std::size_t size;
        std::string error; // empty: the whole file arrives
    };
    const Case cases[] = {
        {"plain", 0, ""},
        {"plain", 40000, ""},
        {"half", 200000, ""}, // every other READ answered with half a block
        {"grew", 200000, ""}, // the size told beforehand is only a guess
        // The file ends before the size told with the OPEN: a short file, not the whole one.
        {"shrank", 40000,
         "The download ended early (40000 of 100000 bytes); the file may have changed on the server."},
        {"empty-data", 100000, "Invalid SFTP response."},
        {"long-data", 100000, "Invalid SFTP response."},
        {"false-eof", 100000, "Invalid SFTP response."},
        {"read-error", 100000, "read failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.scenario) + " " + std::to_string(c.size));
        // A new responder for each case, since its scenario and size are fixed at the start and
        // some of these cases end in an error.
        auto session = responder(c.scenario, c.size);
        if (!c.error.empty()) {
            EXPECT_EQ(errorText([&] { download(*session, bytesOf("/f")); }), c.error);
            continue;
        }
        const Download got = download(*session, bytesOf("/f"));
        EXPECT_EQ(got.data, pattern(c.size));
        // Reads are cut at the size told beforehand, so only a file that outgrew it has another
        // short block.
        const std::size_t shortBlocks = std::string(c.scenario) == "grew" ? 2 : 1;
        // A block is 32768 bytes, and just the last may be shorter: 40000 bytes arrive as 32768 +
        // 7232. For "half" the missing part of each answer must be fetched before the block is
        // handed on, or many short ones would be counted.
        EXPECT_LE(std::count_if(got.blocks.begin(), got.blocks.end(),
                                [](std::size_t n) { return n != SFTPSession::blockSize; }),
                  shortBlocks);
        EXPECT_EQ(got.blocks.empty(), c.size == 0) << "an empty file reaches the consumer not at all";
    }
}

TEST(SFTPSession, ReadsGrowToWhatTheServerLimitsAllow) {
    struct Case {
        const char* scenario;
        std::uint32_t length;
    };
    // The limits say 100000 bytes a READ: blocks of 65536 down; WRITEs stay at 32768.
    for (const Case c : {Case{"limits", 65536}, Case{"limits-refused", 32768}, Case{"limits-short", 32768},
                         Case{"plain", 32768}}) {
        SCOPED_TRACE(c.scenario);
        auto session = responder(c.scenario, 200000);
        // With the limit of 100000 the file arrives as three blocks of 65536 and one of 3392; at
        // 32768 it takes six whole blocks and the same rest.
        const Download got = download(*session, bytesOf("/f"));
        EXPECT_EQ(got.data, pattern(200000));
        EXPECT_EQ(got.blocks.front(), c.length);
        EXPECT_EQ(session->readLength(), c.length);
        // At 32768 bytes a WRITE this takes at least ten of them, and the pieces offered by the
        // source are larger than one WRITE may be. The responder gives back what it stored, so
        // reading the file again checks them all.
        const std::string data(300000, 'w');
        upload(*session, bytesOf("/f"), data);
        EXPECT_EQ(download(*session, bytesOf("/f")).data, data) << "no WRITE went past the limit";
    }
}

TEST(SFTPSession, UploadFailsOnARefusedWriteOrClose) {
    // An upload counts as done once the server has also accepted the close. A refusal there must
    // reach the caller, even though every WRITE went well.
    const std::string data(300000, 'u');
    EXPECT_EQ(errorText([&] { upload(*responder("write-refused"), bytesOf("/f"), data); }),
              "Permission denied");
    EXPECT_EQ(errorText([&] { upload(*responder("close-fails"), bytesOf("/f"), data); }), "close refused");
}

TEST_F(SFTPAgainstOpenSSH, TransfersRoundTrip) {
    // Sizes just below, at and just above one block, then two that end a little past whole
    // mebibytes, where an error of one byte at an edge would show.
    for (std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(32767), std::size_t(32768),
                             std::size_t(32769), std::size_t(1048576 + 1), std::size_t(3 * 1048576 + 5)}) {
        SCOPED_TRACE(size);
        const std::string data = pattern(size);
        const fs::path file = dir / ("up-" + std::to_string(size));
        // Pieces of 100000 bytes are no multiple of 32768, so the edges of the source's pieces and
        // of the WRITEs fall in different places.
        upload(*session, path(file), data, 0, true, 100000);
        EXPECT_EQ(readFile(file), data);
        EXPECT_EQ(session->stat(path(file), true).size, static_cast<std::int64_t>(size));
        EXPECT_EQ(download(*session, path(file)).data, data);
    }

    const fs::path file = dir / "resume";
    writeFile(file, pattern(100000));
    // Starting at 70000 delivers the remaining 30000 bytes and nothing before them.
    EXPECT_EQ(download(*session, path(file), 70000).data, pattern(100000, 70000));
    EXPECT_EQ(download(*session, path(file), 200000).data, "") << "an offset past the end delivers nothing";
    // Without truncation the bytes 10 to 12 are replaced and the file keeps its length of 100000.
    upload(*session, path(file), "XYZ", 10, false);
    std::string expected = pattern(100000);
    expected.replace(10, 3, "XYZ");
    EXPECT_EQ(readFile(file), expected) << "a resumed upload keeps the bytes after its end";
}

TEST_F(SFTPAgainstOpenSSH, FileRequests) {
    const fs::path folder = dir / "sub";
    // A mkdir request must carry an attribute block after the path; the empty one leaves the
    // permissions to the server.
    session->simpleRequest(session->sendRequestWithEmptyAttrs(SFTPPacket::mkdir, path(folder)));
    EXPECT_TRUE(fs::is_directory(folder));
    // The expected path is made canonical too, as the temporary folder may itself lie behind a
    // symbolic link.
    EXPECT_EQ(session->realpath(path(folder / ".." / "sub")), path(fs::canonical(folder)));
    EXPECT_TRUE(session->stat(path(folder), true).isDirectory());
    const auto [canonical, attrs] = session->realpathAndStat(path(folder / ".." / "sub"));
    EXPECT_EQ(canonical, path(fs::canonical(folder)));
    EXPECT_TRUE(attrs.isDirectory());

    writeFile(folder / "a", "1");
    writeFile(folder / ".hidden", "22");
    // The target is relative and is renamed in the next step, which leaves the link dangling on
    // purpose for the stat further down.
    fs::create_symlink("a", folder / "link");
    session->simpleRequest(session->sendRequest(SFTPPacket::rename, path(folder / "a"), path(folder / "b")));
    // Setting the mtime alone also sets the access time to the same value, because the two are
    // sent as a pair.
    session->simpleRequest(session->sendRequest(SFTPPacket::setstat, path(folder / "b"),
                                                SFTPAttrs{.permissions = 0640, .mtime = 1000000000}));
    const SFTPAttrs fileAttrs = session->stat(path(folder / "b"), true);
    // The server's value also holds the file type, so 0100640 has to be masked to 0640 before
    // comparing.
    EXPECT_EQ(*fileAttrs.permissions & 07777, 0640u);
    EXPECT_EQ(fileAttrs.mtime, 1000000000u);
    // A plain file is no error for this call; a caller that needs a folder must look at the
    // attributes.
    EXPECT_FALSE(session->realpathAndStat(path(folder / "b")).second.isDirectory());
    // False means the link itself is examined. Its target no longer exists, so following it would
    // fail.
    EXPECT_TRUE(session->stat(path(folder / "link"), false).isLink());

    std::vector<std::string> names;
    for (const auto& entry : session->readDirectory(path(folder)))
        names.emplace_back(entry.name.begin(), entry.name.end());
    // The server lists names in no promised order, so they are sorted before comparing. The
    // session passes on ".", ".." and hidden names, and leaves any filtering to its callers.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", ".hidden", "b", "link"}));

    try {
        session->simpleRequest(session->sendRequest(SFTPPacket::remove, path(folder / "missing")));
        FAIL();
    } catch (const SFTPStatusError& e) {
        // Code 2 is the protocol's status for a missing file, and the description is the server's
        // own text.
        EXPECT_EQ(e.code(), 2u);
        EXPECT_EQ(e.description(), "No such file");
    }
    EXPECT_THROW(session->readDirectory(path(dir / "nowhere")), SFTPStatusError);
    EXPECT_THROW(session->stat(path(dir / "nowhere"), true), SFTPStatusError);
    EXPECT_THROW(session->realpathAndStat(path(dir / "nowhere")), SFTPStatusError);
}

TEST_F(SFTPAgainstOpenSSH, AFolderOfManyRepliesIsReadWhole) {
    // The server sends at most 100 names a reply: three pairs of reads, the end in the last.
    for (int i = 0; i < 450; ++i)
        writeFile(dir / ("f" + std::to_string(i)), "");
    std::set<std::string> names;
    for (const auto& entry : session->readDirectory(path(dir.path())))
        names.emplace(entry.name.begin(), entry.name.end());
    // The 450 files plus "." and "..". They come as four replies of 100 and one of 52; the sixth
    // read gets the end.
    EXPECT_EQ(names.size(), 452u);
    EXPECT_TRUE(names.count("f0") && names.count("f449"));
}

TEST_F(SFTPAgainstOpenSSH, CancellationEndsATransferAndTheChannelStaysUsable) {
    const fs::path file = dir / "big";
    writeFile(file, pattern(4 * 1048576));
    // Counts how often the session asks whether to stop, not the blocks that arrived: the fourth
    // question is answered with yes. The file has 128 blocks of 32768 bytes, so much of it is
    // still to come then.
    int blocks = 0;
    EXPECT_EQ(errorText([&] { download(*session, path(file), 0, [&] { return ++blocks > 3; }); }),
              "Transfer cancelled.");
    EXPECT_EQ(session->heldReplies(), 0u) << "replies of the abandoned reads are dropped as they come";
    // The same channel must now deliver the whole file, without taking late replies to the
    // abandoned reads for its own.
    EXPECT_EQ(download(*session, path(file)).data, pattern(4 * 1048576));
    // The source reports its end at once, so without a look at the cancel check this upload would
    // succeed with an empty file.
    EXPECT_EQ(errorText([&] {
                  session->upload(
                      path(dir / "up"), 0, true, [] { return std::span<const std::uint8_t>(); },
                      [] { return true; });
              }),
              "Transfer cancelled.");
}
