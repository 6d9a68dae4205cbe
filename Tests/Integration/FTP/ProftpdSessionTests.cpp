// A session against proftpd, which offers MLSD: the machine listing through the engine, and a
// transfer each way beside it.
#include "FTPTestSession.h"
#include "ProftpdServer.h"
#include "Text/FileItem.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>

using namespace qarvo;
using namespace qarvo::test;

TEST(ProftpdSession, MachineListingGivesTheEntriesAndTransfersWork) {
    ProftpdServer server;
    writeFile(server.root() / "visible.txt", "12345");
    // The name is two Japanese characters written as escapes; finding it again in the listing
    // below shows that UTF-8 names survive the way from the server to the items.
    writeFile(server.root() / "\u65e5\u672c.txt", "utf-8 name");
    std::filesystem::create_directory(server.root() / "folder");
    SessionLog log;
    auto client = makeSession(ftpHost("127.0.0.1", server.port(), ProftpdServer::user), log);
    client->connect(ProftpdServer::password);
    ASSERT_TRUE(client->features().count("MLST")) << server.log();

    // Keyed by name because the order of the listing is not part of the check.
    std::map<std::string, FileItem> byName;
    for (const auto& item : client->list(false))
        byName[item.name] = item;
    EXPECT_TRUE(log.contains(LogKind::command, "MLSD"));
    EXPECT_FALSE(log.mentions("LIST"));
    ASSERT_TRUE(byName.count("visible.txt")) << server.log();
    EXPECT_EQ(byName["visible.txt"].size, 5);
    EXPECT_FALSE(byName["visible.txt"].isDirectory);
    EXPECT_TRUE(byName.count("folder") && byName["folder"].isDirectory);
    EXPECT_TRUE(byName.count("\u65e5\u672c.txt"));
    EXPECT_FALSE(byName.count(".") || byName.count(".."));

    TempDir local;
    client->download("visible.txt", local / "visible.txt", false, 0, nullptr);
    EXPECT_EQ(readFile(local / "visible.txt"), "12345");
    // The length 4 is given because the text starts with a zero byte, at which a plain C string
    // would end. The CR, LF and 0xff bytes would show up a transfer that converts line ends or
    // characters.
    writeFile(local / "up.bin", std::string("\0\r\n\xff", 4));
    client->upload(local / "up.bin", "up.bin", false, 0, false, "", nullptr);
    EXPECT_EQ(readFile(server.root() / "up.bin"), std::string("\0\r\n\xff", 4));
    client->disconnect();
}

TEST(ProftpdSession, DeniedMachineListingFallsBackToLIST) {
    // The server still offers MLST among its features but refuses the MLSD command itself, so the
    // client learns of the refusal by trying.
    ProftpdServer server({"<Limit MLSD>", "DenyAll", "</Limit>"});
    writeFile(server.root() / "visible.txt", "12345");
    SessionLog log;
    auto client = makeSession(ftpHost("127.0.0.1", server.port(), ProftpdServer::user), log);
    client->connect(ProftpdServer::password);
    ASSERT_TRUE(client->features().count("MLST")) << server.log();
    // The first round sends MLSD, is refused and goes on to LIST; the second goes straight to LIST
    // because the session remembers the refusal. That makes one MLSD and two LIST in the log.
    for (int listing = 0; listing < 2; ++listing) {
        const auto items = client->list(false);
        ASSERT_EQ(items.size(), 1u) << server.log();
        EXPECT_EQ(items[0].name, "visible.txt");
    }
    const auto commands = log.commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "MLSD"), 1);
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "LIST"), 2);
    client->disconnect();
}
