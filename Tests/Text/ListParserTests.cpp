/*
 * Feeds listing text to ListParser and compares the entries that come back with ones written out
 * by hand. Three ways in are used: parse cuts a whole listing into lines, parseLine reads one line
 * and gives no value when it yields no entry, and appendParsedLine carries a state from one line
 * to the next for formats with section headings. The host type passed along decides which formats
 * are tried; the splitting tests mostly use acos, which turns a line into a name untouched, so
 * that no format gets in the way. unixFile and unixNotes() are a listed line and its expected
 * entry, so a change to one needs the same change in the other.
 */
#include "ListingTestSupport.h"

#include <cstdlib>
#include <thread>
#include <tuple>

using namespace qarvo;
using namespace qarvo::test;

namespace {

// The permissions fill indexes 0 to 9, and the backspace test relies on the space at index 10.
const std::string unixFile = "-rw-r--r--   1 alice    staff        1234 Jan  1  2020 notes.txt";

// The line gives a year in place of a clock time, so the date is local midnight and hasTime is
// false. The mode is octal: rw-r--r-- is 0644.
FileItem unixNotes() {
    return FileItem{.name = "notes.txt",
                    .size = 1234,
                    .date = local(2020, 1, 1),
                    .hasTime = false,
                    .permissions = 0644,
                    .owner = "alice"};
}

// Reduces entries to their names, in order, for tests where the other fields say nothing about the
// splitting.
std::vector<std::string> names(const std::vector<FileItem>& items) {
    std::vector<std::string> result;
    for (const auto& item : items)
        result.push_back(item.name);
    return result;
}

} // namespace

TEST(ListParser, SplitsAtEveryKindOfLineEnd) {
    EXPECT_TRUE(ListParser::parse("", testNow(), HostType::auto_).empty());
    EXPECT_EQ(ListParser::parse(unixFile, testNow(), HostType::auto_), std::vector{unixNotes()});
    // The literals are cut after \x85, \xA8 and \xA9 because a hex escape takes in every hex digit
    // that follows: "\x85d" would be one oversized character. These bytes are U+0085, U+2028 and
    // U+2029 in UTF-8. The bare \n after \r\n makes an empty line, which must add no entry.
    const std::string listing =
        "total 8\r\n" + unixFile + "\n" + "a\rb\r\n\nc\xC2\x85" + "d\xE2\x80\xA8" + "e\xE2\x80\xA9" + "f\r\n";
    EXPECT_EQ(names(ListParser::parse(listing, testNow(), HostType::acos)),
              (std::vector<std::string>{"total 8", unixFile, "a", "b", "c", "d", "e", "f"}));
}

// The splitter tests eight bytes at a time: a break, or a byte that only looks like the start of
// one, must be found at every offset within those blocks.
TEST(ListParser, SplitsAlikeAtEveryOffset) {
    // Near misses: tab, vertical tab and form feed have codes close to \n and \r, \xC2\xA0 shares
    // its first byte with U+0085, and \xE2\x80\xA7 differs from U+2028 in its last byte alone.
    const std::vector<std::string> notBreaks = {"\t", "\v", "\f", "\xC2\xA0", "\xE2\x80\xA7", "\xE3\x81\x82"};
    const std::vector<std::string> breaks = {"\n", "\r", "\r\n", "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"};
    // The "a\n" in front puts the tested bytes at positions 2 to 19, so they start at each of the
    // eight places in a block at least twice, and the longer sequences also straddle two blocks.
    for (size_t offset = 0; offset < 18; ++offset) {
        const std::string lead(offset, 'x');
        for (const auto& inside : notBreaks) {
            const std::string line = lead + inside + "y";
            EXPECT_EQ(names(ListParser::parse("a\n" + line + "\r\nz", testNow(), HostType::acos)),
                      (std::vector<std::string>{"a", line, "z"}))
                << offset;
        }
        for (const auto& lineEnd : breaks) {
            // With no lead, the tested break directly follows "a\n" and closes an empty line,
            // which gives no entry.
            const auto expected =
                offset == 0 ? std::vector<std::string>{"a", "y"} : std::vector<std::string>{"a", lead, "y"};
            EXPECT_EQ(names(ListParser::parse("a\n" + lead + lineEnd + "y", testNow(), HostType::acos)),
                      expected)
                << offset;
        }
    }
}

TEST(ListParser, DropsDotEntriesAndTheTotalLine) {
    const std::string listing = "total 12\n"
                                "drwxr-xr-x  3 alice staff 96 Mar  5 14:30 .\n"
                                "drwxr-xr-x 12 alice staff 384 Mar  5 14:30 ..\n" +
                                unixFile + "\n";
    // Comparing the whole vector shows that the three other lines leave nothing behind, not even
    // an empty entry.
    EXPECT_EQ(ListParser::parse(listing, testNow(), HostType::auto_), std::vector{unixNotes()});
}

TEST(ListParser, NeverReturnsANameThatLeavesItsFolder) {
    // A hostile server must not be able to steer a later download with a listed name.
    const std::vector<LineCase> cases = {
        {"-rw-r--r-- 1 u g 5 Jan 1 2020 ../../etc/passwd", std::nullopt},
        {"-rw-r--r-- 1 u g 5 Jan 1 2020 /etc/passwd", std::nullopt},
        {"type=file;size=5; ../x", std::nullopt},
        {"type=file;size=5; a/b", std::nullopt},
        {"type=dir; ..", std::nullopt},
        {std::string("type=file;size=5; a\0b", 22), std::nullopt},
        {"01-05-24  09:07PM       <DIR>          ..", std::nullopt},
        {"-rw-r--r-- 1 u g 5 2024-01-05 09:07 ", std::nullopt}, // format 3 with an empty name
    };
    expectLines(cases);
    // Taking lines whole does not lift the check on names: "../up" is refused here too, while a
    // trailing space is kept as part of the name. A bare name has size -1, meaning no size.
    expectLines(
        {{"../up", std::nullopt}, {"ok name ", FileItem{.name = "ok name ", .size = -1, .hasTime = true}}},
        HostType::acos);

    // Left out but told, so the user learns why; the folder's own entries are no news.
    const std::string listing = "drwxr-xr-x 2 u g 96 Mar  5 14:30 ..\n"
                                "-rw-r--r-- 1 u g 5 Jan 1 2020 ../x\n"
                                "-rw-r--r-- 1 u g 5 Jan 1 2020 ..\n" +
                                unixFile + "\n";
    // Receives the refused names in listing order. The ".." on a folder line is dropped silently,
    // but the same name on a plain file line is reported, so the entry's kind matters as well as
    // its name.
    std::vector<std::string> unsafe;
    EXPECT_EQ(ListParser::parse(listing, testNow(), HostType::auto_, &unsafe), std::vector{unixNotes()});
    EXPECT_EQ(unsafe, (std::vector<std::string>{"../x", ".."}));
}

// Even a well-formed Unix line becomes a name here, with its spaces kept at both ends. A line that
// is empty once its line end is gone gives no entry.
TEST(ListParser, AcosTakesEveryLineWhole) {
    for (const auto type : {HostType::acos, HostType::acos4}) {
        expectLines({{"  SOME FILE  ", FileItem{.name = "  SOME FILE  ", .size = -1, .hasTime = true}},
                     {unixFile, FileItem{.name = unixFile, .size = -1, .hasTime = true}},
                     {"\r\n", std::nullopt},
                     {"", std::nullopt}},
                    type);
    }
}

TEST(ListParser, SystemHostTypesTryOnlyTheirOwnFormat) {
    const std::string vmsLine =
        "FILE.TXT;1            4/8        5-JAN-2024 09:07:00  [GROUP,OWNER]  (RWED,RWED,RE,)";
    // The size comes from the first number of "4/8", counted in blocks of 512 bytes: 4 * 512 =
    // 2048. sizeInBytes is false because the listing told blocks and not an exact length.
    const FileItem vmsItem{.name = "FILE.TXT;1",
                           .size = 2048,
                           .date = local(2024, 1, 5, 9, 7),
                           .hasTime = true,
                           .sizeInBytes = false};
    EXPECT_EQ(ListParser::parseLine(unixFile, testNow(), HostType::vms), std::nullopt);
    EXPECT_EQ(ListParser::parseLine(unixFile, testNow(), HostType::auto_), unixNotes());
    EXPECT_EQ(ListParser::parseLine(vmsLine, testNow(), HostType::vms), vmsItem);
    EXPECT_EQ(ListParser::parseLine(vmsLine, testNow(), HostType::auto_), vmsItem);
    for (const auto type : {HostType::irmx, HostType::stratus, HostType::agilent, HostType::shibasoku})
        EXPECT_EQ(ListParser::parseLine(vmsLine, testNow(), type), std::nullopt);
    // Tandem hosts use the whole chain.
    EXPECT_EQ(ListParser::parseLine(unixFile, testNow(), HostType::tandem), unixNotes());
}

TEST(ListParser, BackspacesCountAsSpacesAndTabsSeparateNothing) {
    std::string withBackspaces = unixFile;
    // Replaces the space between the permissions and the link count, a separator the Unix format
    // needs.
    withBackspaces[10] = '\b';
    EXPECT_EQ(ListParser::parseLine(withBackspaces, testNow(), HostType::auto_), unixNotes());
    EXPECT_EQ(ListParser::parseLine("-rw-r--r--\t1\talice\tstaff\t1234\tJan\t1\t2020\tnotes.txt", testNow(),
                                    HostType::auto_),
              std::nullopt);
    // parseLine gets no help from the splitter, so it has to drop a leftover carriage return
    // itself; otherwise it would end up in the name.
    EXPECT_EQ(ListParser::parseLine(unixFile + "\r", testNow(), HostType::auto_), unixNotes());
}

TEST(ListParser, FirstMatchingFormatDecidesEvenWhenItsBuilderRefuses) {
    // Format 5 matches but refuses a file without the "B" mark; the agilent-like format 6 would
    // have accepted the line, yet it is not tried.
    const std::string line = "- rw-r--r-- 1 owner 100 JAN 5  2024 name.txt      X";
    EXPECT_EQ(ListParser::parseLine(line, testNow(), HostType::auto_), std::nullopt);
}

TEST(ListParser, AppendParsedLineCarriesTheStratusSection) {
    std::vector<FileItem> result;
    ListingState state;
    // The heading adds no entry but sets the section in state. The next call must get the same
    // state, since the section is what makes "adir" a folder.
    ListParser::appendParsedLine("Dirs: 1", testNow(), HostType::stratus, state, result);
    EXPECT_EQ(state.section, StratusSection::directories);
    ListParser::appendParsedLine("m  0  24-01-05 09:07:00  adir", testNow(), HostType::stratus, state,
                                 result);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_TRUE(result[0].isDirectory);
    // On its own, the same line has no section and gives nothing.
    EXPECT_EQ(ListParser::parseLine("m  0  24-01-05 09:07:00  adir", testNow(), HostType::stratus),
              std::nullopt);
}

TEST(ListParser, SharedHelpers) {
    // Years below 70 belong to the 2000s and 70 to 99 to the 1900s. From 100 up to 1599 the number
    // counts from 1900, so 124 is 2024 and 1599 is 3499; from 1600 on it is taken as it stands.
    for (const auto& [listed, full] : std::vector<std::pair<int, int>>{
             {69, 2069}, {70, 1970}, {99, 1999}, {124, 2024}, {1599, 3499}, {1600, 1600}, {2024, 2024}})
        EXPECT_EQ(ListParser::fullYear(listed), full) << listed;
    for (const auto* token : {"Mar", "MAR", "march", "3", "03"})
        EXPECT_EQ(ListParser::monthNumber(token), 3) << token;
    EXPECT_EQ(ListParser::monthNumber("Sept"), 9);
    EXPECT_EQ(ListParser::monthNumber("JAN."), 1);
    // An unknown or too short name falls back to 1, so a caller cannot tell it from January.
    EXPECT_EQ(ListParser::monthNumber("Xyz"), 1);
    EXPECT_EQ(ListParser::monthNumber("Ja"), 1);
    EXPECT_EQ(ListParser::monthNumber(u"mAr"), 3);
    EXPECT_EQ(ListParser::monthNumber(u"11"), 11);
    EXPECT_EQ(ListParser::monthNumber(u"\u30C7ec"), 1);
    EXPECT_EQ(ListParser::permissionBits(u"rwxr-xr-x"), 0755);
    // A capital T or S marks a special bit without execute, so "r-T" counts as 4. A small s
    // includes execute and counts as x; the special bit itself is not kept, which is why
    // "rwxr-sr-x" gives 0755 and not 02755.
    EXPECT_EQ(ListParser::permissionBits(u"rwxr-xr-T"), 0754);
    EXPECT_EQ(ListParser::permissionBits(u"rwxr-sr-x"), 0755);
    EXPECT_EQ(ListParser::permissionBits(u"rwS------"), 0600);
    // Missing triples count as no permissions, but an empty text gives no value rather than 0.
    EXPECT_EQ(ListParser::permissionBits(u"rwx"), 0700);
    EXPECT_EQ(ListParser::permissionBits(u""), std::nullopt);
    EXPECT_EQ(ListParser::capturedInt("00042"), 42);
    EXPECT_EQ(ListParser::capturedInt("9223372036854775807"), INT64_MAX);
    // One past INT64_MAX gives 0, as do empty and malformed texts. integerValue below tells such
    // failures apart by returning no value.
    EXPECT_EQ(ListParser::capturedInt("9223372036854775808"), 0);
    EXPECT_EQ(ListParser::capturedInt(""), 0);
    EXPECT_EQ(ListParser::capturedInt("12a"), 0);
    // Both text widths, either side of the lengths that cannot overflow.
    for (const auto& [digits, base, value] :
         std::vector<std::tuple<std::string, int, std::optional<std::int64_t>>>{
             {"999999999999999999", 10, 999999999999999999},
             {"-9223372036854775808", 10, INT64_MIN},
             {"9223372036854775808", 10, std::nullopt},
             {"+0755", 8, 0755},
             {"0758", 8, std::nullopt},
             {"777777777777777777777", 8, INT64_MAX},
             {"1000000000000000000000", 8, std::nullopt},
             {"-", 10, std::nullopt}}) {
        // Eighteen decimal digits fit whatever they are, while nineteen may not. In octal, 21
        // sevens are 63 one bits, exactly INT64_MAX, and the next number up is refused.
        EXPECT_EQ(ListParser::integerValue(digits, base), value) << digits;
        const std::u16string units(digits.begin(), digits.end());
        EXPECT_EQ(ListParser::integerValue(units, base), value) << digits;
    }
    // Full-width digits are not taken as digits.
    EXPECT_EQ(ListParser::integerValue(u"\uFF11\uFF12"), std::nullopt);
    EXPECT_LT(ListParser::timeOfYearKey(3, 10, 12, 0), ListParser::timeOfYearKey(3, 10, 12, 1));
    // The key orders by month, day, hour and minute without asking whether the day exists: 31
    // February still sorts before 1 March.
    EXPECT_LT(ListParser::timeOfYearKey(2, 31, 23, 59), ListParser::timeOfYearKey(3, 1, 0, 0));
    // A day the month lacks rolls over, as the calendar does.
    EXPECT_EQ(ListParser::makeLocalDate(2024, 4, 31, 0, 0, 0), local(2024, 5, 1));
}

TEST(ListParser, ThreadsParseAtTheSameTime) {
    std::string listing;
    for (int i = 0; i < 200; ++i)
        listing += unixFile + "\n" + "type=file;size=7; m.txt\n";
    std::vector<std::thread> threads;
    std::vector<size_t> counts(4);
    // Each thread writes its own slot, and counts keeps its size while they run, so the test needs
    // no lock. t is captured by value because the loop goes on changing it.
    for (size_t t = 0; t < counts.size(); ++t)
        threads.emplace_back(
            [&, t] { counts[t] = ListParser::parse(listing, testNow(), HostType::auto_).size(); });
    for (auto& thread : threads)
        thread.join();
    // 200 rounds of two lines make 400 entries, read after the joins.
    for (const auto count : counts)
        EXPECT_EQ(count, 400u);
}

TEST(ListParser, VeryLongLinesAreHandled) {
    const std::string longName(200000, 'x');
    const auto item = ListParser::parseLine("type=file;size=1; " + longName, testNow(), HostType::auto_);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->name, longName);
    EXPECT_EQ(ListParser::parseLine(std::string(200000, ' ') + "1", testNow(), HostType::auto_),
              std::nullopt);
}

TEST(ListParser, DatesFarFromNowStayRepresentable) {
    // Years that a nanosecond clock cannot hold still give their date; parts out of range roll over.
    const auto farFuture =
        ListParser::parseLine("-rw-r--r-- 1 u g 5 Jan 1 9999 f", testNow(), HostType::auto_);
    ASSERT_TRUE(farFuture && farFuture->date);
    EXPECT_EQ(*farFuture->date, local(9999, 1, 1));
    const auto early =
        ListParser::parseLine("type=file;modify=10120052545350.123; f", testNow(), HostType::auto_);
    ASSERT_TRUE(early && early->date);
    // The digits split into year 1012, month 00, day 52, hour 54, minute 53, second 50. Month 0 is
    // December 1011, whose day 52 is 21 January 1012; 54 hours add two days and 6 hours, giving 23
    // January 06:53:50. The fraction is dropped, and this format's times are UTC, unlike the local
    // dates of Unix lines.
    EXPECT_EQ(*early->date, utc(1012, 1, 23, 6, 53, 50));
}

TEST(ListParser, HostileLinesCannotStallTheParser) {
    // Without a bound this line makes the fact expression backtrack for minutes.
    std::string facts;
    // The facts are well formed but no name follows the space, so the line must fail after every
    // way of dividing them is ruled out or the search is cut off.
    for (int i = 0; i < 2000; ++i)
        facts += "a=b;";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ListParser::parseLine(facts + " ", testNow(), HostType::auto_), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST(ListParser, SizesBeyond64BitsAreNoSize) {
    // Twenty digits, one more than INT64_MAX has. The entry must survive with size -1, since a
    // size of 0 would pass for an empty file.
    const std::string huge = "99999999999999999999";
    const std::vector<std::pair<std::string, std::vector<HostType>>> lines = {
        {"-rw-r--r-- 1 u g " + huge + " Jan 1 2020 f", {HostType::auto_, HostType::tandem}},
        {"-rw-r--r-- 1 u g " + huge + " 2023-01-05 09:07 f", {HostType::auto_}},
        {"-rw-r--r-- 1 100 1 " + huge + " f", {HostType::auto_, HostType::agilent}},
        {"admin " + huge + " 2024/01/05 09:07:30 x f", {HostType::auto_}},
        {"-rw-r--r-- 24.01.05 09:07:30 alice staff " + huge + " f", {HostType::auto_}},
        {"f " + huge + " Jan 5 2024 09:07 x", {HostType::auto_}},
        {huge + " A 01-05-24 09:07 f", {HostType::auto_}},
        {"-rw-r--r-- alice " + huge + " 2024/01/05 09:07:30 f", {HostType::auto_}},
        {"owner 2024/01/05 0907 -x x " + huge + " f", {HostType::auto_}},
        {huge + " f Fri Jan  5 09:07:30 2024", {HostType::auto_}},
        {huge + " Jan-05-2024 09:07:30 f ", {HostType::auto_, HostType::shibasoku}},
        {"F.TXT;1  " + huge + "/1  5-JAN-2024 09:07:00  [G,O]", {HostType::auto_, HostType::vms}},
        {"F 101 " + huge + " 5-Jan-24 09:07:30 OWNER x", {HostType::auto_, HostType::tandem}},
        {"01-05-24  09:07PM  " + huge + " f", {HostType::auto_}},
        {"type=file;size=" + huge + "; f", {HostType::auto_}},
    };
    for (const auto& [line, hostTypes] : lines) {
        for (const auto hostType : hostTypes) {
            SCOPED_TRACE(line + " as host type " + std::to_string(HostTypes::rawValue(hostType)));
            const auto item = ListParser::parseLine(line, testNow(), hostType);
            ASSERT_TRUE(item);
            EXPECT_EQ(item->size, -1);
        }
    }
    // The Stratus line needs its heading first, so it cannot join the table above, which goes
    // through parseLine.
    std::vector<FileItem> result;
    ListingState state;
    for (const auto* line : {"Files: 1", "w  99999999999999999999  24-01-05 09:07:30  f"})
        ListParser::appendParsedLine(line, testNow(), HostType::stratus, state, result);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].size, -1);
}

TEST(ListParser, DatesFollowAChangeOfTimeZone) {
    const std::string line = "-rw-r--r-- 1 u g 5 Jan 1 2020 f";
    const char* saved = std::getenv("TZ");
    // Copied at once, because setenv may invalidate the pointer that getenv returned.
    const std::string previous = saved ? saved : "";
    const auto parsedIn = [&](const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
        return ListParser::parse(line, testNow(), HostType::auto_).at(0).date;
    };
    EXPECT_EQ(parsedIn("UTC0"), utc(2020, 1, 1, 0, 0, 0));
    // POSIX zone strings count westward, so "JST-9" is nine hours ahead of UTC and local midnight
    // on 1 January is 15:00 UTC the day before.
    EXPECT_EQ(parsedIn("JST-9"), utc(2019, 12, 31, 15, 0, 0));
    // An unset TZ differs from an empty one, so it is removed rather than set to "". The setting
    // belongs to the whole process and would otherwise shift local dates in later tests.
    if (saved)
        setenv("TZ", previous.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(ListParser, ReservesByTheTextsSizeNotByItsLineFeeds) {
    // A listing of empty lines gives nothing and must not reserve an entry per line feed.
    const std::string lineFeeds(1 << 20, '\n');
    const auto result = ListParser::parse(lineFeeds, testNow(), HostType::auto_);
    EXPECT_TRUE(result.empty());
    // Allows 8 bytes per line feed, 8 MiB in all. A FileItem is larger than that, so one reserved
    // entry per line would go over.
    EXPECT_LE(result.capacity() * sizeof(FileItem), lineFeeds.size() * 8);
}
