// Local names made from remote ones, names typed for a by-name download, dropped files grouped
// by folder, and the progress line of a worker's panel.
#include "TempDir.h"
#include "Transfers/DroppedItems.h"
#include "Transfers/LocalName.h"
#include "Transfers/TransferProgressText.h"

#include <gtest/gtest.h>

using namespace qarvo;
using qarvo::test::TempDir;
namespace fs = std::filesystem;

TEST(LocalName, RulesCutAtSemicolonPerComponentThenConvertCase) {
    struct Case {
        const char* remote;
        // When set, each slash-separated component loses its semicolon and what follows:
        // DIR;1/FILE.TXT;3 becomes DIR/FILE.TXT. A single cut at the first semicolon would lose
        // FILE.TXT.
        bool vax;
        // 1 lowers the case and 2 raises it, letters such as Ä included; 0 and unlisted values
        // such as 7 leave the name as it is.
        std::int64_t fnameCnv;
        // May come out empty, as for ";3": convert reports no error there, and it is inFolder that
        // refuses an empty name.
        const char* local;
    } cases[] = {
        {"README.TXT;2", true, 1, "readme.txt"},
        {"README.TXT;2", false, 0, "README.TXT;2"},
        {";3", true, 0, ""},
        {"DIR;1/FILE.TXT;3", true, 0, "DIR/FILE.TXT"},
        {"Ärger.txt", false, 2, "ÄRGER.TXT"},
        {"ÄRGER.TXT", false, 1, "ärger.txt"},
        {"MiXeD", false, 7, "MiXeD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.remote);
        EXPECT_EQ(LocalName::convert(c.remote, {c.vax, c.fnameCnv}), c.local);
    }
}

TEST(LocalName, OnlySingleSafeComponentsJoinInsideTheFolder) {
    const fs::path folder = "/home/u/down";
    struct Case {
        // A std::string, because the row with an embedded NUL needs its length; as a C string it
        // would end after "a" and pass as a valid name.
        std::string name;
        // Empty when the name is refused. An absolute name is cut to its last component, so
        // /etc/passwd lands in the folder, while a relative name with a slash is refused.
        std::optional<fs::path> joined;
    } cases[] = {
        {"a.txt", folder / "a.txt"},
        {"..a", folder / "..a"},
        {"/etc/passwd", folder / "passwd"},
        {"", std::nullopt},
        {".", std::nullopt},
        {"..", std::nullopt},
        {"../x", std::nullopt},
        {"a/b", std::nullopt},
        {"/", std::nullopt},
        {"/pub/..", std::nullopt},
        {std::string("a\0b", 3), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LocalName::inFolder(folder, c.name), c.joined);
    }
    EXPECT_EQ(LocalName::belowFolder(folder, "a/b/c.txt"), folder / "a/b/c.txt");
    // Joined as it stands, this would climb to /home/u/x, outside the folder.
    EXPECT_EQ(LocalName::belowFolder(folder, "a/../../x"), std::nullopt);
    EXPECT_EQ(LocalName::belowFolder(folder, "a//b"), std::nullopt);
    // Unlike inFolder, no last component is taken here. Joining an absolute path with the /
    // operator of fs::path would discard the folder.
    EXPECT_EQ(LocalName::belowFolder(folder, "/abs"), std::nullopt);
}

TEST(DroppedItems, TypedNamesSplitAtBlanksOnly) {
    auto names = [](const std::string& text) {
        std::vector<std::string> out;
        for (const auto& item : DroppedItems::typedNames(text)) {
            EXPECT_FALSE(item.isDirectory);
            // A typed name carries no size, and -1 cannot be mistaken for an empty file.
            EXPECT_EQ(item.size, -1);
            out.push_back(item.name);
        }
        return out;
    };
    EXPECT_EQ(names("a.txt  b.txt "), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(names("  "), std::vector<std::string>{});
    EXPECT_EQ(names("tab\tname x"), (std::vector<std::string>{"tab\tname", "x"}));
    EXPECT_EQ(names("my file"), (std::vector<std::string>{"my", "file"}));
}

TEST(DroppedItems, FilesFromSeveralFoldersMakeOneGroupPerFolder) {
    TempDir dir;
    fs::create_directories(dir / "one/sub");
    qarvo::test::writeFile(dir / "two/b.txt", "b");
    // The two paths under "one" are not adjacent, yet share a group; groups keep the order in
    // which their folders first appear. Neither one/a.txt nor the folder "gone" is created, so
    // missing paths are grouped too.
    const auto groups =
        DroppedItems::byFolder({dir / "one/a.txt", dir / "two/b.txt", dir / "one/sub", dir / "gone/c.txt"});
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].folder, dir / "one");
    ASSERT_EQ(groups[0].items.size(), 2u);
    EXPECT_EQ(groups[0].items[0].name, "a.txt");
    EXPECT_FALSE(groups[0].items[0].isDirectory);
    EXPECT_EQ(groups[0].items[1].name, "sub");
    EXPECT_TRUE(groups[0].items[1].isDirectory);
    EXPECT_EQ(groups[1].folder, dir / "two");
    EXPECT_EQ(groups[2].folder, dir / "gone");
}

TEST(TransferProgressText, LineOfSizesRateAndTimeLeft) {
    struct Case {
        // The rate is run / (elapsed + 1), with a negative elapsed taken as 0: 1048576 / 10 gives
        // 102.4KB/s. The time left is the rest over that rate, cut to whole seconds: 3951424 /
        // 104857.6 gives 0:37.
        std::int64_t done, total, run, elapsed;
        // The total picks one unit for both sizes, so 0 of 1024 reads 0.0KB; the rate picks its
        // own.
        const char* text;
        // Stays 0 when the total is zero or negative.
        double percent;
    } cases[] = {
        {1048576, 5000000, 1048576, 9, "1.0MB / 4.8MB ( 102.4KB/s )  0:37", 20.97152},
        {300, 700, 300, 0, "300B / 700B ( 300B/s )  0:01", 300 * 100.0 / 700},
        {5, 0, 5, 0, "5B ( 5B/s )  ??:??", 0},
        {5, -1, 5, 0, "5B ( 5B/s )  ??:??", 0},
        {0, 1024, 0, 3, "0.0KB / 1.0KB ( 0B/s )  ??:??", 0},
        {0, 1048575, 0, 0, "0.0KB / 1024.0KB ( 0B/s )  ??:??", 0},
        {0, 1048576, 0, 0, "0.0MB / 1.0MB ( 0B/s )  ??:??", 0},
        // Resumed: sizes and bar count the whole file, the rate only this run.
        {3000, 3725 * 10 + 3000, 10, 0, "2.9KB / 39.3KB ( 10B/s )  62:05", 3000 * 100.0 / 40250},
        // A clock set back: no division by zero, no negative rate.
        {100, 1000, 100, -7, "100B / 1000B ( 100B/s )  0:09", 10},
        {10, 1000, -50, 0, "10B / 1000B ( 0B/s )  ??:??", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto line = TransferProgressText::format(c.done, c.total, c.run, c.elapsed);
        EXPECT_EQ(line.text, c.text);
        EXPECT_NEAR(line.percent, c.percent, 1e-9);
    }
    EXPECT_STREQ(TransferProgressText::titleId(TransPacket::Command::rmdRemote), "IDS_MSGJPN080");
    EXPECT_STREQ(TransferProgressText::kanjiCodeId(KanjiCode::utf8hfsx), "IDS_MSGJPN121");
}
