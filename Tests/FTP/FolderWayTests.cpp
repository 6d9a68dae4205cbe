// The way from the login folder to an unnamed folder: a ".." goes back only over a listed folder
// that is no link; through anything else it stays a step, as the server took it.
#include "Session/FolderWay.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

using namespace qarvo;

// Each case takes its steps on a fresh way, then checks the path together with the kind of the
// way, so a right text on the wrong kind of way fails too.
TEST(FolderWay, DotDotGoesBackOnlyOverAListedFolder) {
    struct Case {
        const char* name;
        // A ".." is passed with false, since it is not a folder picked from a listing. In "a walk
        // down and up" the path grows to "a/b", the two ".." take it back to "", and "c" is left.
        std::vector<std::pair<std::string, bool>> steps; // name, listed folder
        std::string path;
    };
    const std::vector<Case> cases = {
        {"login folder", {}, ""},
        {"typed, then a double-click", {{"sub", false}, {"deeper", true}}, "sub/deeper"},
        {"a listed folder and back", {{"dir", true}, {"..", false}}, ""},
        {"a walk down and up", {{"a", true}, {"b", true}, {"..", false}, {"..", false}, {"c", true}}, "c"},
        {"a typed folder and back", {{"sub/deeper", false}, {"..", false}}, "sub/deeper/.."},
        {"a link and back", {{"sub", false}, {"lnk", false}, {"..", false}}, "sub/lnk/.."},
        {"above the login folder", {{"..", false}, {"other", true}}, "../other"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        FolderWay way;
        for (const auto& [name, listed] : testCase.steps)
            way.take(name, listed);
        EXPECT_EQ(way.path(), testCase.path);
        EXPECT_TRUE(way.isUnnamed());
        // The rows are unnamed ways, for which an empty path means the login folder, even when it
        // was reached by going down and back.
        EXPECT_EQ(way.isLoginFolder(), testCase.path.empty());
    }
}

TEST(FolderWay, NamedAndLostFolders) {
    EXPECT_EQ(FolderWay::named("/pub").path(), "/pub");
    EXPECT_TRUE(FolderWay::named("/pub").isNamed());
    EXPECT_FALSE(FolderWay::named("/pub").isUnnamed());
    EXPECT_EQ(FolderWay::lost().path(), "");
    EXPECT_TRUE(FolderWay::lost().isLost());
    EXPECT_FALSE(FolderWay::lost().isLoginFolder());
    // Both have an empty path, so the path alone cannot tell a lost folder from the login folder.
    // Comparison has to look at the kind as well.
    EXPECT_NE(FolderWay::lost(), FolderWay());
}

TEST(FolderWay, AWayExtendsItsStartOnlyByListedFolders) {
    FolderWay start;
    start.take("sub", false);
    FolderWay deeper = start;
    deeper.take("a", true);
    deeper.take("b", true);
    EXPECT_TRUE(deeper.extendsByListedFolders(start));
    // Adding no step counts as extending.
    EXPECT_TRUE(start.extendsByListedFolders(start));
    EXPECT_FALSE(start.extendsByListedFolders(deeper));
    FolderWay throughLink = start;
    throughLink.take("lnk", false);
    // The path "sub/lnk" does begin with "sub", but the added step was taken as unlisted.
    EXPECT_FALSE(throughLink.extendsByListedFolders(start));
    FolderWay elsewhere;
    elsewhere.take("other", false);
    elsewhere.take("a", true);
    // Here the added step is listed, but the first step is "other" instead of "sub".
    EXPECT_FALSE(elsewhere.extendsByListedFolders(start));
    EXPECT_FALSE(FolderWay::lost().extendsByListedFolders(FolderWay()));
}
