#include "Text/MainframeListingFormats.h"

#include "Text/ListPatternParts.h"

#include <algorithm>

namespace qarvo {

namespace {

constexpr std::int64_t vmsBlockSize = 512;
constexpr std::int64_t stratusBlockSize = 4096;

// A block count in bytes; -1 when a hostile or broken count would not fit.
std::int64_t blocksInBytes(std::int64_t blocks, std::int64_t blockSize) {
    std::int64_t bytes = 0;
    return __builtin_mul_overflow(blocks, blockSize, &bytes) ? -1 : bytes;
}

std::optional<FileItem> parseMVSListing(const ListMatch& match, ListFormat::Context&) {
    return FileItem{
        .name = match.text(5),
        .isDirectory = match.first(4) == u'O',
        .size = -1,
        .date = ListParser::makeLocalDate(match.integer(1), match.integer(2), match.integer(3), 0, 0, 0),
        .hasTime = false,
    };
}

std::optional<FileItem> parseStratusListing(const ListMatch& match, ListFormat::Context& context) {
    using Section = ListParser::StratusSection;
    if (match.has(1)) {
        context.section = Section::files;
        return std::nullopt;
    }
    if (match.has(2)) {
        context.section = Section::directories;
        return std::nullopt;
    }
    if (match.has(3)) {
        context.section = Section::none;
        return std::nullopt;
    }
    if (context.section == Section::none) return std::nullopt;
    const bool directories = context.section == Section::directories;
    return FileItem{
        .name = match.text(12),
        .isDirectory = directories,
        .size = directories ? -1 : blocksInBytes(match.integer(4), stratusBlockSize),
        .date = ListParser::makeLocalDate(ListParser::fullYear(match.integer(6)), match.integer(7),
                                          match.integer(8), match.integer(9), match.integer(10),
                                          match.integer(11)),
        .hasTime = true,
        .owner = match.text(5),
    };
}

std::optional<FileItem> parseVMSListing(const ListMatch& match, ListFormat::Context&) {
    const bool folder = match.has(3);
    return FileItem{
        .name = folder ? match.text(2) : match.text(1),
        .isDirectory = folder,
        .size = blocksInBytes(match.integer(4), vmsBlockSize),
        .date = ListParser::makeLocalDate(match.integer(7), ListParser::monthNumber(match.units(6)),
                                          match.integer(5), match.integer(8), match.integer(9),
                                          match.integer(10)),
        .hasTime = true,
    };
}

std::optional<FileItem> parseIRMXListing(const ListMatch& match, ListFormat::Context&) {
    std::string digits = match.text(3);
    digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
    return FileItem{
        .name = match.text(1),
        .isDirectory = match.has(2),
        .size = ListParser::integerValue(digits).value_or(-1),
        .date = ListParser::makeLocalDate(ListParser::fullYear(match.integer(7)),
                                          ListParser::monthNumber(match.units(6)), match.integer(5), 0, 0, 0),
        .hasTime = false,
        .owner = match.text(4),
    };
}

std::optional<FileItem> parseTandemListing(const ListMatch& match, ListFormat::Context&) {
    return FileItem{
        .name = match.text(1),
        .isDirectory = false,
        .size = match.integer(3),
        .date = ListParser::makeLocalDate(ListParser::fullYear(match.integer(6)),
                                          ListParser::monthNumber(match.units(5)), match.integer(4),
                                          match.integer(7), match.integer(8), match.integer(9)),
        .hasTime = true,
        .owner = match.text(10),
        .fileCode = match.integer(2),
    };
}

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
    const auto tail = line.lastWords();
    const std::string_view year = tail[2];
    const bool yearDigits =
        year.size() >= 2 && year.size() <= 4 &&
        std::all_of(year.begin(), year.end(), [](char c) { return c >= '0' && c <= '9'; });
    return yearDigits && isUpperCaseMonth(tail[1]) && isIRMXDay(tail[0]);
}

bool admitsMVSListing(const ListLine& line) {
    return line.hasCapitalP && ListLine::isNumber(line.word(2)) && ListLine::contains(line.word(3), u'/');
}

bool admitsStratusListing(const ListLine& line) {
    const auto first = line.word(1);
    return line.hasColon && (ListLine::isNumber(line.word(2)) || first.starts_with(u"Files:") ||
                             first.starts_with(u"Dirs:") || first.starts_with(u"Links:"));
}

bool admitsVMSListing(const ListLine& line) {
    const auto blocks = line.word(2);
    const size_t slash = blocks.find(u'/');
    return line.hasDash && line.hasColon && slash != std::u16string_view::npos &&
           ListLine::isNumber(blocks.substr(0, slash)) && ListLine::isNumber(blocks.substr(slash + 1));
}

bool admitsTandemListing(const ListLine& line) {
    return line.hasDash && line.hasColon && (line.word(2) == u"O" || ListLine::isNumber(line.word(2)));
}

// Hand-written copies of the expressions below, element for element (see ListScanner).
using S = ListScanner;
using P = ListPatternParts;

const auto word = S::run(S::isNotSpace, 1);
const auto restOfLine = S::run(S::isAnyButLineEnd, 1);

ListScanner::Verdict matchMVSListing(const ListLine& line, ListMatch& match) {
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
    static const auto pattern = S::seq(
        S::spaces(0),
        S::group(1,
                 S::seq(S::group(2, S::lazyRunBefore(
                                        S::isNotSpace, [](char16_t c) { return c == u'.' || c == u' '; }, 1)),
                        S::optional(S::group(3, S::seq(S::text(u".DIR;"), S::run(S::isNotSpace, 0)))))),
        S::spaces(1), S::group(4, S::digits(1)), S::character(u'/'), S::digits(1), S::spaces(1),
        S::group(5, P::day), S::character(u'-'), S::group(6, P::upperMonthName), S::character(u'-'),
        S::group(7, P::fourDigitYear), S::spaces(1), S::group(8, P::twoDigitHour), S::character(u':'),
        S::group(9, P::twoDigitMinute), S::character(u':'), S::group(10, P::twoDigitMinute), S::spaces(1),
        restOfLine, S::lineEnd());
    return ListScanner(line.unitView(), match).matchAt(0, pattern);
}

ListScanner::Verdict matchTandemListing(const ListLine& line, ListMatch& match) {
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

const ListFormat MainframeListingFormats::vmsListing{
    .number = 18,
    .pattern =
        R"re(^ *(([^ ]+?)(\.DIR;[^ ]*)?) +([0-9]+)/[0-9]+ +(0?[1-9]|[12][0-9]|3[01])-(JAN|FEB|MAR|APR|MAY|JUN|JUL|AUG|SEP|OCT|NOV|DEC)-(1[6-9][0-9]{2}|[2-9][0-9]{3}) +([01][0-9]|2[0-3]):([0-5][0-9]):([0-5][0-9]) +.+$)re",
    .admits = admitsVMSListing,
    .build = parseVMSListing,
    .fastMatch = matchVMSListing,
};

const ListFormat MainframeListingFormats::irmxListing{
    .number = 19,
    .pattern =
        R"re(^ *([^ ]+)( +DR)?.+? +[0-9]+ +([0-9,]+) +[0-9,]+ +[0-9]+ +(.+?) +(0[1-9]|[12][0-9]|3[01]) +(JAN|FEB|MAR|APR|MAY|JUN|JUL|AUG|SEP|OCT|NOV|DEC) +((?:|1[6-9]?|[2-9][0-9])[0-9]{2})$)re",
    .admits = admitsIRMXListing,
    .build = parseIRMXListing,
};

const ListFormat MainframeListingFormats::tandemListing{
    .number = 20,
    .pattern =
        R"re(^ *([^ ]+) +(?:O +)?([0-9]+) +([0-9]+) +(0?[1-9]|[12][0-9]|3[01])-(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)-((?:|1[6-9]?|[2-9][0-9])[0-9]{2}) +([01][0-9]|2[0-3]):([0-5][0-9]):([0-5][0-9]) +(.+?) +[^ ]+$)re",
    .admits = admitsTandemListing,
    .build = parseTandemListing,
    .fastMatch = matchTandemListing,
};

} // namespace qarvo
