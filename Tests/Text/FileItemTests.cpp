/*
 * Checks the values a FileItem derives from its fields, the file kind and the permission text, and
 * that comparing two items notices a change in a single field.
 */
#include "ListingTestSupport.h"

using namespace qarvo;

// A leading dot counts like any other, so .profile has the kind profile. The letter case is kept.
TEST(FileItem, KindIsTheTextAfterTheLastDot) {
    const struct {
        std::string name, kind;
    } cases[] = {
        {"archive.tar.gz", "gz"}, {"README", ""},       {"ends.", ""},
        {".profile", "profile"},  {"Photo.JPG", "JPG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileItem{.name = c.name}.kind(), c.kind);
    }
}

TEST(FileItem, PermissionStringShowsOnlyTheNineBits) {
    // Higher bits are dropped, so 04755 reads like 0755. Absent permissions give an empty text,
    // while 0 gives nine dashes.
    const struct {
        std::optional<std::int64_t> bits;
        std::string text;
    } cases[] = {
        {0755, "rwxr-xr-x"}, {0, "---------"}, {04755, "rwxr-xr-x"}, {0640, "rw-r-----"}, {std::nullopt, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileItem{.permissions = c.bits}.permissionString(), c.text);
    }
}

TEST(FileItem, EqualityComparesEveryField) {
    const FileItem base{.name = "a", .size = 1, .date = test::local(2024, 1, 5), .hasTime = true};
    EXPECT_EQ(base, base);
    EXPECT_FALSE(base.isDrive);
    EXPECT_FALSE(base.fullPath);

    auto withoutTime = base;
    withoutTime.hasTime = false;
    auto withFileCode = base;
    // Zero is a value of its own here and must differ from a file code that was never set.
    withFileCode.fileCode = 0;
    auto withoutDate = base;
    withoutDate.date.reset();
    auto drive = base;
    drive.isDrive = true;
    for (const auto& other : {withoutTime, withFileCode, withoutDate, drive})
        EXPECT_NE(base, other);
    EXPECT_EQ(FileItem{.name = "a"}, FileItem{.name = "a"}); // two absent dates are equal
}
