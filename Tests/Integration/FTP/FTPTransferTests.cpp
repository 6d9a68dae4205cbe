// Downloads and uploads against vsftpd: sizes around the chunk boundary, every connection mode,
// text conversion, resume, unique names, cancel, failure clean-up and reconnection after an idle drop.
#include "FTP/FTPClient.h"
#include "TestCertificates.h"
#include "Text/FileItem.h"
#include "VsftpdServer.h"

#include <atomic>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <thread>

using namespace qarvo;
using qarvo::test::readFile;
using qarvo::test::TempDir;
using qarvo::test::TestCertificates;
using qarvo::test::VsftpdServer;
using qarvo::test::writeFile;

namespace {

std::string randomBytes(size_t size, unsigned seed) {
    std::mt19937_64 generator(seed);
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; i += 8) {
        const auto value = generator();
        for (size_t j = 0; j < 8 && i + j < size; ++j)
            bytes[i + j] = static_cast<char>(value >> (8 * j));
    }
    return bytes;
}

struct Logged {
    std::vector<std::pair<LogKind, std::string>> lines;
    bool mentions(const std::string& text) const {
        for (const auto& line : lines)
            if (line.second.find(text) != std::string::npos) return true;
        return false;
    }
};

std::unique_ptr<FTPClient> connected(const VsftpdServer& server, VsftpdServer::Security security,
                                     bool passive, Logged& logged) {
    HostSetting host;
    host.hostAdrs = server.host();
    host.port = server.port();
    host.userName = VsftpdServer::userName();
    host.sshProtocol = HostSetting::protocolFTP;
    host.useFTPIS = security == VsftpdServer::Security::implicitTLS;
    host.useFTPES = security == VsftpdServer::Security::explicitTLS;
    host.useNoEncryption = security == VsftpdServer::Security::plain;
    host.pasv = passive;
    host.noopInterval = 0;
    auto client = std::make_unique<FTPClient>(host);
    client->log = [&logged](LogKind kind, const std::string& text) { logged.lines.emplace_back(kind, text); };
    Options options;
    options.timeOut = 30;
    client->setOptions(options);
    client->connect(VsftpdServer::password());
    return client;
}

std::string messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const FTPError& e) {
        return e.message();
    }
    return "(no error)";
}

struct Mode {
    const char* name;
    VsftpdServer::Security security;
    bool ipv6;
    bool passive;
};

class Transfers : public ::testing::TestWithParam<Mode> {
protected:
    void SetUp() override {
        if (!VsftpdServer::available()) GTEST_SKIP() << "vsftpd needs root";
        TestCertificates::trustTestAuthority();
    }
};

class TransferBehaviour : public Transfers {};

} // namespace

TEST_P(Transfers, FilesAroundTheChunkSizeComeBackByteForByte) {
    const Mode m = GetParam();
    VsftpdServer server({.security = m.security, .ipv6 = m.ipv6});
    TempDir local;
    Logged logged;
    auto client = connected(server, m.security, m.passive, logged);
    for (size_t size : {size_t(0), size_t(1), size_t(262144), size_t(262145)}) {
        SCOPED_TRACE(size);
        const std::string name = "f" + std::to_string(size);
        const std::string bytes = randomBytes(size, static_cast<unsigned>(size));
        writeFile(local / name, bytes);
        std::int64_t reported = -1;
        client->upload(local / name, name, false, 0, false, "", [&](std::int64_t n) { reported = n; });
        EXPECT_EQ(readFile(server.userRoot() / name), bytes);
        if (size > 0) {
            EXPECT_EQ(reported, static_cast<std::int64_t>(size));
        }
        client->download(name, local / (name + ".back"), false, 0, nullptr);
        EXPECT_EQ(readFile(local / (name + ".back")), bytes);
    }
    EXPECT_TRUE(logged.mentions("Upload successful. ("));
    EXPECT_TRUE(logged.mentions("Download successful. ("));
    client->disconnect();
}

INSTANTIATE_TEST_SUITE_P(
    Modes, Transfers,
    ::testing::Values(Mode{"plainPassive", VsftpdServer::Security::plain, false, true},
                      Mode{"plainActive", VsftpdServer::Security::plain, false, false},
                      Mode{"explicitPassive", VsftpdServer::Security::explicitTLS, false, true},
                      Mode{"explicitActive", VsftpdServer::Security::explicitTLS, false, false},
                      Mode{"implicitPassive", VsftpdServer::Security::implicitTLS, false, true},
                      Mode{"plainIPv6Active", VsftpdServer::Security::plain, true, false},
                      Mode{"explicitIPv6Passive", VsftpdServer::Security::explicitTLS, true, true},
                      Mode{"implicitIPv6Active", VsftpdServer::Security::implicitTLS, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransferBehaviour, TextTransfersConvertCodesAndLineEnds) {
    VsftpdServer server;
    TempDir local;
    Logged logged;
    auto client = connected(server, VsftpdServer::Security::plain, true, logged);
    client->hostTextCode = KanjiCode::euc;
    client->localTextCode = KanjiCode::sjis;
    // "日本語" and a second line, Shift_JIS with LF locally; EUC-JP with CR LF on the server.
    const std::string sjis = "\x93\xfa\x96\x7b\x8c\xea\nabc\n";
    const std::string euc = "\xc6\xfc\xcb\xdc\xb8\xec\r\nabc\r\n";
    writeFile(local / "t.txt", sjis);
    client->upload(local / "t.txt", "t.txt", true, 0, false, "", nullptr);
    EXPECT_EQ(readFile(server.userRoot() / "t.txt"), euc);
    client->download("t.txt", local / "back.txt", true, 0, nullptr);
    EXPECT_EQ(readFile(local / "back.txt"), sjis);
    EXPECT_EQ(messageOf([&] { client->download("t.txt", local / "back.txt", true, 3, nullptr); }),
              "Resume is not supported");
    client->disconnect();
}

TEST_F(TransferBehaviour, ResumeUniqueNamesAndFailuresThatKeepTheTarget) {
    VsftpdServer server({.security = VsftpdServer::Security::explicitTLS});
    TempDir local;
    Logged logged;
    auto client = connected(server, VsftpdServer::Security::explicitTLS, true, logged);
    const std::string bytes = randomBytes(5000, 7);
    server.putUserFile("r.bin", bytes);
    writeFile(local / "r.bin", bytes.substr(0, 1000));
    std::int64_t first = -1;
    client->download("r.bin", local / "r.bin", false, 1000, [&](std::int64_t n) {
        if (first < 0) first = n;
    });
    EXPECT_EQ(readFile(local / "r.bin"), bytes);
    EXPECT_GT(first, 1000);
    EXPECT_TRUE(logged.mentions("REST 1000"));

    server.putUserFile("up.bin", bytes.substr(0, 2048));
    writeFile(local / "up.bin", bytes);
    client->upload(local / "up.bin", "up.bin", false, 2048, false, "", nullptr);
    EXPECT_EQ(readFile(server.userRoot() / "up.bin"), bytes);

    client->upload(local / "up.bin", "up.bin", false, 0, true, "", nullptr);
    EXPECT_TRUE(logged.mentions("STOU up.bin"));
    int copies = 0;
    for (const auto& entry : std::filesystem::directory_iterator(server.userRoot()))
        if (entry.path().filename().string().rfind("up.bin", 0) == 0 && readFile(entry.path()) == bytes)
            ++copies;
    EXPECT_EQ(copies, 2);

    writeFile(local / "keep.txt", "precious");
    const auto message =
        messageOf([&] { client->download("missing.txt", local / "keep.txt", false, 0, nullptr); });
    EXPECT_EQ(message.substr(0, 4), "550 ");
    EXPECT_EQ(readFile(local / "keep.txt"), "precious");
    EXPECT_FALSE(std::filesystem::exists(local / ".keep.txt.qarvo-part"));
    EXPECT_TRUE(logged.mentions("Download cancelled."));
    EXPECT_EQ(client->size("r.bin"), 5000) << "the control connection stays in step";
    client->disconnect();
}

TEST_F(TransferBehaviour, LargeFilesAndCancelFromAnotherThread) {
    VsftpdServer server({.security = VsftpdServer::Security::explicitTLS});
    TempDir local;
    Logged logged;
    auto client = connected(server, VsftpdServer::Security::explicitTLS, true, logged);
    const std::string big = randomBytes(300u << 20, 300);
    writeFile(local / "big.bin", big);
    client->upload(local / "big.bin", "big.bin", false, 0, false, "", nullptr);
    EXPECT_TRUE(readFile(server.userRoot() / "big.bin") == big);
    client->download("big.bin", local / "big.back", false, 0, nullptr);
    EXPECT_TRUE(readFile(local / "big.back") == big);

    std::atomic<bool> cancelled = false;
    std::thread watcher;
    const auto message = messageOf([&] {
        client->download("big.bin", local / "cancelled.bin", false, 0, [&](std::int64_t n) {
            if (n > (8 << 20) && !cancelled.exchange(true)) watcher = std::thread([&] { client->cancel(); });
        });
    });
    if (watcher.joinable()) watcher.join();
    EXPECT_EQ(message, "Transfer cancelled");
    EXPECT_FALSE(std::filesystem::exists(local / "cancelled.bin"));
    EXPECT_FALSE(std::filesystem::exists(local / ".cancelled.bin.qarvo-part"));
    EXPECT_EQ(client->size("big.bin"), static_cast<std::int64_t>(big.size())) << "the next command works";
    client->disconnect();
}

TEST_F(TransferBehaviour, ListingsParseEntriesAndLearnTheNameCode) {
    VsftpdServer server({.security = VsftpdServer::Security::explicitTLS});
    server.putUserFile("visible.txt", "12345");
    server.putUserFile(".hidden", "");
    server.putUserFile("\x93\xfa\x96\x7b.txt", "sjis name");
    std::filesystem::create_directory(server.userRoot() / "folder");
    Logged logged;
    auto client = connected(server, VsftpdServer::Security::explicitTLS, false, logged);
    auto items = client->list(false);
    EXPECT_TRUE(logged.mentions("LIST"));
    EXPECT_TRUE(logged.mentions("Download file list successful. ("));
    EXPECT_EQ(client->encoding(), KanjiCode::sjis) << "learnt from the Shift_JIS name";
    std::map<std::string, FileItem> byName;
    for (const auto& item : items)
        byName[item.name] = item;
    ASSERT_TRUE(byName.count("visible.txt"));
    EXPECT_EQ(byName["visible.txt"].size, 5);
    EXPECT_TRUE(byName.count("folder") && byName["folder"].isDirectory);
    EXPECT_TRUE(byName.count("\u65e5\u672c.txt"));
    EXPECT_FALSE(byName.count(".hidden"));
    bool hiddenListed = false;
    for (const auto& item : client->list(true))
        hiddenListed |= item.name == ".hidden";
    EXPECT_TRUE(hiddenListed);
    client->disconnect();
}

TEST_F(TransferBehaviour, IdleDropIsNoticedAndTheSessionReconnects) {
    VsftpdServer server({.idleSessionTimeout = 1});
    Logged logged;
    auto client = connected(server, VsftpdServer::Security::plain, true, logged);
    client->makeDirectory("sub");
    client->changeDirectory("sub");
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    client->makeDirectory("inner");
    EXPECT_TRUE(logged.mentions("\nReconnect.\n"));
    EXPECT_TRUE(std::filesystem::exists(server.userRoot() / "sub" / "inner"))
        << "back in the old folder first";
    EXPECT_EQ(client->currentDirectory(), "/sub");
    client->disconnect();
}
