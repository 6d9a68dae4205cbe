// Listings from a real server started on loopback, fetched with curl (LIST and MLSD) and parsed.
#include "ListingTestSupport.h"
#include "ProftpdServer.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qarvo;
using namespace qarvo::test;

namespace {

// The raw text of a folder listing; `command` is empty for LIST.
std::string fetchListing(const ProftpdServer& server, const std::string& command, const TempDir& scratch) {
    const auto output = scratch / "listing.txt";
    std::vector<std::string> argv = {findProgram("curl").string(),
                                     "-s",
                                     "--user",
                                     std::string(ProftpdServer::user) + ":" + ProftpdServer::password,
                                     "-o",
                                     output.string()};
    // For FTP, curl's -X replaces the LIST it would otherwise send for a folder, so the same
    // transfer delivers the MLSD text.
    if (!command.empty()) argv.insert(argv.end(), {"-X", command});
    argv.push_back(server.url());
    // An ASSERT macro returns without a value and so can't be used in a function that returns a
    // string. After a failure the text is still read and returned.
    EXPECT_EQ(runProgram(argv), 0) << server.log();
    return readFile(output);
}

void setModificationTime(const std::filesystem::path& path, std::time_t seconds) {
    // The first element is the access time and the second the modification time; both get the same
    // value.
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    // Without AT_SYMLINK_NOFOLLOW a link's path would change the time of its target. A failed
    // ASSERT leaves only this function, not the calling test.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Values that are known only once the folder has been filled and that the tests need for their
// expected entries.
struct Folder {
    std::time_t recent = 0;
    std::time_t old = 0;
    std::int64_t folderSize = 0;
};

// Files, a folder, a link, names with spaces, a recent and an old date.
Folder fill(const std::filesystem::path& root) {
    Folder folder;
    // Two hours back is recent enough for LIST to print a time of day. The 2019 date is old enough
    // that LIST prints the year in its place.
    folder.recent = ::time(nullptr) - 2 * 3600;
    folder.old = local(2019, 5, 6, 13, 45).time_since_epoch().count();
    writeFile(root / "notes.txt", std::string(1234, 'n'));
    writeFile(root / "old report.txt", "0123456789");
    std::filesystem::create_directory(root / "sub dir");
    // The target is relative, and its nine characters are the size that the LIST test expects for
    // the link.
    std::filesystem::create_symlink("notes.txt", root / "latest");
    ::chmod((root / "notes.txt").c_str(), 0644);
    ::chmod((root / "old report.txt").c_str(), 0600);
    ::chmod((root / "sub dir").c_str(), 0755);
    // Times are set after the contents are written, because writing would renew them. The link
    // keeps its creation time, so no test compares its date.
    setModificationTime(root / "notes.txt", folder.recent);
    setModificationTime(root / "old report.txt", folder.old);
    setModificationTime(root / "sub dir", folder.recent);
    struct stat st {};
    ::stat((root / "sub dir").c_str(), &st);
    // The size of a folder depends on the file system, so it is measured here instead of being
    // written into the test.
    folder.folderSize = st.st_size;
    return folder;
}

// The result points into `items`, so it is valid only while that vector lives unchanged. It is
// null when the name is missing, which is why callers assert it before dereferencing.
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
    // Drops the seconds: 3725 becomes 3725 - 5 = 3720.
    return seconds(t - t % 60);
}

} // namespace

TEST(RealServerListing, ProftpdListGivesTheFolderEntries) {
    ProftpdServer server;
    TempDir scratch;
    const Folder folder = fill(server.root());
    const auto listed = fetchListing(server, "", scratch);
    // LIST prints recent dates without a year, so the parser needs the current time to place them.
    const auto items = ListParser::parse(listed, std::chrono::system_clock::now(), HostType::auto_);
    // Adds the raw listing to the message of each failure below, which shows whether the server's
    // text or the parsing differs.
    SCOPED_TRACE(listed);
    ASSERT_EQ(items.size(), 4u);
    const std::string owner = ProftpdServer::user;

    const FileItem* notes = find(items, "notes.txt");
    ASSERT_TRUE(notes);
    EXPECT_EQ(*notes, (FileItem{.name = "notes.txt",
                                .size = 1234,
                                .date = toMinute(folder.recent),
                                .hasTime = true,
                                .permissions = 0644,
                                .owner = owner}));
    // The file was changed at 13:45, but LIST shows only the day of an old entry. The expected
    // date is therefore midnight with `hasTime` false.
    const FileItem* old = find(items, "old report.txt");
    ASSERT_TRUE(old);
    EXPECT_EQ(*old, (FileItem{.name = "old report.txt",
                              .size = 10,
                              .date = local(2019, 5, 6),
                              .hasTime = false,
                              .permissions = 0600,
                              .owner = owner}));
    const FileItem* sub = find(items, "sub dir");
    ASSERT_TRUE(sub);
    EXPECT_EQ(*sub, (FileItem{.name = "sub dir",
                              .isDirectory = true,
                              .size = folder.folderSize,
                              .date = toMinute(folder.recent),
                              .hasTime = true,
                              .permissions = 0755,
                              .owner = owner}));
    const FileItem* link = find(items, "latest");
    ASSERT_TRUE(link);
    // A link is expected to be flagged as a folder as well, even though its target here is a plain
    // file.
    EXPECT_TRUE(link->isLink);
    EXPECT_TRUE(link->isDirectory);
    EXPECT_EQ(link->size, 9); // the length of the target's name
}

TEST(RealServerListing, ProftpdMlsdGivesExactFacts) {
    ProftpdServer server;
    TempDir scratch;
    const Folder folder = fill(server.root());
    const auto listed = fetchListing(server, "MLSD", scratch);
    // The folder itself and its parent are listed by MLSD but never become entries.
    EXPECT_NE(listed.find("type=cdir"), std::string::npos);
    const auto items = ListParser::parse(listed, std::chrono::system_clock::now(), HostType::auto_);
    SCOPED_TRACE(listed);
    // The raw text holds more than four lines, as the check for "type=cdir" shows, so a count of
    // four proves that the extra ones were dropped.
    ASSERT_EQ(items.size(), 4u);
    const std::string owner = ProftpdServer::user;

    const FileItem* notes = find(items, "notes.txt");
    ASSERT_TRUE(notes);
    // MLSD carries seconds, so the date is compared without rounding to the minute.
    EXPECT_EQ(*notes, (FileItem{.name = "notes.txt",
                                .size = 1234,
                                .date = seconds(folder.recent),
                                .hasTime = true,
                                .permissions = 0644,
                                .owner = owner}));
    const FileItem* old = find(items, "old report.txt");
    ASSERT_TRUE(old);
    // Unlike in the LIST test, the 13:45 of the old file survives here.
    EXPECT_EQ(old->date, seconds(folder.old));
    EXPECT_EQ(old->size, 10);
    const FileItem* sub = find(items, "sub dir");
    ASSERT_TRUE(sub);
    // The folder's size is expected as -1, while LIST gives the number measured in `fill`.
    EXPECT_EQ(*sub, (FileItem{.name = "sub dir",
                              .isDirectory = true,
                              .size = -1,
                              .date = seconds(folder.recent),
                              .hasTime = true,
                              .permissions = 0755,
                              .owner = owner}));
    const FileItem* link = find(items, "latest");
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->isLink);
    EXPECT_TRUE(link->isDirectory);
}
