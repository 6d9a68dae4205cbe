/*
 * Feeds single directory lines in DOS-like and other non-Unix layouts to the listing parser and
 * compares the items it reads. Each case pairs a line with the expected FileItem, or with nullopt
 * where the line must not be accepted. The tests are grouped by layout, since the same word can
 * mean different things: a folder's size is unknown in one and zero in another. Times are built
 * with local, to the second where the line gives seconds.
 */
#include "ListingTestSupport.h"

using namespace qarvo;
using namespace qarvo::test;

namespace {

// Builds the expected item for a line that shows a time. A size of -1 means unknown, and fields
// not named here keep their defaults, so an unexpected permission or link would fail the
// comparison.
FileItem timed(std::string name, bool folder, std::int64_t size, std::chrono::sys_seconds date,
               std::string owner = {}) {
    return FileItem{.name = std::move(name),
                    .isDirectory = folder,
                    .size = size,
                    .date = date,
                    .hasTime = true,
                    .owner = std::move(owner)};
}

} // namespace

TEST(DOSListing, ReadsDatesTimesAndSizes) {
    // Twelve o'clock is the special case: 12:30AM is 0:30 and 12:15PM stays 12:15, while 13:00PM
    // is not moved on by another 12 hours. Two-digit years give 1999 for 99 and 2024 for 24, and
    // the three-digit 124 counts from 1900. A size too large for 64 bits becomes -1 without losing
    // the line.
    expectLines({
        {"01-05-24  09:07PM       <DIR>          My Folder",
         timed("My Folder", true, -1, local(2024, 1, 5, 21, 7))},
        {"01-05-24  12:30AM                 1234 a.txt",
         timed("a.txt", false, 1234, local(2024, 1, 5, 0, 30))},
        {"01-05-24  12:15PM  5 b.txt", timed("b.txt", false, 5, local(2024, 1, 5, 12, 15))},
        {"12-31-99  11:59PM  5 c.txt", timed("c.txt", false, 5, local(1999, 12, 31, 23, 59))},
        {"01-05-24  13:00PM  5 g.txt", timed("g.txt", false, 5, local(2024, 1, 5, 13, 0))},
        {"2024/01/05 09:07 5 d.txt", timed("d.txt", false, 5, local(2024, 1, 5, 9, 7))},
        {"124-01-05 09:07 5 e.txt", timed("e.txt", false, 5, local(2024, 1, 5, 9, 7))},
        {"1/5/2024 9:07:30a 5 h.txt", timed("h.txt", false, 5, local(2024, 1, 5, 9, 7, 30))},
        {"01-05-24 09:07 99999999999999999999 huge", timed("huge", false, -1, local(2024, 1, 5, 9, 7))},
        // Both separators must agree.
        {"01-05/24 09:07 5 f.txt", std::nullopt},
    });
}

TEST(SlashDateOwnerListing, TrailingSlashMakesAFolder) {
    // The slash is removed from the name, and the folder keeps the size shown, here 1234.
    expectLines({
        {"alice 1234 2024/01/05 09:07:30 x name/",
         timed("name", true, 1234, local(2024, 1, 5, 9, 7, 30), "alice")},
        {"alice 10 24/01/05 09:07:30 x file.txt",
         timed("file.txt", false, 10, local(2024, 1, 5, 9, 7, 30), "alice")},
    });
}

TEST(DottedDateListing, AsterisksGiveNoDate) {
    // The three permission letters fill the owner's bits only, so rwx is 0700 and rw- is 0600. The
    // numbers before the group are not taken as a size. Slash and spaces after the folder name are
    // dropped.
    expectLines({
        {"-rwx 1 2 3 grp 2024.01.05 name.txt", FileItem{.name = "name.txt",
                                                        .size = -1,
                                                        .date = local(2024, 1, 5),
                                                        .hasTime = false,
                                                        .permissions = 0700}},
        {"-rw- 1 * * grp **.**.** dirname/  ",
         FileItem{.name = "dirname", .isDirectory = true, .size = -1, .hasTime = false, .permissions = 0600}},
    });
}

TEST(NameFirstListing, MonthAsNameOrNumber) {
    // The text after the time is not part of the name, which ends at the first column.
    expectLines({
        {"name.txt 1234 Jan 5 2024 09:07 x", timed("name.txt", false, 1234, local(2024, 1, 5, 9, 7))},
        {"SUBDIR <DIR> 01-05-24 9:07 ", timed("SUBDIR", true, -1, local(2024, 1, 5, 9, 7))},
    });
}

TEST(SizeFirstListing, DirWordMakesAFolderAndKeepsTheSize) {
    // A bare DIR marks the folder, with or without the A before it, and its 0 is kept where <DIR>
    // in the DOS layout gives -1.
    expectLines({
        {"1234 A 01-05-24 09:07 file.txt", timed("file.txt", false, 1234, local(2024, 1, 5, 9, 7))},
        {"0 DIR 01-05-24 09:07 folder", timed("folder", true, 0, local(2024, 1, 5, 9, 7))},
        {"0 A DIR 01-05-24 09:07 folder2", timed("folder2", true, 0, local(2024, 1, 5, 9, 7))},
    });
}

TEST(CompactTimeListing, OnlyADirectoryAttributeMakesAFolder) {
    // The time is four digits without a colon, so 0907 is 9:07. A link, lrwx, counts as a file
    // here.
    expectLines({
        {"alice 2024/01/05 0907 drwx x 4096 my folder",
         timed("my folder", true, 4096, local(2024, 1, 5, 9, 7), "alice")},
        {"alice 24/01/05 0907 lrwx x 10 lnk", timed("lnk", false, 10, local(2024, 1, 5, 9, 7), "alice")},
    });
}

TEST(WeekdayDateListing, LowerCaseDirHasSizeZero) {
    // The weekday must be a real one: Xyz in its place rejects a line that is otherwise correct.
    expectLines({
        {"<dir> folder Fri Jan 5 09:07:30 2024", timed("folder", true, 0, local(2024, 1, 5, 9, 7, 30))},
        {"1234 file.txt Fri Jan  5 09:07:30 2024",
         timed("file.txt", false, 1234, local(2024, 1, 5, 9, 7, 30))},
        {"1234 file.txt Xyz Jan  5 09:07:30 2024", std::nullopt},
    });
}

TEST(ShibasokuListing, NeedsASpaceAfterTheName) {
    const std::vector<LineCase> cases = {
        {"1234 Jan-05-2024 09:07:30 file.txt ", timed("file.txt", false, 1234, local(2024, 1, 5, 9, 7, 30))},
        {"0 Jan-05-2024 09:07:30 folder <DIR>", timed("folder", true, 0, local(2024, 1, 5, 9, 7, 30))},
        {"1234 Jan-05-2024 09:07:30 file.txt", std::nullopt},
    };
    // The cases run without a host type and then with it; naming the host must not make the parser
    // accept the line that lacks the space.
    expectLines(cases);
    expectLines(cases, HostType::shibasoku);
}
