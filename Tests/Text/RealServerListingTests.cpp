// Listings from real servers started on loopback (proftpd for LIST and MLSD, vsftpd for LIST),
// fetched with curl and parsed.
#include "ListingTestSupport.h"
#include "ProftpdServer.h"
#include "VsftpdServer.h"

#include <algorithm>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace qarvo;
using namespace qarvo::test;

namespace {

// The raw text of a folder listing at `url`; `command` is empty for LIST.
std::string fetchListing(const std::string& url, const std::string& login, const std::string& command,
                         const std::string& serverLog) {
    // The text is read while this folder is still in scope, so callers get the listing itself and
    // not a path.
    TempDir scratch;
    const auto output = scratch / "listing.txt";
    // -o sends the listing to a file, and -s keeps curl's progress output quiet. The URL has to
    // end in a slash for curl to list a folder and not fetch a file.
    std::vector<std::string> argv = {
        findProgram("curl").string(), "-s", "--user", login, "-o", output.string()};
    // For FTP, -X names the command curl sends in place of LIST.
    if (!command.empty()) argv.insert(argv.end(), {"-X", command});
    argv.push_back(url);
    // EXPECT and not ASSERT, because an ASSERT returns without a value and cannot be used in a
    // function that returns a string.
    EXPECT_EQ(runProgram(argv), 0) << serverLog;
    return readFile(output);
}

void setModificationTime(const std::filesystem::path& path, std::time_t seconds) {
    // The first element is the access time and the second the modification time; both get the same
    // value.
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    // Without AT_SYMLINK_NOFOLLOW, setting the time of "latest" would change notes.txt, its
    // target, instead of the link.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// What fill() chose or found on disk. The times depend on when the test runs, so the tests work
// out their expected dates from here.
struct Folder {
    std::time_t recent = 0;
    std::time_t old = 0;
    // Old enough to be far from now, recent enough that a Unix listing still shows a time and no
    // year (the parser infers it, across New Year in the first months of a year).
    std::time_t fiveMonthsAgo = 0;
    // Read back from the disk, as the size of a folder depends on the file system.
    std::int64_t folderSize = 0;
};

// Files, a folder, a link, names with spaces, recent and old dates.
Folder fill(const std::filesystem::path& root) {
    Folder folder;
    // Two hours back, so a Unix listing shows the time and leaves out the year.
    folder.recent = ::time(nullptr) - 2 * 3600;
    // Years back, so LIST shows the year and drops 13:45, which MLSD still reports.
    folder.old = local(2019, 5, 6, 13, 45).time_since_epoch().count();
    folder.fiveMonthsAgo = ::time(nullptr) - 150 * 24 * 3600;
    writeFile(root / "notes.txt", std::string(1234, 'n'));
    writeFile(root / "old report.txt", "0123456789");
    // The double space inside the name must survive: a parser that splits on runs of spaces would
    // shorten it.
    writeFile(root / "summer  two spaces.txt", "12345");
    std::filesystem::create_directory(root / "sub dir");
    // The target is relative and 9 characters long, which is the size LIST reports for the link.
    std::filesystem::create_symlink("notes.txt", root / "latest");
    ::chmod((root / "notes.txt").c_str(), 0644);
    ::chmod((root / "old report.txt").c_str(), 0600);
    ::chmod((root / "summer  two spaces.txt").c_str(), 0640);
    ::chmod((root / "sub dir").c_str(), 0755);
    // Times are set after the contents are written, because writing a file sets its modification
    // time to now.
    setModificationTime(root / "notes.txt", folder.recent);
    setModificationTime(root / "old report.txt", folder.old);
    setModificationTime(root / "summer  two spaces.txt", folder.fiveMonthsAgo);
    setModificationTime(root / "sub dir", folder.recent);
    setModificationTime(root / "latest", folder.recent);
    struct stat st {};
    ::stat((root / "sub dir").c_str(), &st);
    folder.folderSize = st.st_size;
    return folder;
}

// The pointer leads into the given vector and stays valid while that vector lives unchanged. A
// missing name gives nullptr, hence the ASSERT_TRUE before each use.
const FileItem* find(const std::vector<FileItem>& items, const std::string& name) {
    const auto it =
        std::find_if(items.begin(), items.end(), [&](const FileItem& i) { return i.name == name; });
    return it == items.end() ? nullptr : &*it;
}

std::chrono::sys_seconds seconds(std::time_t t) {
    return std::chrono::sys_seconds(std::chrono::seconds(t));
}

// The listing shows minutes only.
std::chrono::sys_seconds toMinute(std::time_t t) {
    // 125 becomes 120. Cutting the UTC value gives the same result as cutting local time, because
    // present-day zone offsets are whole minutes.
    return seconds(t - t % 60);
}

} // namespace

// One proftpd over one filled folder for both listings: starting the server costs more than a test.
class ProftpdListing : public testing::Test {
protected:
    // Runs once before the first test of the suite, so the tests share one folder and must not
    // change it.
    static void SetUpTestSuite() {
        server_ = std::make_unique<ProftpdServer>();
        folder_ = fill(server_->root());
    }
    // Destroys the server after the suite's last test and not at program exit.
    static void TearDownTestSuite() { server_.reset(); }

    // The listing's text; `command` is empty for LIST.
    static std::string fetch(const std::string& command) {
        return fetchListing(server_->url(), std::string(ProftpdServer::user) + ":" + ProftpdServer::password,
                            command, server_->log());
    }

    // Static, since GoogleTest builds a new fixture object for each test and the suite set-up has
    // no object at all.
    static inline std::unique_ptr<ProftpdServer> server_;
    static inline Folder folder_;
};

TEST_F(ProftpdListing, ListGivesTheFolderEntries) {
    const auto listed = fetch("");
    // The real clock and not testNow(): the server also decides by today's date whether to leave
    // out the year, and the parser has to infer it from the same day.
    const auto items = ListParser::parse(listed, std::chrono::system_clock::now(), HostType::auto_);
    SCOPED_TRACE(listed);
    // Three files, a folder and a link; entries for "." or ".." would raise the count.
    ASSERT_EQ(items.size(), 5u);
    const std::string owner = ProftpdServer::user;

    const FileItem* notes = find(items, "notes.txt");
    ASSERT_TRUE(notes);
    EXPECT_EQ(*notes, (FileItem{.name = "notes.txt",
                                .size = 1234,
                                .date = toMinute(folder_.recent),
                                .hasTime = true,
                                .permissions = 0644,
                                .owner = owner}));
    const FileItem* old = find(items, "old report.txt");
    ASSERT_TRUE(old);
    // LIST gives this file a year in place of a time, so the date falls on midnight and hasTime is
    // false.
    EXPECT_EQ(*old, (FileItem{.name = "old report.txt",
                              .size = 10,
                              .date = local(2019, 5, 6),
                              .hasTime = false,
                              .permissions = 0600,
                              .owner = owner}));
    const FileItem* summer = find(items, "summer  two spaces.txt");
    ASSERT_TRUE(summer);
    // Holds only if the parser picks the right year, which is last year's when 150 days back lies
    // before New Year.
    EXPECT_EQ(summer->date, toMinute(folder_.fiveMonthsAgo));
    const FileItem* sub = find(items, "sub dir");
    ASSERT_TRUE(sub);
    EXPECT_EQ(*sub, (FileItem{.name = "sub dir",
                              .isDirectory = true,
                              .size = folder_.folderSize,
                              .date = toMinute(folder_.recent),
                              .hasTime = true,
                              .permissions = 0755,
                              .owner = owner}));
    const FileItem* link = find(items, "latest");
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->isLink);
    // The listing does not tell what a link leads to, so it counts as a folder even though this
    // one points to a file.
    EXPECT_TRUE(link->isDirectory);
    EXPECT_EQ(link->size, 9); // the length of the target's name
}

TEST_F(ProftpdListing, MlsdGivesExactFacts) {
    const auto listed = fetch("MLSD");
    // The folder itself and its parent are listed by MLSD but never become entries.
    EXPECT_NE(listed.find("type=cdir"), std::string::npos);
    const auto items = ListParser::parse(listed, std::chrono::system_clock::now(), HostType::auto_);
    SCOPED_TRACE(listed);
    ASSERT_EQ(items.size(), 5u);
    const std::string owner = ProftpdServer::user;

    const FileItem* notes = find(items, "notes.txt");
    ASSERT_TRUE(notes);
    EXPECT_EQ(*notes, (FileItem{.name = "notes.txt",
                                .size = 1234,
                                .date = seconds(folder_.recent),
                                .hasTime = true,
                                .permissions = 0644,
                                .owner = owner}));
    const FileItem* old = find(items, "old report.txt");
    ASSERT_TRUE(old);
    // The 13:45 that LIST loses is kept here.
    EXPECT_EQ(old->date, seconds(folder_.old));
    EXPECT_EQ(old->size, 10);
    const FileItem* summer = find(items, "summer  two spaces.txt");
    ASSERT_TRUE(summer);
    EXPECT_EQ(summer->date, seconds(folder_.fiveMonthsAgo));
    const FileItem* sub = find(items, "sub dir");
    ASSERT_TRUE(sub);
    // Unlike under LIST, the folder has no size here and gets -1.
    EXPECT_EQ(*sub, (FileItem{.name = "sub dir",
                              .isDirectory = true,
                              .size = -1,
                              .date = seconds(folder_.recent),
                              .hasTime = true,
                              .permissions = 0755,
                              .owner = owner}));
    const FileItem* link = find(items, "latest");
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->isLink);
    EXPECT_TRUE(link->isDirectory);
}

TEST(RealServerListing, VsftpdListGivesTheFolderEntries) {
    // Skips the test where the server cannot run, so that such a machine does not report a
    // failure.
    if (!VsftpdServer::available()) GTEST_SKIP() << "vsftpd needs root and the vsftpd program";
    // Local times, as the parser reads them (vsftpd shows UTC otherwise).
    VsftpdServer server({.extra = {{"use_localtime", "YES"}}});
    const Folder folder = fill(server.userRoot());
    const std::string url = "ftp://" + server.host() + ":" + std::to_string(server.port()) + "/";
    const auto listed = fetchListing(url, VsftpdServer::userName() + ":" + VsftpdServer::password(), "",
                                     server.protocolLog());
    auto items = ListParser::parse(listed, std::chrono::system_clock::now(), HostType::auto_);
    SCOPED_TRACE(listed);
    // The server chooses the order of its listing, while the expected entries stand in byte order
    // of their names, with "sub dir" before "summer  two spaces.txt".
    std::sort(items.begin(), items.end(),
              [](const FileItem& a, const FileItem& b) { return a.name < b.name; });
    // vsftpd shows owners by number; the test made every entry.
    const std::string owner = std::to_string(::geteuid());

    // The link shows 0777, the mode Linux gives symbolic links, and not the 0644 of its target.
    const std::vector<FileItem> expected = {
        // A link is taken for a folder until it is followed; its size is that of the target's name.
        {.name = "latest",
         .isDirectory = true,
         .isLink = true,
         .size = 9,
         .date = toMinute(folder.recent),
         .hasTime = true,
         .permissions = 0777,
         .owner = owner},
        {.name = "notes.txt",
         .size = 1234,
         .date = toMinute(folder.recent),
         .hasTime = true,
         .permissions = 0644,
         .owner = owner},
        {.name = "old report.txt",
         .size = 10,
         .date = local(2019, 5, 6),
         .hasTime = false,
         .permissions = 0600,
         .owner = owner},
        {.name = "sub dir",
         .isDirectory = true,
         .size = folder.folderSize,
         .date = toMinute(folder.recent),
         .hasTime = true,
         .permissions = 0755,
         .owner = owner},
        {.name = "summer  two spaces.txt",
         .size = 5,
         .date = toMinute(folder.fiveMonthsAgo),
         .hasTime = true,
         .permissions = 0640,
         .owner = owner},
    };
    // Comparing the whole list also catches surplus entries and a wrong year for the file from
    // five months ago.
    EXPECT_EQ(items, expected);
}
