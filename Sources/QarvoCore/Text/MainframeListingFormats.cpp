/*
 * Reads folder listings of five mainframe and minicomputer systems, line by line. For each format
 * a cheap look at the words screens the line, a match fills numbered groups, and a build function
 * turns the groups into an entry, so expression, hand-written copy and build function must agree
 * on group numbers. Two formats depend on line order: Stratus rows take their kind from the last
 * header, and a VMS name may wait in the listing's state for the fields on the next line.
 */
#include "Text/MainframeListingFormats.h"

#include "Text/ListPatternParts.h"

#include <algorithm>

namespace qarvo {

namespace {

// Unit for the block count in group 4 of a VMS line; the entry still says that its size is not in
// exact bytes.
constexpr std::int64_t vmsBlockSize = 512;
constexpr std::int64_t stratusBlockSize = 4096;

// The organisation column decides the kind: "PO" (group 4 is "O") is a folder, "PS" a file. The
// line's other numbers are matched but not captured, so the size stays -1, and the date has no
// time of day.
std::optional<FileItem> parseMVSListing(const ListMatch& match, ListFormat::Context& context) {
    return FileItem{
        .name = match.text(5),
        .isDirectory = match.first(4) == u'O',
        .size = -1,
        .date = context.state.localDate(match.integer(1), match.integer(2), match.integer(3), 0, 0, 0),
        .hasTime = false,
        .sizeInBytes = false,
    };
}

// Header lines give no entry; they set the section that the rows after them are read under. Lines
// must therefore arrive in listing order with the same state.
std::optional<FileItem> parseStratusListing(const ListMatch& match, ListFormat::Context& context) {
    using Section = StratusSection;
    if (match.has(1)) {
        context.state.section = Section::files;
        return std::nullopt;
    }
    if (match.has(2)) {
        context.state.section = Section::directories;
        return std::nullopt;
    }
    // Rows below "Links:" are neither files nor folders here, so closing the section makes the
    // check below drop them.
    if (match.has(3)) {
        context.state.section = Section::none;
        return std::nullopt;
    }
    // A row seen before a "Files:" or "Dirs:" header has no known kind and gives nothing.
    if (context.state.section == Section::none) return std::nullopt;
    const bool directories = context.state.section == Section::directories;
    // Group 4 counts blocks for files; for a folder that number is ignored and the size is -1. The
    // year may be short: "98" becomes 1998 and "124" becomes 2024.
    return FileItem{
        .name = match.text(12),
        .isDirectory = directories,
        .size = directories ? -1 : match.size(4, stratusBlockSize),
        .date =
            context.state.localDate(ListParser::fullYear(match.integer(6)), match.integer(7),
                                    match.integer(8), match.integer(9), match.integer(10), match.integer(11)),
        .hasTime = true,
        .owner = match.text(5),
        .sizeInBytes = false,
    };
}

// Many VMS servers put a long name alone on its line and the fields on the next: the name's entry
// waits in the listing's state for that line.
std::optional<FileItem> parseVMSListing(const ListMatch& match, ListFormat::Context& context) {
    // The waiting name is read from the context, while a new one is stored in the state, so a name
    // found on this line is kept for the line after it.
    std::optional<FileItem> item = std::move(context.vmsEntryOfPreviousLine);
    // A name on this line replaces the one that waited. For "DOCS.DIR;1" group 2 is "DOCS" and
    // group 3 is ".DIR;1", which gives a folder "DOCS"; "A.TXT;3" has no group 3 and keeps its
    // version in the name.
    if (match.has(1)) {
        const bool folder = match.has(3);
        item = FileItem{.name = folder ? match.text(2) : match.text(1), .isDirectory = folder};
    }
    const bool hasFields = match.has(4);
    if (!hasFields) {
        // Only a name with a version stands alone; any other single word is no VMS entry.
        if (match.has(1) && match.units(1).find(u';') != std::u16string_view::npos)
            context.state.vmsEntryAwaitingFields = std::move(item);
        return std::nullopt;
    }
    // Fields with no name before them, on this line or waiting, belong to no entry.
    if (!item) return std::nullopt;
    const bool hasTime = match.has(8);
    // For "12/15" only the 12 is in group 4; the number after the slash is matched and dropped.
    item->size = match.size(4, vmsBlockSize);
    item->sizeInBytes = false;
    item->date =
        context.state.localDate(match.integer(7), ListParser::monthNumber(match.units(6)), match.integer(5),
                                match.integer(8), match.integer(9), match.integer(10));
    item->hasTime = hasTime;
    return item;
}

std::optional<FileItem> parseIRMXListing(const ListMatch& match, ListFormat::Context& context) {
    std::string digits = match.text(3);
    // integerValue takes no commas, so "12,288" must become "12288" first. A column of commas
    // alone leaves an empty text, which gives -1.
    digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
    return FileItem{
        .name = match.text(1),
        .isDirectory = match.has(2),
        .size = ListParser::integerValue(digits).value_or(-1),
        .date = context.state.localDate(ListParser::fullYear(match.integer(7)),
                                        ListParser::monthNumber(match.units(6)), match.integer(5), 0, 0, 0),
        .hasTime = false,
        .owner = match.text(4),
        .sizeInBytes = false,
    };
}

// This format has no folders. Group 2 is the file code and group 3 the size, given without a block
// unit.
std::optional<FileItem> parseTandemListing(const ListMatch& match, ListFormat::Context& context) {
    return FileItem{
        .name = match.text(1),
        .isDirectory = false,
        .size = match.size(3),
        .date = context.state.localDate(ListParser::fullYear(match.integer(6)),
                                        ListParser::monthNumber(match.units(5)), match.integer(4),
                                        match.integer(7), match.integer(8), match.integer(9)),
        .hasTime = true,
        .owner = match.text(10),
        .fileCode = match.integer(2),
        .sizeInBytes = false,
    };
}

// The day must have two digits from 01 to 31, as in the expression: "07" passes, "7" and "32" do
// not. The length is tested first so that both characters can be read.
bool isIRMXDay(std::string_view word) {
    return word.size() == 2 && ((word[0] == '0' && word[1] >= '1' && word[1] <= '9') ||
                                ((word[0] == '1' || word[0] == '2') && word[1] >= '0' && word[1] <= '9') ||
                                (word[0] == '3' && (word[1] == '0' || word[1] == '1')));
}

bool isUpperCaseMonth(std::string_view word) {
    static constexpr std::string_view months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                  "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    return std::find(std::begin(months), std::end(months), word) != std::end(months);
}

// The expression runs long on lines that end otherwise, so the closing "day MON year" is checked first.
bool admitsIRMXListing(const ListLine& line) {
    // The three closing words are day, month and year, in that order.
    const auto tail = line.lastWords();
    const std::string_view year = tail[2];
    // Looser than the expression, which still has the last word: "0999" passes here but is no year
    // there. A test that admits too much costs time; one that admits too little loses entries.
    const bool yearDigits =
        year.size() >= 2 && year.size() <= 4 &&
        std::all_of(year.begin(), year.end(), [](char c) { return c >= '0' && c <= '9'; });
    return yearDigits && isUpperCaseMonth(tail[1]) && isIRMXDay(tail[0]);
}

// Word 2 is the number before the date and word 3 the date itself, as in "2024/03/07"; the capital
// P comes from "PO" or "PS".
bool admitsMVSListing(const ListLine& line) {
    return line.hasCapitalP && ListLine::isNumber(line.word(2)) && ListLine::contains(line.word(3), u'/');
}

// The colon is present in both kinds of line: after the header word, or in the time of a row. A
// row also has its block count as second word.
bool admitsStratusListing(const ListLine& line) {
    const auto first = line.word(1);
    return line.hasColon && (ListLine::isNumber(line.word(2)) || first.starts_with(u"Files:") ||
                             first.starts_with(u"Dirs:") || first.starts_with(u"Links:"));
}

// Whether the line's second word is only the VT or FF that ends it, which "$" steps over as it
// does a line end.
bool secondWordIsTheFinalLineEnd(const ListLine& line) {
    // Without this, a lone name followed by a space and a form feed would count as two words, fail
    // the dash test and never wait for its fields.
    const auto second = line.word(2);
    return line.word(3).empty() && second.size() == 1 && (second[0] == u'\v' || second[0] == u'\f') &&
           line.coreLength + 1 == line.text.size();
}

// A line of fields has a date with dashes and starts with its block count or a name before it;
// a single word may be a name whose fields follow.
bool admitsVMSListing(const ListLine& line) {
    // Any single word passes; parseVMSListing later drops those without a ";".
    if (line.word(2).empty() || secondWordIsTheFinalLineEnd(line)) return true;
    // The count is word 1 when the name stood on the line before, and word 2 when the name leads
    // this line.
    return line.hasDash &&
           (ListLine::startsWithDigit(line.word(1)) || ListLine::startsWithDigit(line.word(2)));
}

// Word 2 is the file code, or the optional "O" that may stand before it. The dash belongs to the
// date and the colon to the time.
bool admitsTandemListing(const ListLine& line) {
    return line.hasDash && line.hasColon && (line.word(2) == u"O" || ListLine::isNumber(line.word(2)));
}

// Hand-written copies of the expressions below, element for element (see ListScanner).
using S = ListScanner;
using P = ListPatternParts;

// Takes as many characters as it can, then gives them back one by one if the rest of the pattern
// fails.
const auto word = S::run(S::isNotSpace, 1);
// Stops before a line end, so that lineEnd can still match there. Spaces at the end of the line
// stay in the captured text.
const auto restOfLine = S::run(S::isAnyButLineEnd, 1);

ListScanner::Verdict matchMVSListing(const ListLine& line, ListMatch& match) {
    // Built once, on the first call, and shared by later ones. The plain digit runs and words are
    // columns that the entry does not use, so they get no group.
    static const auto pattern =
        S::seq(S::spaces(0), word, S::spaces(1), S::digits(1), S::spaces(1), S::group(1, P::fourDigitYear),
               S::character(u'/'), S::group(2, P::twoDigitMonth), S::character(u'/'),
               S::group(3, P::twoDigitDay), S::spaces(1), S::digits(1), S::spaces(1), S::digits(1),
               S::spaces(1), word, S::spaces(1), S::digits(1), S::spaces(1), S::digits(1), S::spaces(1),
               S::character(u'P'), S::group(4, S::one([](char32_t c) { return c == u'O' || c == u'S'; })),
               S::spaces(1), S::group(5, restOfLine), S::lineEnd());
    return ListScanner(line.unitView(), match).matchAt(0, pattern);
}

ListScanner::Verdict matchStratusListing(const ListLine& line, ListMatch& match) {
    // The owner is tried before it is skipped. In "w 8 98-03-12 10:20:30 a" group 5 first takes
    // "98-03-12", but then "10" is followed by a colon where the year needs a dash, so the owner
    // is given up and group 5 is restored to unset.
    static const auto pattern =
        S::seq(S::spaces(0),
               S::alt(S::group(1, S::seq(S::text(u"Files:"), S::run(S::isAnyButLineEnd, 0))),
                      S::group(2, S::seq(S::text(u"Dirs:"), S::run(S::isAnyButLineEnd, 0))),
                      S::group(3, S::seq(S::text(u"Links:"), S::run(S::isAnyButLineEnd, 0))),
                      S::seq(word, S::spaces(1), S::group(4, S::digits(1)), S::spaces(1),
                             S::optional(S::seq(S::group(5, word), S::spaces(1))), S::group(6, P::year),
                             S::character(u'-'), S::group(7, P::twoDigitMonth), S::character(u'-'),
                             S::group(8, P::twoDigitDay), S::spaces(1), S::group(9, P::twoDigitHour),
                             S::character(u':'), S::group(10, P::twoDigitMinute), S::character(u':'),
                             S::group(11, P::twoDigitMinute), S::spaces(1), S::group(12, restOfLine))),
               S::lineEnd());
    return ListScanner(line.unitView(), match).matchAt(0, pattern);
}

ListScanner::Verdict matchVMSListing(const ListLine& line, ListMatch& match) {
    static const auto name = S::seq(
        S::group(1, S::seq(S::group(2, S::lazyRunBefore(
                                           S::isNotSpace,
                                           [](char16_t c) {
                                               // These are the units the next element can start on:
                                               // the dot of ".DIR;", a space or a line end. A start
                                               // missing from this list would lose matches, so it
                                               // must follow any change to what comes after the
                                               // name.
                                               return c == u'.' || c == u' ' || S::isLineTerminator(c);
                                           },
                                           1, S::unbounded, true)),
                           S::optional(S::group(3, S::seq(S::text(u".DIR;"), S::run(S::isNotSpace, 0)))))),
        S::alt(S::spaces(1), S::lineEnd()));
    // Seconds may be missing, and a fraction is read but not kept: "10:30:15.42" gives 10, 30 and
    // 15.
    static const auto time =
        S::seq(S::spaces(1), S::group(8, P::twoDigitHour), S::character(u':'), S::group(9, P::twoDigitMinute),
               S::optional(S::seq(S::character(u':'), S::group(10, P::twoDigitMinute),
                                  S::optional(S::seq(S::character(u'.'), S::digits(1))))));
    // Text after the date and time must be set off by a space and is ignored.
    static const auto fields =
        S::seq(S::group(4, S::digits(1)), S::optional(S::seq(S::character(u'/'), S::digits(1))), S::spaces(1),
               S::group(5, P::day), S::character(u'-'), S::group(6, P::upperMonthName), S::character(u'-'),
               S::group(7, P::fourDigitYear), S::optional(time),
               S::optional(S::seq(S::spaces(1), S::run(S::isAnyButLineEnd, 0))));
    // The name is tried first, even on a line of fields. In "12 4-MAR-2024" it takes "12", but "4"
    // is then followed by a dash instead of a space, so the name is undone and 12 becomes the
    // block count.
    static const auto pattern = S::seq(S::spaces(0), S::optional(name), S::optional(fields), S::lineEnd());
    return ListScanner(line.unitView(), match).matchAt(0, pattern);
}

ListScanner::Verdict matchTandemListing(const ListLine& line, ListMatch& match) {
    // The owner in group 10 may hold spaces, since it grows until one last word remains. In "40,
    // 12 CCCC" it stops first at "40,", fails because "12" does not end the line, and then settles
    // on "40, 12".
    static const auto pattern = S::seq(
        S::spaces(0), S::group(1, word), S::spaces(1), S::optional(S::seq(S::character(u'O'), S::spaces(1))),
        S::group(2, S::digits(1)), S::spaces(1), S::group(3, S::digits(1)), S::spaces(1), S::group(4, P::day),
        S::character(u'-'), S::group(5, P::monthName), S::character(u'-'), S::group(6, P::year), S::spaces(1),
        S::group(7, P::twoDigitHour), S::character(u':'), S::group(8, P::twoDigitMinute), S::character(u':'),
        S::group(9, P::twoDigitMinute), S::spaces(1),
        S::group(10, S::lazyRunBefore(
                         S::isAnyButLineEnd, [](char16_t c) { return c == u' '; }, 1)),
        S::spaces(1), word, S::lineEnd());
    return ListScanner(line.unitView(), match).matchAt(0, pattern);
}

} // namespace

// The expression and matchMVSListing must be changed together: a search that passes the step limit
// is undecided, and the expression then decides the line.
const ListFormat MainframeListingFormats::mvsListing{
    .number = 15,
    .pattern =
        R"re(^ *[^ ]+ +[0-9]+ +(1[6-9][0-9]{2}|[2-9][0-9]{3})/(0[1-9]|1[0-2])/(0[1-9]|[12][0-9]|3[01]) +[0-9]+ +[0-9]+ +[^ ]+ +[0-9]+ +[0-9]+ +P(O|S) +(.+)$)re",
    .admits = admitsMVSListing,
    .build = parseMVSListing,
    .fastMatch = matchMVSListing,
};

const ListFormat MainframeListingFormats::stratusListing{
    .number = 17,
    .pattern =
        R"re(^ *(?:(Files:.*)|(Dirs:.*)|(Links:.*)|[^ ]+ +([0-9]+) +(?:([^ ]+) +)?((?:|1[6-9]?|[2-9][0-9])[0-9]{2})-(0[1-9]|1[0-2])-(0[1-9]|[12][0-9]|3[01]) +([01][0-9]|2[0-3]):([0-5][0-9]):([0-5][0-9]) +(.+))$)re",
    .admits = admitsStratusListing,
    .build = parseStratusListing,
    .fastMatch = matchStratusListing,
};

// Name and fields are both optional, so even a blank line matches, with no groups set;
// parseVMSListing turns that into no entry.
const ListFormat MainframeListingFormats::vmsListing{
    .number = 18,
    .pattern =
        R"re(^ *(?:(([^ ]+?)(\.DIR;[^ ]*)?)(?: +|$))?(?:([0-9]+)(?:/[0-9]+)? +(0?[1-9]|[12][0-9]|3[01])-(JAN|FEB|MAR|APR|MAY|JUN|JUL|AUG|SEP|OCT|NOV|DEC)-(1[6-9][0-9]{2}|[2-9][0-9]{3})(?: +([01][0-9]|2[0-3]):([0-5][0-9])(?::([0-5][0-9])(?:\.[0-9]+)?)?)?(?: +.*)?)?$)re",
    .admits = admitsVMSListing,
    .build = parseVMSListing,
    .fastMatch = matchVMSListing,
};

// There is no hand-written copy here, so the expression does the matching itself. Its two lazy
// ".+?" parts can be retried at many positions, which is why admitsIRMXListing looks at the end of
// the line first.
const ListFormat MainframeListingFormats::irmxListing{
    .number = 19,
    .pattern =
        R"re(^ *([^ ]+)( +DR)?.+? +[0-9]+ +([0-9,]+) +[0-9,]+ +[0-9]+ +(.+?) +(0[1-9]|[12][0-9]|3[01]) +(JAN|FEB|MAR|APR|MAY|JUN|JUL|AUG|SEP|OCT|NOV|DEC) +((?:|1[6-9]?|[2-9][0-9])[0-9]{2})$)re",
    .admits = admitsIRMXListing,
    .build = parseIRMXListing,
};

// Months are in mixed case here and in capitals in the VMS format, so "4-Mar-2024" and
// "4-MAR-2024" are told apart by case.
const ListFormat MainframeListingFormats::tandemListing{
    .number = 20,
    .pattern =
        R"re(^ *([^ ]+) +(?:O +)?([0-9]+) +([0-9]+) +(0?[1-9]|[12][0-9]|3[01])-(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)-((?:|1[6-9]?|[2-9][0-9])[0-9]{2}) +([01][0-9]|2[0-3]):([0-5][0-9]):([0-5][0-9]) +(.+?) +[^ ]+$)re",
    .admits = admitsTandemListing,
    .build = parseTandemListing,
    .fastMatch = matchTandemListing,
};

} // namespace qarvo
