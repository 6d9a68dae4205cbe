// The hand-written copies of the listing expressions against ICU's own matcher, on lines where a
// copy could easily go astray.
#include "ListingTestSupport.h"
#include "Text/ListFormat.h"
#include "Text/UnixListingFormats.h"

#include <memory>

using namespace qarvo;
using namespace qarvo::test;

namespace {

// ICU's groups for the format's expression on the line; none when it does not match.
std::optional<ListMatch> expressionMatch(const ListFormat& format, const ListLine& line) {
    const auto pattern = format.compile();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(line.units, status));
    matcher->setTimeLimit(ListFormat::matchStepLimit, status);
    if (!matcher->find(status) || U_FAILURE(status)) return std::nullopt;
    ListMatch match(line.units);
    match.assign(*matcher);
    return match;
}

std::string groupsOf(const std::optional<ListMatch>& match) {
    if (!match) return "no match";
    std::string text;
    for (int g = 0; g < ListMatch::groupSlots; ++g) {
        if (match->has(g))
            text += std::to_string(g) + ":[" + std::to_string(match->start(g)) + "," +
                    std::to_string(match->end(g)) + ") ";
    }
    return text;
}

} // namespace

TEST(ListScanner, CopiesFindWhatTheExpressionsFind) {
    const std::vector<std::string> lines = {
        // Unix: names with spaces, digits and dates of their own; links; counts glued to the
        // permissions; times and years in either order; case-folded months.
        "-rw-r--r-- 1 alice staff 10 Jan  5 2021 2020 Mar 5 notes",
        "-rw-r--r-- 1 alice staff 10 Jan  5 12:30   leading spaces",
        "-rw-r--r--12 alice staff 10 Jan  5 12:30 glued count",
        "-rw-r--r--+ 3 alice staff 10 Jan  5 12:30 acl",
        "lrwxrwxrwx 1 alice staff 7 Feb 29 23:59 a b -> c d",
        "-rw-r--r-- 1 alice 1000 staff 10 2023 Dec 31 year first",
        "-rw-r--r-- 1 alice staff 10 2023 Dec 31 2024 ambiguous",
        "-rw-r--r-- 1 alice staff 10 2023 Dec 31 12:00 ambiguous time",
        "-rw-r--r-- 1 alice staff 10 ſep 1 2020 long s",
        "-rw-r--r-- 1 alice staff 10 SEP 1 2020 capitals",
        "-rw-r--r-- 1 alice staff 10 10 1 2020 numeric month",
        "-rw-r--r-- 1 alice staff 10 12月 31日 2023年 jp.txt",
        "-rw-r--r-- 1 alice staff 10 Jan  5 12:30 名前 😀.txt",
        "-rw-r--😀-- 1 alice staff 10 Jan  5 12:30 wide letter",
        "-rw-r--r-- 1 alice staff 10 Jan  5 12:30 ends in a line end\v",
        "-rw-r--r-- 1 alice staff 10 Jan  5 12:30 line\u2028end inside",
        "-rw-r--r-- 1 alice staff 10 Jan 32 12:30 bad day",
        "drwxr-xr-x 2 alice staff 4096 2024-01-05 09:07 iso",
        // MLSD: facts that end in ";" before a name without a space, values with "=", no facts.
        "type=file;size=5;nospace",
        "type=OS.unix=slink:/x;unix.mode=0644; with space",
        "a=b;c=d; e=f; name",
        "x;type=file; late start",
        "type=file;size=5;with space",
        // DOS: both date orders, the separator repeated, AM/PM, folders.
        "01-05-24  09:07PM  <DIR> dir name",
        "2024/01/05 9:07:30 1234 slashes",
        "01-05/24 09:07 1 mixed separators",
        "12-31-1999 12:00am 5 midnight",
        // Mainframes and the rest.
        "FILE.TXT;1  919/927  5-JAN-2024 09:07:00  [GROUP,OWNER]  (RWED,RWED,RE,)",
        "SUB.DIR;1 1/1 5-JAN-2024 09:07:00 [X]",
        "A.DIR.DIR;1 1/1 5-JAN-2024 09:07:00 [X]",
        "NAME.DIR 1/1 5-JAN-2024 09:07:00 [X]",
        "FILE1 101 1234 5-Jan-24 09:07:30 a  b   OWNER",
        "WORK01 3390 2024/01/05 1 15 FB 80 3120 PO USER.DATA",
        "Files: 3  Blocks: 12",
        "w 4 owner 24-01-05 09:07:30 file name",
        "FILE1 101 1234 5-Jan-24 09:07:30 name with owner OWNER",
        "FILE1 O 101 1234 5-Jan-24 09:07:30 A.B C",
        "notes.txt 1234 Jan 5 2024 09:07 x",
        "notes.txt <DIR> 1-5-24 9:07 x",
    };
    for (const auto& text : lines) {
        SCOPED_TRACE(text);
        ListLine line;
        line.assign(text);
        for (const ListFormat* format : ListParser::formatChain()) {
            if (!format->fastMatch) continue;
            SCOPED_TRACE(format->number);
            ListMatch copy(line.units);
            const auto verdict = format->fastMatch(line, copy);
            ASSERT_NE(verdict, ListScanner::Verdict::undecided);
            const auto expected = expressionMatch(*format, line);
            EXPECT_EQ(groupsOf(verdict == ListScanner::Verdict::match ? std::optional(copy) : std::nullopt),
                      groupsOf(expected));
        }
    }
}

TEST(ListScanner, LeavesRunawaySearchesToTheExpression) {
    // Every "1 " could start the size; each start tries the whole rest of the line.
    std::string line = "-rw-r--r-- 1 alice staff ";
    for (int i = 0; i < 5000; ++i)
        line += "1 ";
    ListLine cleaned;
    cleaned.assign(line);
    ListMatch match(cleaned.units);
    EXPECT_EQ(UnixListingFormats::unixListing.fastMatch(cleaned, match), ListScanner::Verdict::undecided);
    EXPECT_EQ(ListParser::parseLine(line, testNow(), HostType::auto_), std::nullopt);
}
