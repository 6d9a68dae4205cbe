/*
 * Checks how ListParser turns single lines of a directory listing into a FileItem, or into nothing
 * when the line is no entry. The tables set each line beside the item it must give, grouped by
 * line format and by kinds of doubtful lines. The result depends on three inputs: the line, the
 * current time from testNow, from which missing years are worked out, and the host type, which
 * picks the formats to try. Under auto_ several formats compete for a line, so a change to one can
 * alter which lines the others get to see. Expected MLSD dates are built with utc, those of the
 * other formats with local.
 */
#include "ListingTestSupport.h"

using namespace qarvo;
using namespace qarvo::test;

TEST(MLSDFacts, ReadsTheFacts) {
    // A folder's size fact gives way to -1, which also stands for a size that is missing or
    // unreadable. A link is marked as a folder as well, and hasTime is set even without a modify
    // fact. Keys and type values are matched without regard to letter case, and the fraction in
    // "20240105090700.123" is ignored. Out-of-range parts of a time carry over: "20241301250000"
    // is month 13, day 1, hour 25, so January 1, 2025 plus 25 hours, which is January 2, 01:00.
    expectLines({
        {"type=file;size=1024;modify=20240105090700;UNIX.mode=0644;UNIX.owner=alice; notes.txt",
         FileItem{.name = "notes.txt",
                  .size = 1024,
                  .date = utc(2024, 1, 5, 9, 7, 0),
                  .hasTime = true,
                  .permissions = 0644,
                  .owner = "alice"}},
        {"type=dir;size=4096;modify=20240105090700.123;unix.mode=0755; folder name",
         FileItem{.name = "folder name",
                  .isDirectory = true,
                  .size = -1,
                  .date = utc(2024, 1, 5, 9, 7, 0),
                  .hasTime = true,
                  .permissions = 0755}},
        {"Type=OS.unix=slink:/x;unix.ownername=bob; link", FileItem{.name = "link",
                                                                    .isDirectory = true,
                                                                    .isLink = true,
                                                                    .size = -1,
                                                                    .hasTime = true,
                                                                    .owner = "bob"}},
        {"TYPE=os.unix=symlink; l2",
         FileItem{.name = "l2", .isDirectory = true, .isLink = true, .size = -1, .hasTime = true}},
        // Without a type fact the entry is a file.
        {"sizd=10; nofacts", FileItem{.name = "nofacts", .size = 10, .hasTime = true}},
        {"type=weird;size=3; w", FileItem{.name = "w", .size = 3, .hasTime = true}},
        // The later fact of a key wins.
        {"type=dir;type=file;size=9; both", FileItem{.name = "both", .size = 9, .hasTime = true}},
        // A name without spaces may follow the last ";" directly.
        {"type=file;size=5;nospace", FileItem{.name = "nospace", .size = 5, .hasTime = true}},
        // Facts that do not parse leave their field alone.
        {"type=file;size=big;unix.mode=0x9;modify=2024; odd",
         FileItem{.name = "odd", .size = -1, .hasTime = true}},
        {"type=file;modify=20241301250000; rolled",
         FileItem{.name = "rolled", .size = -1, .date = utc(2025, 1, 2, 1, 0, 0), .hasTime = true}},
        {"type=cdir;modify=20240105090700; /home/alice", std::nullopt},
        {"type=pdir; x", std::nullopt},
        {"Type=CDir; x", std::nullopt},
        {"type=file;size=5;with space", std::nullopt},
        {" type=file; leading", std::nullopt},
    });
}

// A date without a year takes the current year unless that would put it after now; then it takes
// the year before. There is no leeway: March 10 12:00 equals now and stays in 2024, while 12:01
// falls in 2023. Unlike in the MLSD format, a folder keeps its listed size, here 4096.
TEST(UnixListing, InfersTheYearOfRecentDates) {
    // now is 10 March 2024, 12:00.
    expectLines({
        {"drwxr-xr-x   2 alice    staff        4096 Mar  5 14:30 docs",
         FileItem{.name = "docs",
                  .isDirectory = true,
                  .size = 4096,
                  .date = local(2024, 3, 5, 14, 30),
                  .hasTime = true,
                  .permissions = 0755,
                  .owner = "alice"}},
        {"-rw-r--r-- 1 alice staff 10 Dec 24 18:00 xmas.txt", FileItem{.name = "xmas.txt",
                                                                       .size = 10,
                                                                       .date = local(2023, 12, 24, 18, 0),
                                                                       .hasTime = true,
                                                                       .permissions = 0644,
                                                                       .owner = "alice"}},
        {"-rw-r--r-- 1 alice staff 10 Mar 10 12:00 now.txt", FileItem{.name = "now.txt",
                                                                      .size = 10,
                                                                      .date = local(2024, 3, 10, 12, 0),
                                                                      .hasTime = true,
                                                                      .permissions = 0644,
                                                                      .owner = "alice"}},
        {"-rw-r--r-- 1 alice staff 10 Mar 10 12:01 ahead.txt", FileItem{.name = "ahead.txt",
                                                                        .size = 10,
                                                                        .date = local(2023, 3, 10, 12, 1),
                                                                        .hasTime = true,
                                                                        .permissions = 0644,
                                                                        .owner = "alice"}},
    });
}

TEST(UnixListing, ReadsDatesWithYearsInBothOrders) {
    // A date with a year and no time becomes local midnight; hasTime is false so that this
    // midnight can be told from a time that was listed.
    const auto file = [](std::string name, std::chrono::sys_seconds date) {
        return FileItem{.name = std::move(name),
                        .size = 10,
                        .date = date,
                        .hasTime = false,
                        .permissions = 0644,
                        .owner = "alice"};
    };
    // The plus sign after the permissions is let through without effect, and the month name
    // matches in capitals too.
    expectLines({
        {"-rw-r--r-- 1 alice staff 10 Jan  1  2020 old.txt", file("old.txt", local(2020, 1, 1))},
        {"-rw-r--r-- 1 alice staff 10 12月 31日 2023年 jp.txt", file("jp.txt", local(2023, 12, 31))},
        {"-rw-r--r-- 1 alice staff 10 2023年 12月 31日 jp2.txt", file("jp2.txt", local(2023, 12, 31))},
        {"-rw-r--r--+ 1 alice staff 10 JAN  1  2020 acl.txt", file("acl.txt", local(2020, 1, 1))},
        // A year-first date followed by a time is neither order.
        {"-rw-r--r-- 1 alice staff 10 2023年 12月 31日 10時00分 x", std::nullopt},
    });
}

TEST(UnixListing, NamesLinksAndTypeLetters) {
    // The letter l sets both isDirectory and isLink; on a "-" line an arrow sets isLink alone. In
    // both cases the name ends before the arrow. Double and trailing spaces belong to the name. In
    // "rwsr-xr-T" the small s implies execute and the capital T does not, giving 7, 5 and 4; the
    // special bits themselves are left out, so the value is 0754.
    expectLines({
        {"lrwxrwxrwx 1 root root 7 Jan  1  2020 bin -> usr/bin", FileItem{.name = "bin",
                                                                          .isDirectory = true,
                                                                          .isLink = true,
                                                                          .size = 7,
                                                                          .date = local(2020, 1, 1),
                                                                          .permissions = 0777,
                                                                          .owner = "root"}},
        {"-rw-r--r-- 1 root root 7 Jan  1  2020 odd -> name", FileItem{.name = "odd",
                                                                       .isLink = true,
                                                                       .size = 7,
                                                                       .date = local(2020, 1, 1),
                                                                       .permissions = 0644,
                                                                       .owner = "root"}},
        {"Drwxr-xr-x 1 root root 7 Jan  1  2020 upper", FileItem{.name = "upper",
                                                                 .isDirectory = true,
                                                                 .size = 7,
                                                                 .date = local(2020, 1, 1),
                                                                 .permissions = 0755,
                                                                 .owner = "root"}},
        {"-rw-r--r-- 1 root root 7 Jan  1  2020 my  file  ", FileItem{.name = "my  file  ",
                                                                      .size = 7,
                                                                      .date = local(2020, 1, 1),
                                                                      .permissions = 0644,
                                                                      .owner = "root"}},
        {"-rwsr-xr-T 1 root root 7 Jan  1  2020 bits",
         FileItem{
             .name = "bits", .size = 7, .date = local(2020, 1, 1), .permissions = 0754, .owner = "root"}},
        {"total 12", std::nullopt},
    });
}

TEST(ISODateListing, ReadsNumericDates) {
    // Month, day and hour may come without a leading zero: "2023-1-5 9:07" is the same time as
    // "2023-01-05 09:07".
    expectLines({
        {"-rw-r--r-- 1 alice staff 10 2023-01-05 09:07 iso.txt", FileItem{.name = "iso.txt",
                                                                          .size = 10,
                                                                          .date = local(2023, 1, 5, 9, 7),
                                                                          .hasTime = true,
                                                                          .permissions = 0644,
                                                                          .owner = "alice"}},
        // An arrow cuts the name but makes no link; only "l" does.
        {"-rw-r--r-- 1 alice staff 10 2023-01-05 09:07 a -> b", FileItem{.name = "a",
                                                                         .size = 10,
                                                                         .date = local(2023, 1, 5, 9, 7),
                                                                         .hasTime = true,
                                                                         .permissions = 0644,
                                                                         .owner = "alice"}},
        {"lrwxrwxrwx 1 alice staff 10 2023-1-5 9:07 l -> t", FileItem{.name = "l",
                                                                      .isDirectory = true,
                                                                      .isLink = true,
                                                                      .size = 10,
                                                                      .date = local(2023, 1, 5, 9, 7),
                                                                      .hasTime = true,
                                                                      .permissions = 0777,
                                                                      .owner = "alice"}},
    });
}

TEST(FixedColumnListing, AcceptsFilesOnlyWithTheMark) {
    const auto entry = [](std::string name, bool folder, bool link, std::int64_t perms) {
        return FileItem{.name = std::move(name),
                        .isDirectory = folder,
                        .isLink = link,
                        .size = 100,
                        .date = local(2024, 1, 5),
                        .hasTime = false,
                        .permissions = perms,
                        .owner = "owner"};
    };
    // The words after the name decide for files alone: "B 12" makes an entry and "X" does not,
    // while the folder with "X" and the link with "-" are accepted. The padding between name and
    // mark is not part of the name.
    expectLines({
        {"- rw-r--r-- 1 owner 100 JAN 5  2024 FILE.TXT      B 12", entry("FILE.TXT", false, false, 0644)},
        {"- rw-r--r-- 1 owner 100 JAN 5  2024 FILE.TXT      X", std::nullopt},
        {"d rwxr-xr-x 1 owner 100 JAN 5  2024 DIRNAME       X", entry("DIRNAME", true, false, 0755)},
        {"l rwxrwxrwx 1 owner 100 JAN 5  2024 LINKNAME      -", entry("LINKNAME", true, true, 0777)},
    });
    // A line that this format turns down is not offered to the later formats: the same line is an
    // iRMX entry when only that format is tried.
    const std::string refused = "- rw-r--r-- 1 owner 100 JAN 5  2024 name.txt      X 1 2 3 4 WORLD 05 JAN 24";
    EXPECT_EQ(ListParser::parseLine(refused, testNow(), HostType::auto_), std::nullopt);
    // This asks just whether there is an entry, not what it holds. It shows that the nullopt above
    // comes from the choice of formats and not from a line that nothing can read.
    EXPECT_TRUE(ListParser::parseLine(refused, testNow(), HostType::irmx));
}

TEST(AgilentListing, HasNoDateAndANumericOwner) {
    // Owner, group and size are plain numbers here, and the rest of the line is the name: "1 100 1
    // 2048 data file.bin" gives owner 100 and size 2048. As there is no date column, a date that
    // another format fails to read could pass as the start of a name here; later tests guard
    // against that.
    expectLines({
        {"-rw-r--r-- 1 100 1 2048 data file.bin",
         FileItem{
             .name = "data file.bin", .size = 2048, .hasTime = false, .permissions = 0644, .owner = "100"}},
        {"lrwxrwxrwx 1 0 0 4 x -> y",
         FileItem{
             .name = "x", .isDirectory = true, .isLink = true, .size = 4, .permissions = 0777, .owner = "0"}},
    });
    // Agilent hosts try only this format, so a Unix line with a date gives nothing.
    EXPECT_EQ(ListParser::parseLine("-rw-r--r-- 1 u g 7 Jan 1 2020 f", testNow(), HostType::agilent),
              std::nullopt);
    // The same host type does accept a line without a date, so the missing entry above comes from
    // the line and not from the host type.
    EXPECT_EQ(ListParser::parseLine("-rw-r--r-- 1 100 1 2048 f", testNow(), HostType::agilent)->size, 2048);
}

TEST(DottedDateTimeListing, KeepsLinkNamesWhole) {
    // In this format the arrow stays in the name and isLink stays unset, though the letter l still
    // marks a folder. The two-digit year 24 is read as 2024, so both lines have the same date.
    expectLines({
        {"drwxr-xr-x 2024.01.05 09:07:30 alice staff 4096 my dir",
         FileItem{.name = "my dir",
                  .isDirectory = true,
                  .size = 4096,
                  .date = local(2024, 1, 5, 9, 7, 30),
                  .hasTime = true,
                  .permissions = 0755,
                  .owner = "alice"}},
        {"lrwxrwxrwx 24.01.05 09:07:30 alice staff 7 l -> x", FileItem{.name = "l -> x",
                                                                       .isDirectory = true,
                                                                       .size = 7,
                                                                       .date = local(2024, 1, 5, 9, 7, 30),
                                                                       .hasTime = true,
                                                                       .permissions = 0777,
                                                                       .owner = "alice"}},
    });
}

TEST(SlashDateTimeListing, SizeIsOptional) {
    // Owner and size may both be absent before the date, and a missing size becomes -1. A word
    // there such as alice is not stored as the owner. Trailing spaces are cut from the name, where
    // the Unix format keeps them. Short years are completed: 24 means 2024, and 124 counts from
    // 1900, so 1900 + 124 is 2024 too. A link line gives a folder without isLink.
    expectLines({
        {"-rw-r--r-- alice 1234 2024/01/05 09:07:30 report.txt   ",
         FileItem{.name = "report.txt",
                  .size = 1234,
                  .date = local(2024, 1, 5, 9, 7, 30),
                  .hasTime = true,
                  .permissions = 0644}},
        {"drwxr-xr-x 24/01/05 09:07:30 dirname", FileItem{.name = "dirname",
                                                          .isDirectory = true,
                                                          .size = -1,
                                                          .date = local(2024, 1, 5, 9, 7, 30),
                                                          .hasTime = true,
                                                          .permissions = 0755}},
        {"lrwxrwxrwx x 5 124/01/05 09:07:30 ln", FileItem{.name = "ln",
                                                          .isDirectory = true,
                                                          .size = 5,
                                                          .date = local(2024, 1, 5, 9, 7, 30),
                                                          .hasTime = true,
                                                          .permissions = 0777}},
    });
}

TEST(MLSDFacts, EmptyFactsKeepTheOthersAndNamelessLinesGiveNothing) {
    const auto date = utc(2020, 1, 1, 0, 0, 0);
    // Both host types must give the same result for a line. A fact with nothing after its "=" is
    // skipped wherever it stands, so "perm=" neither ends the facts nor becomes part of the name.
    // When no name is left after the facts, as in "size=5; " with just a space, there is no entry.
    expectLinesIn(
        {HostType::auto_, HostType::tandem},
        {
            {"type=dir;perm=;modify=20200101000000; d",
             FileItem{.name = "d", .isDirectory = true, .size = -1, .date = date, .hasTime = true}},
            {"type=OS.unix=symlink;perm=;modify=20200101000000; l", FileItem{.name = "l",
                                                                             .isDirectory = true,
                                                                             .isLink = true,
                                                                             .size = -1,
                                                                             .date = date,
                                                                             .hasTime = true}},
            {"perm=;type=dir;unix.mode=; first",
             FileItem{.name = "first", .isDirectory = true, .size = -1, .hasTime = true}},
            {"type=file;size=5;perm=; last empty",
             FileItem{.name = "last empty", .size = 5, .hasTime = true}},
            {"type=file;size=5;perm=;nospace", FileItem{.name = "nospace", .size = 5, .hasTime = true}},
            // A fact is not a name, with or without a ";" after it.
            {"type=file;size=5;modify=20200101000000;", std::nullopt},
            {"type=file;size=5", std::nullopt},
            {"type=file;size=5; ", std::nullopt},
            // The facts start the line.
            {"x;type=file; late start", std::nullopt},
        });
}

TEST(UnixListing, MidnightWrittenAs24IsTheNextDay) {
    // Oct 25 has no year, and October 2024 lies after now in March 2024, so the year is 2023;
    // 24:00 then moves the date on to October 26, 00:00.
    const auto entry = [](std::string owner) {
        return FileItem{.name = "midnight.txt",
                        .size = 5,
                        .date = local(2023, 10, 26, 0, 0),
                        .hasTime = true,
                        .permissions = 0644,
                        .owner = std::move(owner)};
    };
    // 24:00 is accepted, but 24:30 and 24:00:01 lie past midnight and give no entry. The lines
    // with owner and group 0 also fit the date-less numeric format, which must not pick them up
    // with the date as part of the name.
    expectLinesIn({HostType::auto_, HostType::tandem},
                  {
                      {"-rw-r--r-- 1 u g 5 Oct 25 24:00 midnight.txt", entry("u")},
                      {"-rw-r--r-- 1 0 0 5 Oct 25 24:00 midnight.txt", entry("0")},
                      {"-rw-r--r-- 1 0 0 5 Oct 25 24:30 late.txt", std::nullopt},
                      {"-rw-r--r-- 1 u g 5 Oct 25 24:00:01 late.txt", std::nullopt},
                  });
}

TEST(UnixListing, MalformedDatesAndSizesGiveNoEntry) {
    // With a numeric group a line can be read in two ways. "200 4604 Dec 19 ab:11 f" is group 200,
    // size 4604 and a broken time, or else size 200, the year 4604 and a file named "ab:11 f". The
    // second reading must not rescue a line whose first reading fails. In the same way "119:26"
    // must not give the size 26, and a day 32 or an hour 25 is refused, not carried over as in the
    // MLSD times.
    expectLinesIn({HostType::auto_, HostType::tandem},
                  {
                      // A year-first reading whose name starts with a time-like word.
                      {"-rw-r--r-- 1 u 200 4604 Dec 19 ab:11 f", std::nullopt},
                      {"-rw-r--r-- 1 u 200 4604 Dec 19 25:11 f", std::nullopt},
                      {"-rw-r--r-- 1 u 200 4604 Dec 19 12:60 f", std::nullopt},
                      // A size that is the end of a word with a colon.
                      {"-rw-r--r-- 1 u g 119:26 Aug 22 2000 f", std::nullopt},
                      {"-rw-r--r-- 1 u g 5 Dec 19 25:11 f", std::nullopt},
                      {"-rw-r--r-- 1 u g 5 Dec 32 2020 f", std::nullopt},
                  });
}

TEST(UnixListing, ReadsSecondsAndACommaAfterTheDay) {
    const auto file = [](std::int64_t size, std::chrono::sys_seconds date, bool hasTime, std::string owner) {
        return FileItem{.name = "f",
                        .size = size,
                        .date = date,
                        .hasTime = hasTime,
                        .permissions = 0644,
                        .owner = std::move(owner)};
    };
    // In the first line "1998 Dec 19" could be a year-first date after a size of 200, but with the
    // time behind it 1998 is the size, and the year is worked out from now as 2023. March 9 lies
    // before now and gets 2024. "Oct 08, 2002 09:47" gives both year and time, so no year is
    // inferred and hasTime is true.
    expectLinesIn(
        {HostType::auto_, HostType::tandem},
        {
            // After a numeric group: the size and a time with seconds, not a year-first date.
            {"-rw-r--r-- 1 u 200 1998 Dec 19 10:00:00 f",
             file(1998, local(2023, 12, 19, 10, 0, 0), true, "u")},
            {"-rw-r--r-- 1 u g 5 Mar 9 10:11:12 f", file(5, local(2024, 3, 9, 10, 11, 12), true, "u")},
            {"-rw-r--r-- 1 u g 5 Oct 08, 2002 09:47 f", file(5, local(2002, 10, 8, 9, 47), true, "u")},
            {"-rw-r--r-- 1 u g 5 Oct 08, 2002 09:47:13 f", file(5, local(2002, 10, 8, 9, 47, 13), true, "u")},
            // Without a time the comma stays a suffix of the day, as before.
            {"-rw-r--r-- 1 u g 5 Oct 08, 2002 f", file(5, local(2002, 10, 8), false, "u")},
        });
}

// The result must be the same under agilent, where just the date-less format is tried, so that
// format has to recognise a broken date itself. Otherwise the first line would be a file named
// "Okt 25 1999 a.txt". Okt and Dez are not read as months, and a good date with no name after it
// is refused too.
TEST(AgilentListing, UnixLinesWithUnreadableDatesGiveNoEntry) {
    // Numeric owner and group make these lines look like this format, with the date at the start
    // of the name.
    expectLinesIn(
        {HostType::auto_, HostType::tandem, HostType::agilent},
        {
            {"-rw-r--r-- 1 0 0 5 Okt 25 1999 a.txt", std::nullopt},
            {"-rw-r--r-- 1 0 0 5 25 Okt 1999 a.txt", std::nullopt},
            {"-rw-r--r-- 1 0 0 5 25. Okt 1999 a.txt", std::nullopt},
            {"-rw-r--r-- 1 0 0 5 Dez 25 10:00 a.txt", std::nullopt},
            {"-rw-r--r-- 1 0 0 5 Oct 32 2020 a.txt", std::nullopt},
            {"-rw-r--r-- 1 0 0 5 Oct 25 1999", std::nullopt},
            {"-rw-r--r-- 1 0 0 5 Oct 25 10:00", std::nullopt},
            // A name with a number and a year-like number in it is still a name.
            {"-rw-r--r-- 1 100 1 2048 report 12 2020.txt",
             FileItem{.name = "report 12 2020.txt", .size = 2048, .permissions = 0644, .owner = "100"}},
        });
    // This line stands apart because its result depends on the host type: under auto_ a line of
    // this kind is an entry dated October 26, while the date-less format cannot read the date and
    // must refuse the line.
    EXPECT_EQ(ListParser::parseLine("-rw-r--r-- 1 0 0 5 Oct 25 24:00 a.txt", testNow(), HostType::agilent),
              std::nullopt);
}

// Names the broken-date guards must not take: in the date-less format a name that only begins
// with a month word or is a number and a month word, and a first word that only begins like a
// month ("Marketing"); on a year-first line a single word that begins with a digit or holds a
// colon. What stays refused cannot be told from a broken date: date-shaped names ("Dec 3
// notes.txt", "2024 March report.pdf"), and on year-first lines a name of several words whose
// first begins with a digit ("2 cats.txt" after "Dec 19" is a month-first line whose year broke).
TEST(UnixListing, NamesThatOnlyLookLikeDatesStay) {
    const struct {
        HostType hostType;
        // In the auto_ lines with group g, 4604 is the size and 2024 Dec 19 the date, so "2nd.txt"
        // is the name. The line with group 200 is open to two readings: size 200, year 4604 and
        // the name "202 name.txt", or size 4604 and a broken year 202. It is refused.
        std::string line;
        std::optional<std::string> name;
    } cases[] = {
        {HostType::agilent, "-rw-r--r-- 1 100 1 2048 March report final.txt", "March report final.txt"},
        {HostType::agilent, "-rw-r--r-- 1 100 1 2048 Decision making notes.txt", "Decision making notes.txt"},
        {HostType::agilent, "-rw-r--r-- 1 100 1 2048 2024 March.pdf", "2024 March.pdf"},
        {HostType::agilent, "-rw-r--r-- 1 100 1 2048 2024 March report.pdf", std::nullopt},
        {HostType::agilent, "-rw-r--r-- 1 100 1 2048 Dec 3 notes.txt", std::nullopt},
        {HostType::agilent, "-rw-r--r-- 1 100 1 2048 March x 2024.txt", std::nullopt},
        {HostType::agilent, "-rw-r--r-- 1 100 1 2048 3 Dec 2024.txt", std::nullopt},
        {HostType::agilent, "-rw-r--r-- 1 100 1 2048 Marketing plan 2024.doc", "Marketing plan 2024.doc"},
        {HostType::agilent, "-rw-r--r-- 1 100 1 2048 Decision log 2024.txt", "Decision log 2024.txt"},
        {HostType::agilent, "-rw-r--r-- 1 100 1 2048 Novel chapter 1.doc", "Novel chapter 1.doc"},
        {HostType::agilent, "-rw-r--r-- 1 100 1 2048 Junes 1 x.txt", "Junes 1 x.txt"},
        {HostType::agilent, "-rw-r--r-- 1 100 1 2048 2024 Marketing plan.doc", "2024 Marketing plan.doc"},
        {HostType::agilent, "-rw-r--r-- 1 100 1 2048 December 3 notes.txt", std::nullopt},
        {HostType::agilent, "-rw-r--r-- 1 100 1 2048 Dec. 3 notes.txt", std::nullopt},
        {HostType::agilent, "-rw-r--r-- 1 100 1 2048 MAY x 1.txt", std::nullopt},
        {HostType::agilent, "-rw-r--r-- 1 100 1 2048 2024 sept. plan.doc", "2024 sept. plan.doc"},
        {HostType::agilent, "-rw-r--r-- 1 100 1 2048 2024 june. plan.doc", std::nullopt},
        {HostType::auto_, "-rw-r--r-- 1 u g 4604 2024 Dec 19 2nd.txt", "2nd.txt"},
        {HostType::auto_, "-rw-r--r-- 1 u g 4604 2024 Dec 19 a:b.txt", "a:b.txt"},
        {HostType::auto_, "-rw-r--r-- 1 u g 4604 2024 Dec 19 2 cats.txt", std::nullopt},
        {HostType::auto_, "-rw-r--r-- 1 u g 4604 2024 Dec 19 ab:cd e.txt", std::nullopt},
        {HostType::auto_, "-rw-r--r-- 1 u 200 4604 Dec 19 202 name.txt", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const auto item = ListParser::parseLine(c.line, testNow(), c.hostType);
        // Both sides are optional names, so a missing entry compares equal to an expected nullopt,
        // and the name is read just when there is an item.
        EXPECT_EQ(item ? std::optional(item->name) : std::nullopt, c.name);
    }
}

// Date words that are no date (a day that is no number, a time holding letters, a year of three
// digits) make no entry in any format that reads ls-style dates: never a name that starts with
// the broken words, nor a size or a folder flag taken from another column.
TEST(UnixListing, LinesWhoseDateWordsAreNoDateGiveNoEntry) {
    // Each string has a part that breaks the date: a day or time with letters in it, a time with
    // one half missing, a year of three digits or with a letter inside, or an unknown month.
    // Month-first, day-first and year-first orders all occur.
    const char* const dates[] = {
        "Jan xx 2024",  "Jan 1x 2024", "Jan x1 12:00", "Jan 15 1a:30", "Jan 15 12:3x", "Jan 15 ab:cd",
        "Jan 15 12:ab", "Jan 15 202",  "Jan 15 999",   "Jan 15 20x4",  "Xyz 15 2024",  "Jan 15 12:",
        "Jan 15 :30",   "15 Jan 202",  "2024 Jan xx",  "202 Jan 15",
    };
    // Owner and group decide which other readings are open. "0 0" and "100 1" fit the date-less
    // format, where the date words would start the name. "alice 200" allows size 200 and the year
    // 4096, as in "200 4096 Jan 15" followed by a file named "12:3x name.txt".
    const char* const owners[] = {"alice staff", "0 0", "alice 200", "100 1"};
    // Two types, four owner pairs and sixteen dates make 128 lines, and with five host types 640
    // checks, none of which may find an entry.
    for (const char* type : {"-", "d"}) {
        for (const char* owner : owners) {
            for (const char* date : dates) {
                const std::string line =
                    std::string(type) + "rwxr-xr-x 1 " + owner + " 4096 " + date + " name.txt";
                // A failed expectation does not stop the loops and no trace is set here, so the
                // message itself has to name the line and the host type.
                for (const HostType hostType : {HostType::auto_, HostType::tandem, HostType::agilent,
                                                HostType::stratus, HostType::irmx})
                    EXPECT_EQ(ListParser::parseLine(line, testNow(), hostType), std::nullopt)
                        << line << " / host type " << HostTypes::rawValue(hostType);
            }
        }
    }
}
