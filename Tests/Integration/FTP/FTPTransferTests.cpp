// Downloads and uploads against vsftpd: sizes around the chunk boundary, every connection mode,
// text conversion, resume, unique names, cancel, failure clean-up and reconnection after an idle drop.
#include "FTPTestSession.h"
#include "TempHome.h"
#include "TestCertificates.h"
#include "Text/FileItem.h"

#include <atomic>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <thread>
#include <vector>

using namespace qarvo;
using namespace qarvo::test;

namespace {

// Repeatable data: the same size and seed give the same bytes on each run, so a test can build the
// expected content again instead of keeping it. Size 0 gives an empty string.
std::string randomBytes(size_t size, unsigned seed) {
    std::mt19937_64 generator(seed);
    std::string bytes(size, '\0');
    // One 64-bit value fills eight bytes, lowest byte first. The second bound of the inner loop
    // cuts the last value short when size is no multiple of 8: for 262145 bytes the final value
    // gives one byte only.
    for (size_t i = 0; i < size; i += 8) {
        const auto value = generator();
        for (size_t j = 0; j < 8 && i + j < size; ++j)
            bytes[i + j] = static_cast<char>(value >> (8 * j));
    }
    return bytes;
}

// The totals progress reports: once every 262,144 bytes, and the whole at the end.
std::vector<std::int64_t> progressSteps(size_t size) {
    // Worked values: 0 gives no steps at all, 1 gives {1}, 262144 gives {262144}, and 262145 gives
    // {262144, 262145}.
    std::vector<std::int64_t> steps;
    for (size_t at = 262144; at <= size; at += 262144)
        steps.push_back(static_cast<std::int64_t>(at));
    // Without this test a size that is an exact multiple would list its total twice: 3145728 is 12
    // chunks, and the loop has already added the last one.
    if (size % 262144 != 0) steps.push_back(static_cast<std::int64_t>(size));
    return steps;
}

class Transfers : public ::testing::TestWithParam<ConnectionMode> {
protected:
    // A skip in SetUp keeps the test body from running, so no body has to check for the server
    // itself. The test authority is trusted here, before any body opens a TLS session.
    void SetUp() override {
        if (!VsftpdServer::available()) GTEST_SKIP() << "vsftpd needs root";
        TestCertificates::trustTestAuthority();
    }

    TempHome home; // TLS logins are remembered in the application-data folder
};

// Takes over the skip check, the trusted authority and the home folder for tests that run once.
// They are written with TEST_F and have no parameter, so GetParam() must not be called in them.
class TransferBehaviour : public Transfers {};

} // namespace

TEST_P(Transfers, BinaryAndTextFilesComeBackByteForByteAndAreListed) {
    const ConnectionMode m = GetParam();
    VsftpdServer server({.security = m.security, .ipv6 = m.ipv6});
    TempDir local;
    SessionLog logged;
    auto client = connectedSession(server, m.security, m.passive, logged);
    // Empty, a single byte, exactly one chunk, one byte over it, and twelve whole chunks: the
    // sizes at which a chunk loop or its last progress report would go wrong.
    for (size_t size : {size_t(0), size_t(1), size_t(262144), size_t(262145), size_t(3u << 20)}) {
        SCOPED_TRACE(size);
        const std::string name = "f" + std::to_string(size);
        // The size doubles as the seed, so files of different sizes do not begin with the same
        // bytes and one delivered in place of another is noticed.
        const std::string bytes = randomBytes(size, static_cast<unsigned>(size));
        writeFile(local / name, bytes);
        std::vector<std::int64_t> reported;
        const auto record = [&](std::int64_t n) { reported.push_back(n); };
        client->upload(local / name, name, false, 0, false, "", record);
        EXPECT_EQ(readFile(server.userRoot() / name), bytes);
        // For the empty file the expected list is empty too: the callback must not be called even
        // once, not even with 0.
        EXPECT_EQ(reported, progressSteps(size));
        // Both directions record into the same vector. Without clearing it, the download would be
        // compared with the upload's steps in front of its own.
        reported.clear();
        client->download(name, local / (name + ".back"), false, 0, record);
        EXPECT_EQ(readFile(local / (name + ".back")), bytes);
        EXPECT_EQ(reported, progressSteps(size));
    }
    EXPECT_TRUE(logged.mentions("Upload successful. ("));
    EXPECT_TRUE(logged.mentions("Download successful. ("));

    // A map makes the comparison independent of the order the server lists in. It is still exact:
    // a missing file or an extra one fails, which is why the listing is taken before text.txt is
    // uploaded.
    std::map<std::string, std::int64_t> listed;
    for (const auto& item : client->list(false))
        listed[item.name] = item.size;
    EXPECT_EQ(listed,
              (std::map<std::string, std::int64_t>{
                  {"f0", 0}, {"f1", 1}, {"f262144", 262144}, {"f262145", 262145}, {"f3145728", 3145728}}));

    // Text past one chunk, Shift_JIS with LF here and EUC-JP with CR LF there; the odd first byte
    // puts a chunk boundary inside a character.
    std::string sjis = "x", euc = "x";
    // A round adds 12 bytes to the Shift_JIS text and 13 to the EUC-JP text, so they end at 300001
    // and 325001 bytes. With the leading "x", offset 262144 of the first is the fourth byte of a
    // line, the second half of the character 96 7b; without it, the offset would fall between two
    // characters.
    while (sjis.size() < 300000) {
        sjis += "\x93\xfa\x96\x7b\x8c\xea line\n";
        euc += "\xc6\xfc\xcb\xdc\xb8\xec line\r\n";
    }
    // One pair of settings serves both directions: an upload converts from the local code to the
    // host code, a download back again. They are read from the client, so they must be set before
    // the transfer starts.
    client->localTextCode = KanjiCode::sjis;
    client->hostTextCode = KanjiCode::euc;
    writeFile(local / "text.txt", sjis);
    client->upload(local / "text.txt", "text.txt", true, 0, false, "", nullptr);
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both texts, some 300 KB each, on a
    // failure.
    EXPECT_TRUE(readFile(server.userRoot() / "text.txt") == euc);
    client->download("text.txt", local / "text.back", true, 0, nullptr);
    EXPECT_TRUE(readFile(local / "text.back") == sjis);
    client->disconnect();
}

// The mode's name becomes part of the test name in place of a bare index. GoogleTest accepts only
// letters, digits and underscores there, and each name must be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Modes, Transfers, ::testing::ValuesIn(connectionModes()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransferBehaviour, TextTransfersConvertCodesAndLineEnds) {
    VsftpdServer server;
    TempDir local;
    SessionLog logged;
    auto client = connectedSession(server, VsftpdServer::Security::plain, true, logged);
    // "日本語" and a second line: LF locally, CR LF on the server (which stores what it gets).
    const std::string sjis = "\x93\xfa\x96\x7b\x8c\xea\nabc\n";
    const std::string euc = "\xc6\xfc\xcb\xdc\xb8\xec\nabc\n";
    // Inserting the CR moves the LF one place on, so the search must resume two places further:
    // "a\n" has its LF at 1, becomes "a\r\n", and the search goes on from 3. A step of one would
    // find the same LF for ever. The input must hold bare LFs, or a CR would be doubled.
    auto crlf = [](std::string text) {
        for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2)
            text.insert(at, 1, '\r');
        return text;
    };
    struct Case {
        KanjiCode local, host;
        std::string localBytes, hostBytes;
    };
    // The first two cases swap the codes, so each converter runs in both directions. The third
    // shows that line ends are a separate step: with noConversion the characters stay as they are,
    // yet LF still becomes CR LF.
    const std::vector<Case> cases = {
        {KanjiCode::sjis, KanjiCode::euc, sjis, crlf(euc)},
        {KanjiCode::euc, KanjiCode::sjis, euc, crlf(sjis)},
        {KanjiCode::sjis, KanjiCode::noConversion, sjis, crlf(sjis)},
    };
    for (const auto& c : cases) {
        // Folds both enum values into one number for the failure message: the local code in the
        // hundreds, the host code below.
        SCOPED_TRACE(static_cast<int>(c.local) * 100 + static_cast<int>(c.host));
        client->localTextCode = c.local;
        client->hostTextCode = c.host;
        // The cases share their file names, so each upload and download must also replace what the
        // case before it left behind.
        writeFile(local / "t.txt", c.localBytes);
        client->upload(local / "t.txt", "t.txt", true, 0, false, "", nullptr);
        EXPECT_EQ(readFile(server.userRoot() / "t.txt"), c.hostBytes);
        client->download("t.txt", local / "back.txt", true, 0, nullptr);
        EXPECT_EQ(readFile(local / "back.txt"), c.localBytes);
    }
    // A text transfer changes the length of the data, with a CR added to each line, so an offset
    // in the local file does not name the same place in the server's file. Any offset other than 0
    // is therefore expected to be refused in text mode.
    EXPECT_EQ(errorOf([&] { client->download("t.txt", local / "back.txt", true, 3, nullptr); }),
              "Resume is not supported");
    client->disconnect();
}

TEST_F(TransferBehaviour, ResumeUniqueNamesAndFailuresThatKeepTheTarget) {
    VsftpdServer server({.security = VsftpdServer::Security::explicitTLS});
    TempDir local;
    SessionLog logged;
    auto client = connectedSession(server, VsftpdServer::Security::explicitTLS, true, logged);
    const std::string bytes = randomBytes(5000, 7);
    server.putUserFile("r.bin", bytes);
    writeFile(local / "r.bin", bytes.substr(0, 1000));
    // Starts at -1 so that the callback can tell its first call from later ones and keep only that
    // figure.
    std::int64_t first = -1;
    client->download("r.bin", local / "r.bin", false, 1000, [&](std::int64_t n) {
        if (first < 0) first = n;
    });
    EXPECT_EQ(readFile(local / "r.bin"), bytes);
    // Progress counts from the start of the file, not of this call: the first figure already lies
    // beyond the 1000 bytes held here, even though the server sends those again.
    EXPECT_GT(first, 1000);
    const auto commands = logged.commands();
    EXPECT_TRUE(std::none_of(commands.begin(), commands.end(), [](const std::string& line) {
        return line.rfind("REST", 0) == 0;
    })) << "a part this small is asked for again whole";
    // 5000 bytes in the file less the 1000 already here leaves 4000, which over one second is the
    // rate shown.
    EXPECT_TRUE(logged.mentions("Download successful. (1 Sec. 4000 B/S)."))
        << "the rate counts this call's bytes";

    server.putUserFile("up.bin", bytes.substr(0, 2048));
    writeFile(local / "up.bin", bytes);
    // The offset equals the 2048 bytes the server already holds, so only the remaining 2952 have
    // to be added. A wrong offset would leave a gap or an overlap, and the whole-file comparison
    // would show it.
    client->upload(local / "up.bin", "up.bin", false, 2048, false, "", nullptr);
    EXPECT_EQ(readFile(server.userRoot() / "up.bin"), bytes);

    // The fifth argument asks for a unique name. The server chooses it, so the test cannot know it
    // in advance and looks for it by prefix and content.
    client->upload(local / "up.bin", "up.bin", false, 0, true, "", nullptr);
    EXPECT_TRUE(logged.mentions("STOU up.bin"));
    // The file completed above and the new copy make two. r.bin has the same bytes, so the prefix
    // check is needed to keep it out of the count.
    int copies = 0;
    for (const auto& entry : std::filesystem::directory_iterator(server.userRoot()))
        if (entry.path().filename().string().rfind("up.bin", 0) == 0 && readFile(entry.path()) == bytes)
            ++copies;
    EXPECT_EQ(copies, 2);

    writeFile(local / "keep.txt", "precious");
    // The download aims at an existing local file. The server's refusal must reach the caller and
    // leave that file alone, with no part file beside it.
    const auto message =
        errorOf([&] { client->download("missing.txt", local / "keep.txt", false, 0, nullptr); });
    // Only the reply code is compared; the wording after it is the server's own.
    EXPECT_EQ(message.substr(0, 4), "550 ");
    EXPECT_EQ(readFile(local / "keep.txt"), "precious");
    EXPECT_FALSE(holdsPartFile(local.path()));
    EXPECT_TRUE(logged.mentions("Download cancelled."));
    EXPECT_EQ(client->size("r.bin"), 5000) << "the control connection stays in step";
    client->disconnect();
}

// A resume asks again for the part's last bytes (up to 64 KiB, from REST 200000 - 65536; a smaller
// part whole, without REST) and goes on only when they are the same: a server file that changed or
// shrank leaves the part as it was; one that grew by appending is continued.
TEST_F(TransferBehaviour, ResumesContinueOnlyTheFileTheyStarted) {
    VsftpdServer server;
    TempDir local;
    SessionLog logged;
    auto client = connectedSession(server, VsftpdServer::Security::plain, true, logged);
    // Different seeds give unrelated data, so bytes taken from "other" cannot pass for those of
    // "first" over the 65536 bytes that are compared.
    const std::string first = randomBytes(300000, 11);
    const std::string other = randomBytes(300000, 12);
    const std::string changed = "The server's file has changed: its bytes before byte 200000 differ from "
                                "those of the partly downloaded file here";
    struct Case {
        const char* name;
        std::string part;
        std::string server;
        std::string error;
        const char* restart; // the REST command sent, or none
    };
    // A part of 200000 bytes is checked from 200000 - 65536 = 134464. In "same size, other bytes"
    // the server's file departs from the part only at 150000, so the first 15536 bytes checked
    // agree and the whole stretch must be compared. A server file of 150000 bytes is refused on
    // size alone, before any REST. A part of 1000 bytes lies below 65536 and is asked for from the
    // start.
    const std::vector<Case> cases = {
        {"grown by appending", first.substr(0, 200000), first + other.substr(0, 5000), "(no error)",
         "REST 134464"},
        {"larger, other bytes", first.substr(0, 200000), other + "more", changed, "REST 134464"},
        {"same size, other bytes", first.substr(0, 200000), first.substr(0, 150000) + other.substr(150000),
         changed, "REST 134464"},
        {"smaller but above the part", first.substr(0, 200000), other.substr(0, 250000), changed,
         "REST 134464"},
        {"smaller than the part", first.substr(0, 200000), first.substr(0, 150000),
         "The server's file (150000 bytes) is smaller than the partly downloaded file here (200000 bytes)",
         nullptr},
        {"a small part, grown", first.substr(0, 1000), first, "(no error)", nullptr},
        {"a small part, changed", other.substr(0, 1000), first,
         "The server's file has changed: its bytes before byte 1000 differ from those of the partly "
         "downloaded file here",
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The client's log callback writes into this same object, so it is emptied in place.
        // Otherwise a REST from an earlier case would be counted again.
        logged.lines.clear();
        server.putUserFile("r.bin", c.server);
        writeFile(local / "r.bin", c.part);
        EXPECT_EQ(errorOf([&] {
                      client->download("r.bin", local / "r.bin", false,
                                       static_cast<std::int64_t>(c.part.size()), nullptr);
                  }),
                  c.error);
        // A continued file must equal the server's in full; a refused one must still be the part
        // exactly, with nothing appended or cut.
        const bool resumed = c.error == "(no error)";
        EXPECT_TRUE(readFile(local / "r.bin") == (resumed ? c.server : c.part)); // too long to print
        std::vector<std::string> restarts;
        for (const auto& line : logged.commands())
            if (line.rfind("REST", 0) == 0) restarts.push_back(line);
        // Compares the whole list, so a second REST fails as well as a missing or wrong one.
        EXPECT_EQ(restarts, c.restart ? std::vector<std::string>{c.restart} : std::vector<std::string>{});
    }
    // The size belongs to the last case, whose server file is "first" with its 300000 bytes;
    // reordering the cases could change it.
    EXPECT_EQ(client->size("r.bin"), 300000) << "the control connection stays in step";
    client->disconnect();
}

// A text file that shrinks on the server between SIZE and RETR, over explicit TLS: the text download
// is measured too, so the short file is the early-end error and the good local file stays.
TEST_F(TransferBehaviour, TextDownloadShorterThanItsSizeKeepsTheOldFile) {
    VsftpdServer server({.security = VsftpdServer::Security::explicitTLS});
    TempDir local;
    SessionLog logged;
    auto client = connectedSession(server, VsftpdServer::Security::explicitTLS, true, logged);
    // Lines of 20 bytes are added until 4 MiB is reached, which gives 4194320 bytes, well above
    // the 1 MiB the file is cut to.
    std::string text;
    while (text.size() < (4u << 20))
        text += "a line of the notes\n";
    const auto remote = server.putUserFile("notes.txt", text);
    // Replaces the callback makeSession installed, so it has to record the lines itself or the
    // check for "Download cancelled." would find nothing. A reply starting with 213 answers SIZE:
    // the client has the old length by then, and the file is cut before RETR goes out.
    client->log = [&](LogKind kind, const std::string& line) {
        logged.lines.emplace_back(kind, line);
        if (line.rfind("213 ", 0) == 0) std::filesystem::resize_file(remote, 1 << 20);
    };
    writeFile(local / "notes.txt", "the good notes");
    // The count is of bytes received: 1 << 20 is 1048576, set against the length SIZE gave before
    // the cut.
    EXPECT_EQ(errorOf([&] { client->download("notes.txt", local / "notes.txt", true, 0, nullptr); }),
              "The data connection ended early (1048576 of " + std::to_string(text.size()) + " bytes)");
    EXPECT_EQ(readFile(local / "notes.txt"), "the good notes");
    EXPECT_FALSE(holdsPartFile(local.path()));
    EXPECT_TRUE(logged.contains(LogKind::error, "Download cancelled."));
    client->disconnect();
}

TEST_F(TransferBehaviour, LargeFilesAndCancelFromAnotherThread) {
    // 300 MiB, built once outside the loop because both rounds only read it.
    const std::string big = randomBytes(300u << 20, 300);
    // Over TLS the bytes pass through our buffers; without it, through the kernel (splice, sendfile).
    for (const auto security : {VsftpdServer::Security::explicitTLS, VsftpdServer::Security::plain}) {
        SCOPED_TRACE(security == VsftpdServer::Security::plain ? "plain" : "TLS");
        VsftpdServer server({.security = security});
        TempDir local;
        SessionLog logged;
        // A loaded machine may take long to store 300 MiB before the server's final reply.
        auto client = makeSession(vsftpdHost(server, security), testOptions(120), logged);
        client->connect(VsftpdServer::password());
        writeFile(local / "big.bin", big);
        client->upload(local / "big.bin", "big.bin", false, 0, false, "", nullptr);
        EXPECT_TRUE(readFile(server.userRoot() / "big.bin") == big);
        client->download("big.bin", local / "big.back", false, 0, nullptr);
        EXPECT_TRUE(readFile(local / "big.back") == big);

        // Cancelled a little way in: the transfer must stop there, not after the whole file.
        std::atomic<bool> cancelled = false;
        std::int64_t last = 0;
        std::thread watcher;
        const auto message = errorOf([&] {
            client->download("big.bin", local / "cancelled.bin", false, 0, [&](std::int64_t n) {
                last = n;
                // The callback keeps running until the cancel takes effect. exchange returns the
                // old value, so only the first call past 8 MiB starts a thread; assigning to a
                // std::thread that is still joinable would end the program.
                if (n > (8 << 20) && !cancelled.exchange(true))
                    watcher = std::thread([&] { client->cancel(); });
            });
        });
        // The thread uses the client, and destroying it unjoined would end the program. Joining
        // here also makes sure that cancel() has returned before the next command. If the transfer
        // failed before 8 MiB there is no thread to join.
        if (watcher.joinable()) watcher.join();
        EXPECT_EQ(message, "Transfer cancelled");
        // Some data may still arrive between the request and the stop, so the limit is loose: 100
        // MiB of the 300.
        EXPECT_LT(last, 100 << 20);
        EXPECT_FALSE(std::filesystem::exists(local / "cancelled.bin"));
        EXPECT_FALSE(holdsPartFile(local.path()));
        EXPECT_EQ(client->size("big.bin"), static_cast<std::int64_t>(big.size())) << "the next command works";
        client->disconnect();
    }
}

TEST_F(TransferBehaviour, ListingsParseEntriesAndLearnTheNameCode) {
    VsftpdServer server({.security = VsftpdServer::Security::explicitTLS});
    server.putUserFile("visible.txt", "12345");
    server.putUserFile(".hidden", "");
    server.putUserFile("\x93\xfa\x96\x7b.txt", "sjis name");
    std::filesystem::create_directory(server.userRoot() / "folder");
    SessionLog logged;
    auto client = connectedSession(server, VsftpdServer::Security::explicitTLS, false, logged);
    auto items = client->list(false);
    EXPECT_TRUE(logged.mentions("LIST"));
    EXPECT_TRUE(logged.mentions("Download file list successful. ("));
    EXPECT_EQ(client->encoding(), KanjiCode::sjis) << "learnt from the Shift_JIS name";
    std::map<std::string, FileItem> byName;
    for (const auto& item : items)
        byName[item.name] = item;
    // Stops the test here when the entry is missing, since operator[] on the next line would
    // insert an empty one. The folder check guards itself the same way, with count before the
    // lookup.
    ASSERT_TRUE(byName.count("visible.txt"));
    EXPECT_EQ(byName["visible.txt"].size, 5);
    EXPECT_TRUE(byName.count("folder") && byName["folder"].isDirectory);
    EXPECT_TRUE(byName.count("\u65e5\u672c.txt"));
    EXPECT_FALSE(byName.count(".hidden"));
    bool hiddenListed = false;
    // The argument asks for hidden entries. The same name had to be absent from the listing made
    // with false, so the two calls together show that the flag makes the difference.
    for (const auto& item : client->list(true))
        hiddenListed |= item.name == ".hidden";
    EXPECT_TRUE(hiddenListed);
    client->disconnect();
}

TEST_F(TransferBehaviour, IdleDropIsNoticedAndTheSessionReconnects) {
    // Long enough that a loaded machine does not let the server drop the session between two
    // commands of one operation, short enough to wait for twice.
    VsftpdServer server({.idleSessionTimeout = 3});
    SessionLog logged;
    auto client = connectedSession(server, VsftpdServer::Security::plain, true, logged);
    client->makeDirectory("sub");
    client->changeDirectory("sub");
    // 4.5 seconds against a limit of 3: the server has dropped the session before the next command
    // is sent.
    std::this_thread::sleep_for(std::chrono::milliseconds(4500));
    // A relative name, so where the folder appears shows whether the session returned to /sub
    // before the command ran.
    client->makeDirectory("inner");
    EXPECT_TRUE(logged.mentions("\nReconnect.\n"));
    EXPECT_TRUE(std::filesystem::exists(server.userRoot() / "sub" / "inner"))
        << "back in the old folder first";
    EXPECT_EQ(client->currentDirectory(), "/sub");

    // The old folder is gone by the next drop: the command that triggered the reconnection fails
    // rather than run in the folder the server starts in, and so does every later one relative to
    // it, although PWD names where the server put the session; a full path is taken.
    std::filesystem::remove_all(server.userRoot() / "sub");
    std::this_thread::sleep_for(std::chrono::milliseconds(4500));
    EXPECT_EQ(errorOf([&] { client->makeDirectory("lost"); }),
              "Cannot return to the folder /sub after reconnecting.");
    EXPECT_TRUE(logged.contains(LogKind::error,
                                "PWD names /, not the folder the session stood in; nothing is done there."));
    EXPECT_EQ(client->currentDirectory(), "/sub");
    // No new drop comes before this command, so its refusal shows that the lost folder is
    // remembered beyond the command that reconnected.
    EXPECT_EQ(errorOf([&] { client->makeDirectory("next"); }),
              "Not done: the session could not return to its folder after reconnecting. Name a folder by its "
              "full path, or connect again.");
    // The server's starting folder is the user's root, so a command that ran there by mistake
    // would have left its folder at this place.
    EXPECT_FALSE(std::filesystem::exists(server.userRoot() / "lost"));
    EXPECT_FALSE(std::filesystem::exists(server.userRoot() / "next"));
    client->makeDirectory("/named");
    EXPECT_TRUE(std::filesystem::exists(server.userRoot() / "named"));
    client->disconnect();
}
