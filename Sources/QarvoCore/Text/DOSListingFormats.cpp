/*
 * Describes eight server listing layouts as ListFormat constants. Each joins a regular expression,
 * a quick test on the words of a line (admits) and a build function that turns the captured groups
 * into a FileItem; two also have a hand-written matcher that fills the same groups. The build
 * functions address groups by number, so adding or removing a capturing parenthesis in a pattern
 * means renumbering its build function and, where there is one, its matcher.
 */
#include "Text/DOSListingFormats.h"

#include "Text/ListPatternParts.h"

#include <algorithm>

namespace qarvo {

namespace {

// "<DIR>" (or "<dir>") in place of a size marks a folder.
bool isFolderMark(const ListMatch& match, int g) {
    // One character is enough, because the groups passed here hold either the mark or digits.
    return match.first(g) == u'<';
}

std::optional<FileItem> parseDOSListing(const ListMatch& match, ListFormat::Context& context) {
    // Only one set of date groups takes part in a match: 1 to 4 are month, separator, day and
    // year, 5 to 8 are year, separator, month and day. 01-31-99 fills the first set, 1999-01-31
    // the second.
    const bool yearFirst = !match.has(1);
    const std::int64_t year = ListParser::fullYear(yearFirst ? match.integer(5) : match.integer(4));
    const std::int64_t month = yearFirst ? match.integer(7) : match.integer(1);
    const std::int64_t day = yearFirst ? match.integer(8) : match.integer(3);
    std::int64_t hour = match.integer(9);
    const char16_t meridiem = match.first(12);
    // Converts a 12-hour time: 1 PM becomes 13, 12 PM stays 12 and 12 AM becomes 0. Without a
    // letter the hour is taken as a 24-hour one.
    if ((meridiem == u'p' || meridiem == u'P') && hour <= 11) hour += 12;
    if ((meridiem == u'a' || meridiem == u'A') && hour == 12) hour = 0;
    const bool folder = isFolderMark(match, 13);
    return FileItem{
        .name = match.text(14),
        .isDirectory = folder,
        .size = folder ? -1 : match.size(13),
        .date = context.state.localDate(year, month, day, hour, match.integer(10), match.integer(11)),
        .hasTime = true,
    };
}

// A folder shows only by a slash after its name. The name group excludes slashes, so "docs/"
// yields the name "docs" with group 10 set.
std::optional<FileItem> parseSlashDateOwnerListing(const ListMatch& match, ListFormat::Context& context) {
    return FileItem{
        .name = match.text(9),
        .isDirectory = match.has(10),
        .size = match.size(2),
        .date =
            context.state.localDate(ListParser::fullYear(match.integer(3)), match.integer(4),
                                    match.integer(5), match.integer(6), match.integer(7), match.integer(8)),
        .hasTime = true,
        .owner = match.text(1),
    };
}

// Group 1 is the last three characters of the four-character first word, such as "rwx" in "drwx".
// The pattern captures no size, hence -1, and the layout has a date without a time.
std::optional<FileItem> parseDottedDateListing(const ListMatch& match, ListFormat::Context& context) {
    FileItem item{
        .name = match.text(5),
        .isDirectory = match.has(6),
        .size = -1,
        .hasTime = false,
        .permissions = ListParser::permissionBits(match.units(1)),
    };
    // The date column may consist of asterisks, as in "****.**.**"; groups 2 to 4 are then unset
    // and the item keeps its default date.
    if (match.has(2)) {
        item.date = context.state.localDate(ListParser::fullYear(match.integer(2)), match.integer(3),
                                            match.integer(4), 0, 0, 0);
    }
    return item;
}

// The month may be a name or a number here, so group 3 is passed on as text rather than read as an
// integer.
std::optional<FileItem> parseNameFirstListing(const ListMatch& match, ListFormat::Context& context) {
    const bool folder = isFolderMark(match, 2);
    return FileItem{
        .name = match.text(1),
        .isDirectory = folder,
        .size = folder ? -1 : match.size(2),
        .date = context.state.localDate(ListParser::fullYear(match.integer(5)),
                                        ListParser::monthNumber(match.units(3)), match.integer(4),
                                        match.integer(6), match.integer(7), 0),
        .hasTime = true,
    };
}

// Group 2 is the word DIR in a column of its own, so the size in group 1 is numeric for folders
// too.
std::optional<FileItem> parseSizeFirstListing(const ListMatch& match, ListFormat::Context& context) {
    return FileItem{
        .name = match.text(8),
        .isDirectory = match.has(2),
        .size = match.size(1),
        .date = context.state.localDate(ListParser::fullYear(match.integer(5)), match.integer(3),
                                        match.integer(4), match.integer(6), match.integer(7), 0),
        .hasTime = true,
    };
}

// Group 7 is just the first letter of the word after the time, where "d" marks a folder. The time
// has no colon: "0930" is split by the pattern into groups 5 and 6, giving 9 and 30.
std::optional<FileItem> parseCompactTimeListing(const ListMatch& match, ListFormat::Context& context) {
    return FileItem{
        .name = match.text(9),
        .isDirectory = match.first(7) == u'd',
        .size = match.size(8),
        .date = context.state.localDate(ListParser::fullYear(match.integer(2)), match.integer(3),
                                        match.integer(4), match.integer(5), match.integer(6), 0),
        .hasTime = true,
        .owner = match.text(1),
    };
}

// The year comes last on the line, after the time, hence group 8. A folder gets size 0 here,
// whereas parseDOSListing and parseNameFirstListing give -1.
std::optional<FileItem> parseWeekdayDateListing(const ListMatch& match, ListFormat::Context& context) {
    const bool folder = isFolderMark(match, 1);
    return FileItem{
        .name = match.text(2),
        .isDirectory = folder,
        .size = folder ? 0 : match.size(1),
        .date = context.state.localDate(ListParser::fullYear(match.integer(8)),
                                        ListParser::monthNumber(match.units(3)), match.integer(4),
                                        match.integer(5), match.integer(6), match.integer(7)),
        .hasTime = true,
    };
}

// The year needs no fullYear, since the pattern accepts only four digits from 1600 up. The folder
// mark stands after the name, apart from the size, so group 1 is numeric for folders as well.
std::optional<FileItem> parseShibasokuListing(const ListMatch& match, ListFormat::Context& context) {
    return FileItem{
        .name = match.text(8),
        .isDirectory = match.has(9),
        .size = match.size(1),
        .date =
            context.state.localDate(match.integer(4), ListParser::monthNumber(match.units(2)),
                                    match.integer(3), match.integer(5), match.integer(6), match.integer(7)),
        .hasTime = true,
    };
}

// The first word must look like the date, with either separator the pattern allows.
bool admitsDOSListing(const ListLine& line) {
    return line.firstIsDigit() && line.hasColon &&
           (ListLine::contains(line.word(1), u'-') || ListLine::contains(line.word(1), u'/'));
}

// The second word is the size and the third the date; the owner in the first can be anything.
bool admitsSlashDateOwnerListing(const ListLine& line) {
    return line.hasSlash && line.hasColon && ListLine::isNumber(line.word(2)) &&
           ListLine::startsWithDigit(line.word(3));
}

// The dot test also holds for a date of asterisks, which keeps its dots.
bool admitsDottedDateListing(const ListLine& line) {
    return line.hasDot && ListLine::characterCount(line.word(1)) == 4;
}

bool admitsNameFirstListing(const ListLine& line) {
    return line.hasColon && (line.word(2) == u"<DIR>" || ListLine::isNumber(line.word(2)));
}

bool admitsSizeFirstListing(const ListLine& line) {
    return line.hasDash && line.hasColon && ListLine::isNumber(line.word(1));
}

// There is no colon to test for, so the date must have exactly two slashes and the time exactly
// four digits, as in "99/01/31 0930".
bool admitsCompactTimeListing(const ListLine& line) {
    const auto date = line.word(2), time = line.word(3);
    return ListLine::startsWithDigit(date) && std::count(date.begin(), date.end(), u'/') == 2 &&
           time.size() == 4 && ListLine::isNumber(time);
}

bool admitsWeekdayDateListing(const ListLine& line) {
    return line.hasColon && (line.word(1) == u"<dir>" || ListLine::isNumber(line.word(1)));
}

// The second word is the whole date, as in "Jan-31-1999".
bool admitsShibasokuListing(const ListLine& line) {
    return line.hasColon && ListLine::isNumber(line.word(1)) && ListLine::contains(line.word(2), u'-');
}

// Hand-written copies of the expressions below, element for element (see ListScanner).
using S = ListScanner;
using P = ListPatternParts;

ListScanner::Verdict matchDOSListing(const ListLine& line, ListMatch& match) {
    // The patterns are static, so they are built on the first call and reused by later ones.
    static const auto separator = S::one([](char32_t c) { return c == u'-' || c == u'/'; });
    // Group numbers must equal those of the regular expression, since parseDOSListing reads either
    // result. Month-first is tried before year-first, as there, so 01-02-03 is January 2. The back
    // references demand the same separator twice: 01-31/99 fails.
    static const auto pattern =
        S::seq(S::spaces(0),
               S::alt(S::seq(S::group(1, P::monthNumber), S::group(2, separator), S::group(3, P::day),
                             S::backReference(2), S::group(4, P::year)),
                      S::seq(S::group(5, P::year), S::group(6, separator), S::group(7, P::monthNumber),
                             S::backReference(6), S::group(8, P::day))),
               S::spaces(1), S::group(9, P::hour), S::character(u':'), S::group(10, P::minute),
               S::optional(S::seq(S::character(u':'), S::group(11, P::minute))),
               S::optional(S::group(
                   12, S::one([](char32_t c) { return c == u'A' || c == u'a' || c == u'P' || c == u'p'; }))),
               S::run(S::isNotSpace, 0), S::spaces(1), S::group(13, S::alt(S::text(u"<DIR>"), S::digits(1))),
               S::spaces(1), S::group(14, S::run(S::isAnyButLineEnd, 0)), S::lineEnd());
    // Matching starts at position 0 only, like the "^" of the expression; leading blanks are
    // consumed by the pattern itself.
    return ListScanner(line.unitView(), match).matchAt(0, pattern);
}

ListScanner::Verdict matchNameFirstListing(const ListLine& line, ListMatch& match) {
    // Stands for "(?: +|-)" on both sides of the day. The two places are independent, so "Jan-31
    // 1999" matches too.
    static const auto spacesOrDash = S::alt(S::spaces(1), S::character(u'-'));
    static const auto pattern =
        S::seq(S::spaces(0), S::group(1, S::run(S::isNotSpace, 1)), S::spaces(1),
               S::group(2, S::alt(S::text(u"<DIR>"), S::digits(1))), S::spaces(1),
               S::group(3, S::alt(P::monthName, P::monthNumber)), spacesOrDash, S::group(4, P::day),
               spacesOrDash, S::group(5, P::year), S::spaces(1), S::group(6, P::hour), S::character(u':'),
               S::group(7, P::minute), S::spaces(1), S::run(S::isNotSpace, 0), S::lineEnd());
    return ListScanner(line.unitView(), match).matchAt(0, pattern);
}

} // namespace

// Here and in the other patterns with this year group, a year has two digits, three beginning with
// 1, or four from 1600 up. The name is the rest of the line and may contain spaces.
const ListFormat DOSListingFormats::dosListing{
    .number = 4,
    .pattern =
        R"re(^ *(?:(0?[1-9]|1[0-2])(-|/)(0?[1-9]|[12][0-9]|3[01])\2((?:|1[6-9]?|[2-9][0-9])[0-9]{2})|((?:|1[6-9]?|[2-9][0-9])[0-9]{2})(-|/)(0?[1-9]|1[0-2])\6(0?[1-9]|[12][0-9]|3[01])) +([01]?[0-9]|2[0-3]):([0-5]?[0-9])(?::([0-5]?[0-9]))?([AaPp])?[^ ]* +(<DIR>|[0-9]+) +(.*)$)re",
    .admits = admitsDOSListing,
    .build = parseDOSListing,
    .fastMatch = matchDOSListing,
};

const ListFormat DOSListingFormats::slashDateOwnerListing{
    .number = 7,
    .pattern =
        R"re(^ *([^ ]+) +([0-9]+) +((?:|1[6-9]?|[2-9][0-9])[0-9]{2})/(0[1-9]|1[0-2])/(0[1-9]|[12][0-9]|3[01]) +([01][0-9]|2[0-3]):([0-5][0-9]):([0-5][0-9]) +[^ ]+ +([^/ ]+)(/)?$)re",
    .admits = admitsSlashDateOwnerListing,
    .build = parseSlashDateOwnerListing,
};

// The two columns of digits or asterisks are matched but not captured, so nothing in them reaches
// the item.
const ListFormat DOSListingFormats::dottedDateListing{
    .number = 8,
    .pattern =
        R"re(^ *[^ ]([^ ]{3}) +[^ ]+ +[0-9*]+ +[0-9*]+ +[^ ]+ +(?:((?:|1[6-9]?|[2-9][0-9])[0-9]{2})\.(0[1-9]|1[0-2])\.(0[1-9]|[12][0-9]|3[01])|\*{2,4}\.\*\*\.\*\*) +([^/ ]+)(/)? *$)re",
    .admits = admitsDottedDateListing,
    .build = parseDottedDateListing,
};

// At least one space must follow the minutes, even when no word comes after it.
const ListFormat DOSListingFormats::nameFirstListing{
    .number = 10,
    .pattern =
        R"re(^ *([^ ]+) +(<DIR>|[0-9]+) +(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec|0?[1-9]|1[0-2])(?: +|-)(0?[1-9]|[12][0-9]|3[01])(?: +|-)((?:|1[6-9]?|[2-9][0-9])[0-9]{2}) +([01]?[0-9]|2[0-3]):([0-5]?[0-9]) +[^ ]*$)re",
    .admits = admitsNameFirstListing,
    .build = parseNameFirstListing,
    .fastMatch = matchNameFirstListing,
};

// The lookahead "(?!DIR )" keeps the optional uncaptured word from swallowing DIR; group 2 would
// then stay unset and the folder would pass for a file.
const ListFormat DOSListingFormats::sizeFirstListing{
    .number = 11,
    .pattern =
        R"re(^ *([0-9]+) +(?:(?!DIR )[^ ]+ +)?(DIR +)?(0[1-9]|1[0-2])-(0[1-9]|[12][0-9]|3[01])-((?:|1[6-9]?|[2-9][0-9])[0-9]{2}) +([01][0-9]|2[0-3]):([0-5][0-9]) +([^ ]+)$)re",
    .admits = admitsSizeFirstListing,
    .build = parseSizeFirstListing,
};

// The name is the only column that may contain spaces, which works because it comes last.
const ListFormat DOSListingFormats::compactTimeListing{
    .number = 13,
    .pattern =
        R"re(^ *([^ ]+) +((?:|1[6-9]?|[2-9][0-9])[0-9]{2})/(0[1-9]|1[0-2])/(0[1-9]|[12][0-9]|3[01]) +([01][0-9]|2[0-3])([0-5][0-9]) +([^ ])[^ ]+ +[^ ]+ +([0-9]+) +(.+)$)re",
    .admits = admitsCompactTimeListing,
    .build = parseCompactTimeListing,
};

const ListFormat DOSListingFormats::weekdayDateListing{
    .number = 14,
    .pattern =
        R"re(^ *(<dir>|[0-9]+) +([^ ]+) +(?:Sun|Mon|Tue|Wed|Thu|Fri|Sat) +(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) +(0?[1-9]|[12][0-9]|3[01]) +([01][0-9]|2[0-3]):([0-5][0-9]):([0-5][0-9]) +(1[6-9][0-9]{2}|[2-9][0-9]{3})$)re",
    .admits = admitsWeekdayDateListing,
    .build = parseWeekdayDateListing,
};

// The spaces after the name are required even without the mark, so a file's line matches only if
// it ends in a space.
const ListFormat DOSListingFormats::shibasokuListing{
    .number = 16,
    .pattern =
        R"re(^ *([0-9]+) +(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)-(0[1-9]|[12][0-9]|3[01])-(1[6-9][0-9]{2}|[2-9][0-9]{3}) +([01][0-9]|2[0-3]):([0-5][0-9]):([0-5][0-9]) +([^ ]+) +(<DIR>)?$)re",
    .admits = admitsShibasokuListing,
    .build = parseShibasokuListing,
};

} // namespace qarvo
