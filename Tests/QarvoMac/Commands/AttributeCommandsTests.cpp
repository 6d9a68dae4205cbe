// The pieces of the attribute commands that need no server: URLs of remote items, the masked log
// line of a raw command, and the total size of local items, which never follows a folder link.
#include "CommandTestSupport.h"
#include "Commands/AttributeCommands.h"
#include "FTP/FTPClient.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace qarvo;
using namespace qarvo::test;

TEST(RemoteURLs, SchemePortFolderAndNamesAsTheyAre) {
    struct Case {
        const char* what;
        int protocol;
        std::int64_t port;
        std::string folder;
        std::vector<std::string> names;
        std::string urls;
    };
    const int ftp = HostSetting::protocolFTP, sftp = HostSetting::protocolSFTP,
              scp = HostSetting::protocolSCP;
    const std::vector<Case> cases = {
        {"FTP on 21", ftp, 21, "/pub", {"a.txt"}, "ftp://host.example/pub/a.txt"},
        {"FTP on 2121", ftp, 2121, "/pub", {"a.txt"}, "ftp://host.example:2121/pub/a.txt"},
        {"SFTP counts 21 as 22", sftp, 21, "/pub", {"a.txt"}, "sftp://host.example/pub/a.txt"},
        {"SCP on 2222", scp, 2222, "/", {"x"}, "scp://host.example:2222/x"},
        {"root gets no second slash, no selection names the folder",
         ftp,
         21,
         "/",
         {""},
         "ftp://host.example/"},
        {"several, not percent-encoded",
         ftp,
         21,
         "/日本/",
         {"a b.txt", "名前%20.txt"},
         "ftp://host.example/日本/a b.txt\nftp://host.example/日本/名前%20.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostSetting host;
        host.hostAdrs = "host.example";
        host.port = c.port;
        host.userName = "secret-user";
        EXPECT_EQ(AttributeCommands::urls(host, c.protocol, c.folder, c.names), c.urls);
    }
}

TEST(RawCommand, PasswordAndAccountAreMaskedInTheLog) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"PASS hunter2", "PASS [xxxxxx]"},        {"pass hunter2", "PASS [xxxxxx]"},
        {"Acct money", "ACCT [xxxxxx]"},          {"PASSWORD x", "PASSWORD x"},
        {"SITE CHMOD 644 a", "SITE CHMOD 644 a"}, {"PASS", "PASS"},
    };
    for (const auto& [line, logged] : cases)
        EXPECT_EQ(AttributeCommands::loggedCommand(line), logged) << line;
}

namespace {
class AttributeTest : public CommandTest {};
} // namespace

TEST_F(AttributeTest, LocalTotalCountsHiddenFilesAndNotWhatLinksPointTo) {
    writeFile(folder / "tree/.hidden", std::string(100, 'h'));
    writeFile(folder / "tree/sub/data", std::string(1000, 'd'));
    writeFile(folder / "single", std::string(10, 's'));
    const auto outside = folder.parent_path() / (folder.filename().string() + "-outside");
    writeFile(outside / "big", std::string(50000, 'b'));
    std::filesystem::create_directory_symlink(outside, folder / "tree/link");
    std::filesystem::create_directory_symlink(outside, folder / "top link");
    showLocal();
    // The link inside counts as itself (its target's path); the selected link adds nothing.
    const auto link = static_cast<std::int64_t>(outside.string().size());
    EXPECT_EQ(AttributeCommands::localTotalSize(folder, window.local->shownItems()), 1110 + link);
    std::filesystem::remove_all(outside);

    selectNames(*window.local, {"single"});
    ScriptedDialogs dialogs;
    dialogs.add({"filesize_notify_dlg", "IDOK", {}, {{"FSNOTIFY_SEL_ONLY", true}}});
    dialogs.add("filesize_dlg", "IDOK");
    AttributeCommands::showTotalSize(window);
    EXPECT_EQ(dialogs.shown(0, "FSNOTIFY_TITLE"), window.rc.string("IDS_MSGJPN074"));
    EXPECT_EQ(dialogs.shown(1, "FSIZE_SIZE"), "10B");
    EXPECT_EQ(dialogs.shown(1, "FSIZE_TITLE"), window.rc.string("IDS_MSGJPN076"));
}

TEST_F(AttributeTest, URLCopyNeedsAConnection) {
    QGuiApplication::clipboard()->setText("before");
    AttributeCommands::copyURLs(window);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "before");
}
