// Mirror entries, the local walk and the comparison of two trees, as tables of trees and the
// packets they give.
#include "TempDir.h"
#include "Transfers/MirrorComparison.h"
#include "Transfers/MirrorList.h"
#include "Transfers/MirrorWalk.h"

#include <ctime>
#include <functional>
#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

using namespace qarvo;
using namespace qarvo::test;
namespace fs = std::filesystem;
using Date = std::chrono::sys_seconds;

namespace {

// Today at the given local time of day.
Date today(int hour, int minute, int second = 0, int dayOffset = 0) {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    // The day may leave its range here, because mktime brings it back into the calendar: on the
    // 1st, an offset of -1 gives day 0, which becomes the last day of the month before.
    parts.tm_mday += dayOffset;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // -1 lets the library work out whether daylight saving applies at the resulting time, instead
    // of taking over the state of the present moment.
    parts.tm_isdst = -1;
    return Date(std::chrono::seconds(std::mktime(&parts)));
}

// A listing's year 2999: past what a 32-bit clock holds, within what the calendar functions take.
Date farFuture() {
    return Date(std::chrono::sys_days(std::chrono::year(2999) / 12 / 31));
}

MirrorEntry file(const std::string& path, std::optional<Date> date, bool hasTime = true,
                 std::int64_t size = 1) {
    // The values go in by position: path, folder mark, size, date, hasTime and flag. flag starts
    // as true and is what clearFlagsBelow takes away; hasTime at false marks a date that gives the
    // day without a time.
    return {path, false, size, date, hasTime, true};
}
MirrorEntry folder(const std::string& path) {
    return {path, true, 0, today(9, 0), true, true};
}

// "deleteRemote /r/x", "stor /r/x <- local", ...
std::vector<std::string> describe(const std::vector<TransPacket>& packets) {
    std::vector<std::string> lines;
    for (const auto& p : packets) {
        std::string line = TransPacket::commandName(p.command);
        switch (p.command) {
        case TransPacket::Command::retr:
            line += " " + p.remote + " -> " + p.local.string();
            break;
        case TransPacket::Command::stor:
            line += " " + p.local.string() + " -> " + p.remote;
            break;
        case TransPacket::Command::mkdRemote:
        case TransPacket::Command::deleteRemote:
        case TransPacket::Command::rmdRemote:
            line += " " + p.remote;
            break;
        default:
            line += " " + p.local.string();
            break;
        }
        lines.push_back(line);
    }
    return lines;
}

// One row of the table. upload chooses the direction, packets holds the expected steps as
// describe() prints them, and tweak, when set, changes the trees or settings after plan() has put
// its defaults in place. Rows without special settings can leave it off.
struct Case {
    const char* name;
    bool upload;
    std::vector<MirrorEntry> local, remote;
    std::vector<std::string> packets;
    std::function<void(MirrorTree& local, MirrorTree& remote, MirrorComparison::Settings&)> tweak = nullptr;
};

// Turns a row into a plan. Both trees are fresh copies, so a tweak cannot carry over to another
// row. The remote precision starts at 1 s, which makes a listing dated 10:15:00 older than a local
// 10:15:37; rows about listings in minutes set it to 60.
MirrorComparison::Plan plan(const Case& c) {
    MirrorTree local{c.local}, remote{c.remote};
    remote.datePrecision = 1;
    MirrorComparison::Settings settings;
    settings.startFolder = "/r";
    settings.localDir = "/l";
    settings.options.mirrorNoTrn.clear();
    if (c.tweak) c.tweak(local, remote, settings);
    // Both calls take the source tree first and the destination second, so the arguments swap with
    // the direction. They share one type, and the compiler would not notice a mix-up.
    return c.upload ? MirrorComparison::upload(local, remote, settings)
                    : MirrorComparison::download(remote, local, settings);
}

} // namespace

TEST(MirrorEntry, ClearingBelowAFolderStopsAtItsSubtree) {
    std::vector<MirrorEntry> entries{folder("a"), folder("a/x"), file("a/x/y", {}), folder("ab")};
    // Index 0 is a: the entries a/x and a/x/y below it are cleared, while a keeps its own flag. ab
    // begins with the same letter but has no slash after it, so it is not part of the subtree.
    MirrorEntry::clearFlagsBelow(entries, 0);
    EXPECT_EQ((std::vector<bool>{entries[0].flag, entries[1].flag, entries[2].flag, entries[3].flag}),
              (std::vector<bool>{true, false, false, true}));
    MirrorEntry::clearFlagsBelow(entries, 3);
    EXPECT_TRUE(entries[3].flag);
}

TEST(MirrorWalk, LocalTreeInCodePointOrderWithoutWhatTheRulesLeaveOut) {
    TempDir dir;
    // "\xC3\x84" is the UTF-8 form of U+00C4, an A with two dots. By code point it comes after
    // sub, and the capital B before a; a sort by a language's alphabet could place them otherwise.
    for (const char* name : {"a.txt", "\xC3\x84.txt", "B.txt", "sub/inner.bin", ".dot/x", "sub/.hidden"})
        writeFile(dir / name, "12345");
    fs::create_directory_symlink(dir.path(), dir / "sub/loop");
    Options options;
    // Captures options by reference, so the same helper shows the effect of dotFile once it is
    // switched off. The added slash tells folders from files in the expected lists.
    auto paths = [&] {
        std::vector<std::string> out;
        for (const auto& entry : MirrorWalk::local(dir.path(), options).entries)
            out.push_back(entry.path + (entry.isDirectory ? "/" : ""));
        return out;
    };
    EXPECT_EQ(paths(), (std::vector<std::string>{".dot/", ".dot/x", "B.txt", "a.txt", "sub/", "sub/.hidden",
                                                 "sub/inner.bin", "\xC3\x84.txt"}));
    options.dotFile = false;
    const MirrorTree tree = MirrorWalk::local(dir.path(), options);
    EXPECT_EQ(paths(), (std::vector<std::string>{"B.txt", "a.txt", "sub/", "sub/inner.bin", "\xC3\x84.txt"}));
    // A folder left out as a whole appears once, .dot without .dot/x. The comparison relies on
    // this list: a path in it is missing from the entries, yet must not be taken for one that does
    // not exist on disk.
    EXPECT_EQ(tree.skipped, (std::vector<SharedPath>{".dot", "sub/.hidden", "sub/loop"}));
    EXPECT_EQ(tree.entries[1].size, 5);
    EXPECT_TRUE(tree.entries[1].hasTime);
    EXPECT_EQ(tree.notes, (std::vector<std::string>{"Folder link skipped: " + (dir / "sub/loop").string()}));
    // Root may read a folder whatever its permission bits say, so the unreadable case cannot be
    // produced that way.
    if (::geteuid() != 0) {
        fs::permissions(dir / "sub", fs::perms::none);
        const MirrorTree unread = MirrorWalk::local(dir.path(), options);
        // The permissions come back before the check, so that the temporary folder can be emptied
        // whatever the result.
        fs::permissions(dir / "sub", fs::perms::owner_all);
        EXPECT_EQ(unread.unreadFolders, (std::vector<SharedPath>{"sub"}));
    }
}

TEST(MirrorComparison, TreesGivePackets) {
    // Times a minute apart carry the date rules: a file is copied when the source is later than
    // the destination. A source without a date is not sent, while a destination without one is
    // replaced. Where hasTime is false the day alone counts: a remote f listed for today at 00:00
    // is not older than the local 10:30, so no step follows, but one listed for yesterday is.
    const Date t1030 = today(10, 30), t1029 = today(10, 29), t1031 = today(10, 31);
    // The expected steps stand in the order they are to run: deletions first, then folders and
    // copies. In "folder against file" the remote file x must go before a folder of that name can
    // be made. In the VAX row names are compared whole, so FILE.TXT;3 does not match the local
    // FILE.TXT: the local file is deleted and then fetched under the cut name, while the remote
    // path keeps its version number. With the start folder / the paths get one slash, /a and not
    // //a.
    const std::vector<Case> cases{
        {"identical trees", true, {folder("d"), file("d/f", t1030)}, {folder("d"), file("d/f", t1030)}, {}},
        {"remote listed for today without time",
         true,
         {file("f", t1030)},
         {file("f", today(0, 0), false)},
         {}},
        {"remote listed for yesterday",
         true,
         {file("f", t1030)},
         {file("f", today(0, 0, 0, -1), false)},
         {"stor /l/f -> /r/f"}},
        {"remote a minute older", true, {file("f", t1030)}, {file("f", t1029)}, {"stor /l/f -> /r/f"}},
        {"download remote today without time",
         false,
         {file("f", t1030)},
         {file("f", today(0, 0), false)},
         {}},
        {"download remote a minute newer",
         false,
         {file("f", t1030)},
         {file("f", t1031)},
         {"retr /r/f -> /l/f"}},
        {"local without date", true, {file("f", {})}, {file("f", t1030)}, {}},
        {"remote without date", true, {file("f", t1030)}, {file("f", {})}, {"stor /l/f -> /r/f"}},
        {"sizes are not compared", true, {file("f", t1030, true, 9)}, {file("f", t1030, true, 1)}, {}},
        {"folder against file",
         true,
         {folder("x"), file("x/f", t1030)},
         {file("x", t1030)},
         {"deleteRemote /r/x", "mkdRemote /r/x", "stor /l/x/f -> /r/x/f"}},
        {"deletions: files in walk order, folders deepest first",
         false,
         {},
         {},
         {"deleteLocal /l/a/f", "deleteLocal /l/a/b/g", "rmdLocal /l/a/b", "rmdLocal /l/a"},
         [](MirrorTree& local, MirrorTree&, auto&) {
             // The walk gives a before a/b, but a folder has to be empty before it can be removed.
             // The plan therefore deletes the files first and then takes the folders in reverse,
             // a/b before a.
             local.entries = {folder("a"), file("a/f", {}), folder("a/b"), file("a/b/g", {})};
         }},
        {"mirrorNoDel keeps matches and their subtrees",
         true,
         {file("logs/new.log", t1030)},
         {file("a.log", t1030), folder("logs"), file("logs/old.txt", t1030), file("b.txt", t1030)},
         {"deleteRemote /r/b.txt", "stor /l/logs/new.log -> /r/logs/new.log"},
         [](MirrorTree&, MirrorTree&, auto& s) {
             // "*.log" keeps a.log, and "logs" matches the folder and so shields logs/old.txt,
             // which matches neither pattern itself. b.txt is unprotected and is deleted. The copy
             // into logs still takes place: these patterns limit deletions, not transfers.
             s.options.mirrorNoDel = {"*.log", "logs"};
         }},
        {"mirrorNoTrn leaves a folder out and its twin goes",
         true,
         {folder("tmp"), file("tmp/a", t1030)},
         {folder("tmp"), file("tmp/a", t1030)},
         {"deleteRemote /r/tmp/a", "rmdRemote /r/tmp"},
         [](MirrorTree&, MirrorTree&, auto& s) { s.options.mirrorNoTrn = {"tmp"}; }},
        {"mirrorFnameCnv compares and creates lower case",
         true,
         {folder("Docs"), file("Docs/ReadMe.TXT", t1031)},
         {folder("docs"), file("docs/readme.txt", t1030)},
         {"stor /l/Docs/ReadMe.TXT -> /r/docs/readme.txt"},
         [](MirrorTree&, MirrorTree&, auto& s) { s.options.mirrorFnameCnv = true; }},
        {"case twins: the later is the counterpart",
         true,
         {file("a", t1030)},
         {file("A", t1030), file("a", t1030)},
         {"deleteRemote /r/A"},
         [](MirrorTree&, MirrorTree&, auto& s) { s.options.mirrorFnameCnv = true; }},
        {"VAX names: cut per component, matched uncut",
         false,
         {file("FILE.TXT", t1031)},
         {folder("D;1"), file("D;1/FILE.TXT;3", t1030), file("FILE.TXT;3", t1030)},
         {"deleteLocal /l/FILE.TXT", "mkdLocal /l/D", "retr /r/D;1/FILE.TXT;3 -> /l/D/FILE.TXT",
          "retr /r/FILE.TXT;3 -> /l/FILE.TXT"},
         [](MirrorTree&, MirrorTree&, auto& s) { s.options.vaxSemicolon = true; }},
        {"start folder /",
         true,
         {folder("a"), file("a/b.txt", t1030)},
         {},
         {"mkdRemote /a", "stor /l/a/b.txt -> /a/b.txt"},
         [](MirrorTree&, MirrorTree&, auto& s) { s.startFolder = "/"; }},
        {"start folder /home/user",
         false,
         {},
         {file("a/b.txt", t1030)},
         {"retr /home/user/a/b.txt -> /l/a/b.txt"},
         [](MirrorTree&, MirrorTree&, auto& s) { s.startFolder = "/home/user"; }},
        // What one walk did not see is never deleted on the other side.
        {"a dot file the local walk skipped",
         true,
         {},
         {file(".profile", t1030), folder("sub"), file("sub/x", t1030)},
         {"deleteRemote /r/sub/x", "rmdRemote /r/sub"},
         [](MirrorTree& local, MirrorTree&, auto&) { local.skipped = {".profile"}; }},
        {"below a local folder that could not be read",
         true,
         {folder("sub")},
         {folder("sub"), file("sub/x", t1030), file("y", t1030)},
         {"deleteRemote /r/y"},
         [](MirrorTree& local, MirrorTree&, auto&) { local.unreadFolders = {"sub"}; }},
        {"an unreadable local folder itself stays",
         false,
         {folder("sub")},
         {},
         {},
         [](MirrorTree& local, MirrorTree&, auto&) { local.unreadFolders = {"sub"}; }},
        {"an unreadable local root",
         true,
         {},
         {file("y", t1030)},
         {},
         [](MirrorTree& local, MirrorTree&, auto&) { local.unreadFolders = {""}; }},
        {"nothing fetched over what the local walk could not read",
         false,
         {folder("sub")},
         {folder("sub"), file("sub/x", t1030), folder("sub/deep"), file("y", t1030)},
         {"retr /r/y -> /l/y"},
         [](MirrorTree& local, MirrorTree&, auto&) { local.unreadFolders = {"sub"}; }},
        {"nothing fetched over a dot file the local walk left out",
         false,
         {},
         {file(".profile", t1031), file("z", t1030)},
         {"retr /r/z -> /l/z"},
         [](MirrorTree& local, MirrorTree&, auto&) { local.skipped = {".profile"}; }},
        {"a name listed twice", true, {file("a", t1030)}, {file("a", t1030), file("a", t1030)}, {}},
        // A listing in minutes is not older than a local file with seconds in the same minute.
        {"listing in minutes",
         true,
         {file("f", today(10, 15, 37))},
         {file("f", today(10, 15))},
         {},
         [](MirrorTree&, MirrorTree& remote, auto&) { remote.datePrecision = 60; }},
        {"listing in seconds",
         true,
         {file("f", today(10, 15, 37))},
         {file("f", today(10, 15))},
         {"stor /l/f -> /r/f"}},
        {"a JIS form locally matches the CP932 form the server lists",
         true,
         {file("\u301C\u2212.txt", t1030)},
         {file("\uFF5E\uFF0D.txt", t1030)},
         {}},
        {"a remote date in the far future is never older",
         true,
         {file("f", t1030)},
         {file("f", farFuture())},
         {}},
        {"a remote date in the far future is fetched",
         false,
         {file("f", t1030)},
         {file("f", farFuture())},
         {"retr /r/f -> /l/f"}},
        {"download in minutes",
         false,
         {file("f", today(10, 15, 0))},
         {file("f", today(10, 15, 59))},
         {},
         [](MirrorTree&, MirrorTree& remote, auto&) { remote.datePrecision = 60; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(plan(c).packets), c.packets);
    }
}

TEST(MirrorComparison, TwinNamesAreLoggedAndNothingUncomparedGoes) {
    const Date t = today(10, 30);
    // Case twins folded by the lower-case key; a name in both compositions stays two names.
    const std::string composed = "\xC3\xA9", decomposed = "e\xCC\x81";
    // README, readme and ReadMe share the key readme. The later local entry, readme, becomes the
    // counterpart and has the same date as the remote file, so it is not fetched; README is left
    // without a counterpart and is deleted. The accented names differ in their bytes, U+00E9
    // against e plus U+0301, so one is deleted and the other fetched.
    const Case c{"twins",
                 false,
                 {file("README", t), file("readme", t), file(decomposed, t)},
                 {file(composed, t), file("ReadMe", t)},
                 {"deleteLocal /l/README", "deleteLocal /l/" + decomposed,
                  "retr /r/" + composed + " -> /l/" + composed},
                 [](MirrorTree&, MirrorTree&, auto& s) { s.options.mirrorFnameCnv = true; }};
    const auto result = plan(c);
    EXPECT_EQ(describe(result.packets), c.packets);
    EXPECT_EQ(result.notes, std::vector<std::string>{"Compared as one name: README, readme"});
}

TEST(MirrorComparison, DatesInTheFutureAreNamedInTheLog) {
    // The note does not depend on a transfer: with such dates an upload yields no step and a
    // download yields a retr, yet both name f.
    for (const bool upload : {true, false}) {
        SCOPED_TRACE(upload);
        const auto result =
            plan({"future", upload, {file("f", today(10, 30))}, {file("f", farFuture())}, {}});
        EXPECT_EQ(result.notes, std::vector<std::string>{"Compared with a date in the future: f"});
    }
}

TEST(MirrorComparison, PacketFieldsFollowTheOptions) {
    const Date t = today(10, 30);
    MirrorTree local{{folder("d"), file("d/run.cgi", t, true, 7), file("img.png", t, true, 9)}}, remote;
    MirrorComparison::Settings settings;
    settings.localDir = "/l";
    settings.options.folderAttr = true;
    settings.options.folderAttrNum = 755;
    settings.options.defAttrList = {"*.cgi", "700"};
    settings.options.mirrorNoTransferContents = true;
    settings.guardian = true;
    const auto packets = MirrorComparison::upload(local, remote, settings).packets;
    ASSERT_EQ(packets.size(), 3u);
    // The settings are read as octal digits: 755 gives 7*64 + 5*8 + 5 = 493 and 700 gives 7*64 =
    // 448. img.png matches no pattern and so carries no permission.
    EXPECT_EQ(packets[0].attr, 493);
    EXPECT_EQ(packets[1].attr, 448);
    // The transfer type follows the file name: under the preset options run.cgi goes as ASCII and
    // img.png as binary.
    EXPECT_TRUE(packets[1].ascii);
    EXPECT_EQ(packets[1].size, 7);
    EXPECT_EQ(packets[1].time, t);
    EXPECT_TRUE(packets[1].noTransfer);
    EXPECT_EQ(packets[1].tandemFileCode, 0);
    EXPECT_FALSE(packets[2].ascii);
    EXPECT_EQ(packets[2].attr, std::nullopt);
    const auto lines = MirrorComparison::dump(local, remote);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines.front(), "---- MIRROR FILE LIST ----");
    // The comparison stops after the first digit of the year, because the date is that of the day
    // the test runs.
    EXPECT_EQ(lines[1].substr(0, 20), "LOCAL  : YES DIR  [2");
    EXPECT_EQ(lines[2].substr(lines[2].size() - 18), ":00.000] d/run.cgi");
    EXPECT_EQ(lines.back(), "---- END ----");
}

TEST(MirrorComparison, FolderPermissionOnlyFromOctalDigits) {
    const struct {
        bool on;
        int number;
        std::optional<int> attr;
    } rows[] = {{true, 755, 493}, {true, 789, std::nullopt}, {false, 755, std::nullopt}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.number);
        MirrorTree local{{folder("d")}}, remote;
        MirrorComparison::Settings settings;
        settings.options.folderAttr = row.on;
        settings.options.folderAttrNum = row.number;
        const auto packets = MirrorComparison::upload(local, remote, settings).packets;
        // The folder is still created when its permission is switched off or not octal; the packet
        // just carries no attribute.
        ASSERT_EQ(packets.size(), 1u);
        EXPECT_EQ(packets[0].attr, row.attr);
    }
}

// The processor time of this thread: a test run beside others on a busy machine waits for a core,
// which says nothing of the work done.
std::chrono::nanoseconds threadTime() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

TEST(MirrorComparison, HundredThousandEntriesPerSideInLinearTime) {
    MirrorTree local, remote;
    local.entries.reserve(100000);
    remote.entries.reserve(100000);
    const Date t = today(10, 30);
    for (int i = 0; i < 100000; ++i) {
        const std::string path = "d" + std::to_string(i / 100) + "/f" + std::to_string(i);
        local.entries.push_back(file(path, t));
        // One file in a hundred, i = 0, 100, 200 and so on, is 30 minutes older on the server,
        // which makes 1000 of the 100000 files due for upload.
        remote.entries.push_back(file(path, i % 100 == 0 ? today(10, 0) : t));
    }
    MirrorComparison::Settings settings;
    settings.options.mirrorNoTrn.clear();
    // The clock starts after both trees are built, so it measures the comparison alone. Checking
    // each entry against each would mean 10,000,000,000 pairs.
    const auto start = threadTime();
    const auto packets = MirrorComparison::upload(local, remote, settings).packets;
    const auto elapsed = threadTime() - start;
    EXPECT_EQ(packets.size(), 1000u);
    // Under the sanitizers a comparison that visits pairs would take minutes.
    EXPECT_LT(elapsed, std::chrono::seconds(10));
}

TEST(MirrorList, RowsCountsRemovalAndTheContentsSwitch) {
    using Command = TransPacket::Command;
    // The deletion and the remote folder carry a local path too, so a row has to choose its path
    // by the command and not by which field is filled. The last copy begins with noTransfer set,
    // for the switch tested below.
    std::vector<TransPacket> packets{
        {.command = Command::deleteRemote, .remote = "/r/old", .local = "/l"},
        {.command = Command::mkdRemote, .remote = "/r/d", .local = "/l"},
        {.command = Command::stor, .remote = "/r/d/f", .local = "/l/d/f"},
        {.command = Command::mkdLocal, .local = "/l/e"},
        {.command = Command::retr, .remote = "/r/e/g", .local = "/l/e/g", .noTransfer = true},
    };
    // The string depends on the kind of step, not on the side: mkdRemote and mkdLocal share one,
    // stor and retr another.
    const std::pair<std::string, std::string> rows[] = {{"IDS_MSGJPN052", "/r/old"},
                                                        {"IDS_MSGJPN053", "/r/d"},
                                                        {"IDS_MSGJPN054", "/r/d/f"},
                                                        {"IDS_MSGJPN053", "/l/e"},
                                                        {"IDS_MSGJPN054", "/l/e/g"}};
    for (std::size_t i = 0; i < packets.size(); ++i) {
        const auto row = MirrorList::row(packets[i]);
        EXPECT_EQ(std::pair(std::string(row.stringId), row.path), rows[i]);
    }
    auto counts = MirrorList::counts(packets);
    EXPECT_EQ(std::tuple(counts.copies, counts.folders, counts.deletions), std::tuple(2u, 2u, 1u));
    // On and off again: every copy step transfers, whatever it said before.
    MirrorList::setNoTransfer(packets, true);
    MirrorList::setNoTransfer(packets, false);
    EXPECT_FALSE(packets[2].noTransfer);
    EXPECT_FALSE(packets[4].noTransfer);
    // The indexes refer to the list as it was passed, in any order. 3 and 1 take out the two
    // folder steps, and 9 lies past the end and is ignored. The second 3 must not hit /r/e/g,
    // which would move to place 3 once /l/e is gone.
    MirrorList::remove(packets, {3, 1, 9, 3});
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(packets[0].remote, "/r/old");
    EXPECT_EQ(packets[1].remote, "/r/d/f");
    EXPECT_EQ(packets[2].remote, "/r/e/g");
    counts = MirrorList::counts(packets);
    EXPECT_EQ(std::tuple(counts.copies, counts.folders, counts.deletions), std::tuple(2u, 0u, 1u));
}
