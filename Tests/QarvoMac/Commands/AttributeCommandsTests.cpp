// The pieces of the attribute commands that need no server: URLs of remote items, the masked log
// line of a raw command, and the total size of local items, which never follows a folder link.
#include "CommandTestSupport.h"
#include "Commands/AttributeCommands.h"
#include "FTP/FTPClient.h"

#include <QClipboard>
#include <QGuiApplication>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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

// A chain of folders whose full path is longer than a path may be, made and removed step by step
// from descriptors: such a folder cannot be opened by its path, even by root.
class TooDeepFolder {
public:
    explicit TooDeepFolder(const std::filesystem::path& where) : top_(where / name()) {
        std::filesystem::create_directory(top_);
        int at = ::open(top_.c_str(), O_RDONLY | O_DIRECTORY);
        for (int level = 0; level < depth && at >= 0; ++level) {
            ::mkdirat(at, name().c_str(), 0700);
            const int next = ::openat(at, name().c_str(), O_RDONLY | O_DIRECTORY);
            ::close(at);
            at = next;
        }
        if (at >= 0) ::close(at);
    }
    ~TooDeepFolder() {
        for (int level = depth; level > 0; --level) {
            int at = ::open(top_.c_str(), O_RDONLY | O_DIRECTORY);
            for (int step = 1; step < level && at >= 0; ++step) {
                const int next = ::openat(at, name().c_str(), O_RDONLY | O_DIRECTORY);
                ::close(at);
                at = next;
            }
            if (at >= 0) {
                ::unlinkat(at, name().c_str(), AT_REMOVEDIR);
                ::close(at);
            }
        }
        std::filesystem::remove(top_);
    }

private:
    static constexpr int depth = 24;
    static std::string name() { return std::string(200, 'd'); }
    std::filesystem::path top_;
};

// While it lives, this process may open only a few more descriptors than it holds: a walk that
// keeps one open per level cannot go deep.
class FewDescriptors {
public:
    FewDescriptors() {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        int highest = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
            highest = std::max(highest, std::stoi(entry.path().filename().string()));
        // The free numbers below the highest are taken first, so that only the few above it remain.
        for (int fd = ::open("/dev/null", O_RDONLY); fd >= 0; fd = ::open("/dev/null", O_RDONLY)) {
            fillers_.push_back(fd);
            if (fd >= highest) break;
        }
        rlimit few = saved_;
        few.rlim_cur = static_cast<rlim_t>(highest) + 8;
        ::setrlimit(RLIMIT_NOFILE, &few);
    }
    ~FewDescriptors() {
        ::setrlimit(RLIMIT_NOFILE, &saved_);
        for (const int fd : fillers_)
            ::close(fd);
    }

private:
    rlimit saved_{};
    std::vector<int> fillers_;
};
} // namespace

// Folders whose path is too long to open, and one too deep to walk with a descriptor per level:
// each counts 0, the rest of the tree still counts, and the total the user is shown is the whole.
TEST_F(AttributeTest, AFolderThatCannotBeReadCountsZeroAndTheWalkGoesOn) {
    for (int k = 0; k < 30; ++k)
        writeFile(folder / "tree" / ("s" + std::to_string(k)) / "f", "x");
    std::vector<std::unique_ptr<TooDeepFolder>> deep;
    for (int k = 0; k < 3; ++k) {
        std::filesystem::create_directories(folder / "tree" / ("deep" + std::to_string(k)));
        deep.push_back(std::make_unique<TooDeepFolder>(folder / "tree" / ("deep" + std::to_string(k))));
        std::filesystem::path chain = folder / "tree" / ("chain" + std::to_string(k));
        for (int level = 0; level < 64; ++level)
            chain /= "c";
        std::filesystem::create_directories(chain);
    }
    showLocal();
    selectNames(*window.local, {"tree"});
    ScriptedDialogs dialogs;
    std::optional<FewDescriptors> few;
    dialogs.onAsk = [&](RCDialogController&) {
        if (few)
            few.reset();
        else
            few.emplace(); // for the walk alone
    };
    dialogs.add({"filesize_notify_dlg", "IDOK", {}, {{"FSNOTIFY_SEL_ONLY", true}}});
    dialogs.add("filesize_dlg", "IDOK");
    AttributeCommands::showTotalSize(window);
    EXPECT_EQ(dialogs.shown(1, "FSIZE_SIZE"), "30B");
}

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

// Sizes as a listing gave them: a total beyond the range stops at its top and the dialog says so.
TEST_F(AttributeTest, ALocalTotalBeyondTheRangeIsShownAsCapped) {
    showLocal();
    FileItem huge;
    huge.name = "not here";
    huge.size = INT64_MAX;
    FileItem more = huge;
    more.name = "not here either";
    more.size = 1;
    window.local->allItems = {huge, more};
    window.local->refresh();
    EXPECT_EQ(AttributeCommands::localTotalSize(folder, {huge, more}), INT64_MAX);
    ScriptedDialogs dialogs;
    dialogs.add({"filesize_notify_dlg", "IDOK", {}, {{"FSNOTIFY_SEL_ONLY", false}}});
    dialogs.add("filesize_dlg", "IDOK");
    AttributeCommands::showTotalSize(window);
    EXPECT_EQ(dialogs.shown(1, "FSIZE_SIZE"), "8.0EB or more");
}

TEST_F(AttributeTest, URLCopyNeedsAConnection) {
    QGuiApplication::clipboard()->setText("before");
    AttributeCommands::copyURLs(window);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "before");
}
