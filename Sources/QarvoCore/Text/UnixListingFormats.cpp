/*
 * Describes the Unix-style and MLSD directory listings as table entries, each joining an
 * expression, a cheap test of the line's words and a function that builds the file entry. Some
 * entries also carry a hand-written matcher that fills the same numbered groups as the expression.
 * The builders read those groups by number, so expression, matcher and builder must change
 * together. A builder can still refuse a matched line by returning no entry.
 */
#include "Text/UnixListingFormats.h"

#include "Text/ListPatternParts.h"

#include <array>
#include <string_view>
#include <unicode/utf16.h>

namespace qarvo {

namespace {

using Clock = ListParser::Clock;

constexpr std::u16string_view linkArrow = u" -> ";

// The name before the first " -> " (the link target is dropped).
std::string nameBeforeLinkArrow(const ListMatch& match, int g) {
    const auto units = match.units(g);
    const auto arrow = units.find(linkArrow);
    // Without an arrow the search gives npos, and the substring is then the whole group. "a -> b
    // -> c" gives "a".
    return ListMatch::utf8(units.substr(0, arrow));
}

bool containsLinkArrow(const ListMatch& match, int g) {
    return match.units(g).find(linkArrow) != std::u16string_view::npos;
}

char16_t lowered(char16_t c) {
    // Only ASCII capitals change, so the result does not depend on the locale and other characters
    // compare as they are.
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
}

// Whether `text` is `lowerCase` in any ASCII case.
bool equalsInAnyCase(std::u16string_view text, std::string_view lowerCase) {
    // Only `text` is lowered, so the second argument must already be lower case. It must be ASCII
    // as well, because its bytes are compared one to one with UTF-16 units.
    if (text.size() != lowerCase.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (lowered(text[i]) != static_cast<unsigned char>(lowerCase[i])) return false;
    }
    return true;
}

bool startsWithInAnyCase(std::u16string_view text, std::string_view lowerCase) {
    // The length test comes first so that the prefix handed on has exactly the length being
    // compared.
    return text.size() >= lowerCase.size() && equalsInAnyCase(text.substr(0, lowerCase.size()), lowerCase);
}

// "modify" facts: YYYYMMDDHHMMSS in UTC, fractions ignored; out-of-range parts roll over.
std::optional<std::chrono::sys_seconds> mlsdModifyDate(std::u16string_view value) {
    // Only the first fourteen characters count (a surrogate pair is one character).
    std::array<UChar32, 14> scalars{};
    // `count` runs over characters while `i` runs over UTF-16 units, as U16_NEXT moves `i` by one
    // or two.
    size_t count = 0;
    for (int32_t i = 0; i < static_cast<int32_t>(value.size()) && count < scalars.size(); ++count)
        U16_NEXT(value.data(), i, static_cast<int32_t>(value.size()), scalars[count]);
    // A value shorter than fourteen characters, such as "20240131", gives no date at all rather
    // than a date without a time.
    if (count < scalars.size()) return std::nullopt;
    // A part that is not ASCII or not a number falls back to its own default: 1 for year, month
    // and day, 0 for the clock. One bad part therefore does not discard the others. The buffer
    // holds four digits, the longest part asked for.
    const auto part = [&](size_t from, size_t length, std::int64_t unset) {
        std::array<char, 4> digits{};
        for (size_t i = 0; i < length; ++i) {
            if (scalars[from + i] > 0x7f) return unset;
            digits[i] = static_cast<char>(scalars[from + i]);
        }
        return ListParser::integerValue(std::string_view(digits.data(), length), 10).value_or(unset);
    };
    const std::int64_t year = part(0, 4, 1), month = part(4, 2, 1), day = part(6, 2, 1);
    const std::int64_t hour = part(8, 2, 0), minute = part(10, 2, 0), second = part(12, 2, 0);
    // Counting months from year 0 lets a month outside 1 to 12 carry into the year. Year 2024 with
    // month 13 gives 24300, which is year 2025 and month 1.
    const std::int64_t monthsFromYearZero = year * 12 + (month - 1);
    // Division in C++ rounds toward zero, so negative counts are shifted to round down. Year 0
    // with month 0 gives -1, which becomes year -1 and month 12.
    const std::int64_t normalizedYear =
        monthsFromYearZero >= 0 ? monthsFromYearZero / 12 : (monthsFromYearZero - 11) / 12;
    const std::int64_t normalizedMonth = monthsFromYearZero - normalizedYear * 12 + 1;
    // The day is added to the first of the month, so it rolls over by itself: 30 February 2024 is
    // 29 days after 1 February, which is 1 March.
    const std::int64_t days = ListParser::daysFromCivil(normalizedYear, normalizedMonth, 1) + (day - 1);
    const std::int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second;
    return std::chrono::sys_seconds(std::chrono::seconds(seconds));
}

std::optional<FileItem> parseMLSDFacts(const ListMatch& match, ListFormat::Context&) {
    // A size of -1 marks an unknown size until a size fact supplies one.
    FileItem item{.name = match.text(2), .size = -1, .hasTime = true};
    bool typeSeen = false;
    std::u16string_view rest = match.units(1);
    // Each turn takes the piece before the next semicolon; the last piece has none and empties
    // `rest`, which ends the loop.
    while (!rest.empty()) {
        const size_t semicolon = rest.find(u';');
        const std::u16string_view piece = rest.substr(0, semicolon);
        rest = semicolon == std::u16string_view::npos ? std::u16string_view() : rest.substr(semicolon + 1);
        const size_t equals = piece.find(u'=');
        // A piece without "=", with an empty key or with an empty value is skipped, so "size="
        // leaves the size unknown. Splitting at the first "=" keeps later ones in the value, as in
        // "type=OS.unix=symlink".
        if (equals == std::u16string_view::npos || equals == 0 || equals + 1 == piece.size()) continue;
        const std::u16string_view key = piece.substr(0, equals);
        const std::u16string_view value = piece.substr(equals + 1);
        if (equalsInAnyCase(key, "type")) {
            // These types name the listed directory itself and its parent, which are not entries
            // of the listing, so the whole line is dropped.
            if (equalsInAnyCase(value, "cdir") || equalsInAnyCase(value, "pdir")) return std::nullopt;
            if (equalsInAnyCase(value, "dir") || equalsInAnyCase(value, "file")) {
                item.isDirectory = equalsInAnyCase(value, "dir");
                item.isLink = false;
                typeSeen = true;
            } else if (equalsInAnyCase(value, "os.unix=symlink") ||
                       startsWithInAnyCase(value, "os.unix=slink:")) {
                // A link is also marked as a directory, as in the Unix formats below, because the
                // facts read here do not tell what it points to.
                item.isDirectory = item.isLink = true;
                typeSeen = true;
            }
        } else if (equalsInAnyCase(key, "modify")) {
            // An unreadable date leaves the field as it was, so the entry survives without it.
            if (const auto date = mlsdModifyDate(value)) item.date = date;
        } else if (equalsInAnyCase(key, "size") || equalsInAnyCase(key, "sizd")) {
            item.size = ListParser::integerValue(value, 10).value_or(-1);
        } else if (equalsInAnyCase(key, "unix.mode")) {
            // The mode is written in octal: "755" is read as 493.
            item.permissions = ListParser::integerValue(value, 8);
        } else if (equalsInAnyCase(key, "unix.owner") || equalsInAnyCase(key, "unix.ownername")) {
            item.owner = ListMatch::utf8(value);
        }
    }
    // This waits until the loop is over because facts come in no fixed order, and a size may stand
    // before the type. A type value not known above leaves `typeSeen` false, and the entry counts
    // as a file.
    if (typeSeen && item.isDirectory) item.size = -1;
    if (!typeSeen) item.isDirectory = false;
    return item;
}

// The year of a month-day-time date without a year: this year, unless that moment is still ahead
// of `now` (a listing never shows the future), then last year.
std::int64_t inferredYear(ListFormat::Context& context, std::int64_t month, std::int64_t day,
                          std::int64_t hour, std::int64_t minute) {
    const std::tm& local = context.state.localFields(context.now);
    const std::int64_t year = local.tm_year + 1900;
    // std::tm counts months from 0 and years from 1900, while the listing's month starts at 1,
    // hence the additions.
    const auto nowKey =
        ListParser::timeOfYearKey(local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min);
    // With `now` at 10 March 2024 12:00, an entry of "Mar 10 12:01" belongs to 2023. One of
    // exactly 12:00 stays in 2024, because the comparison is strict.
    return nowKey < ListParser::timeOfYearKey(month, day, hour, minute) ? year - 1 : year;
}

// Groups of the Unix long listing's expression: a month-first date (with a year after a comma
// before its time, a time, or a year alone) or a year-first date, each after its own size.
struct UnixGroup {
    // These numbers follow the order of the capturing parentheses in the Unix expression. A new
    // capturing group there shifts the ones after it, and the matcher and builder both use these
    // names.
    static constexpr int typeLetter = 1;
    static constexpr int permissionLetters = 2;
    static constexpr int ownerName = 3;
    static constexpr int monthFirstSize = 4;
    static constexpr int month = 5;
    static constexpr int day = 6;
    static constexpr int yearBeforeTime = 7;
    static constexpr int hour = 8;
    static constexpr int minute = 9;
    static constexpr int second = 10;
    static constexpr int yearAlone = 11;
    // A match fills either the month-first groups or the ones from here to the day, not both, so
    // the size has a number in each reading.
    static constexpr int yearFirstSize = 12;
    static constexpr int yearFirstYear = 13;
    static constexpr int yearFirstMonth = 14;
    static constexpr int yearFirstDay = 15;
    static constexpr int fileName = 16;
};

std::optional<FileItem> parseUnixListing(const ListMatch& match, ListFormat::Context& context) {
    // This format is matched without regard to case, so "D" and "L" arrive here too and must
    // compare equal to the small letters.
    const char16_t type = lowered(match.first(UnixGroup::typeLetter));
    FileItem item;
    std::int64_t year, month, day, hour = 0, minute = 0, second = 0;
    // The month group belongs to the month-first reading alone, so its absence tells that the
    // year-first groups hold the date. That reading has no time, and the clock stays at midnight
    // with `hasTime` false.
    if (!match.has(UnixGroup::month)) {
        year = match.integer(UnixGroup::yearFirstYear);
        month = ListParser::monthNumber(match.units(UnixGroup::yearFirstMonth));
        day = match.integer(UnixGroup::yearFirstDay);
        item.size = match.size(UnixGroup::yearFirstSize);
    } else {
        month = ListParser::monthNumber(match.units(UnixGroup::month));
        day = match.integer(UnixGroup::day);
        item.size = match.size(UnixGroup::monthFirstSize);
        if (match.has(UnixGroup::hour)) {
            hour = match.integer(UnixGroup::hour);
            minute = match.integer(UnixGroup::minute);
            second = match.integer(UnixGroup::second);
            // ls writes the midnight that ends a day as 24:00; any other hour 24 is no time at all.
            if (hour == 24 && (minute != 0 || second != 0)) return std::nullopt;
            item.hasTime = true;
            // "Jan 15, 2024 10:30" brings its own year; "Jan 15 10:30" has none, and one must be
            // inferred from the current time.
            year = match.has(UnixGroup::yearBeforeTime) ? match.integer(UnixGroup::yearBeforeTime)
                                                        : inferredYear(context, month, day, hour, minute);
        } else {
            year = match.integer(UnixGroup::yearAlone);
        }
    }
    item.date = context.state.localDate(year, month, day, hour, minute, second);
    item.name = nameBeforeLinkArrow(match, UnixGroup::fileName);
    // The directory flag comes from the type letter alone. An arrow in the name marks a link even
    // under another letter, but does not make the entry a directory.
    item.isDirectory = type == u'd' || type == u'l';
    item.isLink = type == u'l' || containsLinkArrow(match, UnixGroup::fileName);
    item.permissions = ListParser::permissionBits(match.units(UnixGroup::permissionLetters));
    item.owner = match.text(UnixGroup::ownerName);
    return item;
}

std::optional<FileItem> parseISODateListing(const ListMatch& match, ListFormat::Context& context) {
    const char16_t type = lowered(match.first(1));
    // The listing gives hours and minutes only, so the date below is built with second 0 and still
    // counts as having a time.
    return FileItem{
        .name = nameBeforeLinkArrow(match, 10),
        .isDirectory = type == u'd' || type == u'l',
        .isLink = type == u'l',
        .size = match.size(4),
        .date = context.state.localDate(ListParser::fullYear(match.integer(5)), match.integer(6),
                                        match.integer(7), match.integer(8), match.integer(9), 0),
        .hasTime = true,
        .permissions = ListParser::permissionBits(match.units(2)),
        .owner = match.text(3),
    };
}

std::optional<FileItem> parseFixedColumnListing(const ListMatch& match, ListFormat::Context& context) {
    // This expression accepts small type letters only, so the letter is compared without lowering.
    // The date has no clock part and is stored as midnight with `hasTime` false.
    const char16_t type = match.first(1);
    const bool directoryOrLink = type == u'd' || type == u'l';
    // Files are trusted only when the name field is followed by the "B" this server puts there.
    if (!directoryOrLink && match.first(9) != u'B') return std::nullopt;
    return FileItem{
        .name = match.text(8),
        .isDirectory = directoryOrLink,
        .isLink = type == u'l',
        .size = match.size(4),
        .date = context.state.localDate(match.integer(7), ListParser::monthNumber(match.units(5)),
                                        match.integer(6), 0, 0, 0),
        .hasTime = false,
        .permissions = ListParser::permissionBits(match.units(2)),
        .owner = match.text(3),
    };
}

std::optional<FileItem> parseAgilentListing(const ListMatch& match, ListFormat::Context&) {
    // This layout has no date column, so the entry's date is left unset.
    const char16_t type = match.first(1);
    return FileItem{
        .name = nameBeforeLinkArrow(match, 5),
        .isDirectory = type == u'd' || type == u'l',
        .isLink = type == u'l',
        .size = match.size(4),
        .hasTime = false,
        .permissions = ListParser::permissionBits(match.units(2)),
        .owner = match.text(3),
    };
}

std::optional<FileItem> parseDottedDateTimeListing(const ListMatch& match, ListFormat::Context& context) {
    // The expression takes any character as the type, so letters other than "d" and "l" become
    // plain files. The year may be short, and fullYear turns it into the year used for the date.
    const char16_t type = match.first(1);
    return FileItem{
        .name = match.text(11),
        .isDirectory = type == u'd' || type == u'l',
        .size = match.size(10),
        .date =
            context.state.localDate(ListParser::fullYear(match.integer(3)), match.integer(4),
                                    match.integer(5), match.integer(6), match.integer(7), match.integer(8)),
        .hasTime = true,
        .permissions = ListParser::permissionBits(match.units(2)),
        .owner = match.text(9),
    };
}

std::optional<FileItem> parseSlashDateTimeListing(const ListMatch& match, ListFormat::Context& context) {
    // The size column is optional in this layout, and the word before it is not captured, which is
    // why no owner is filled in.
    const char16_t type = match.first(1);
    return FileItem{
        .name = match.text(10),
        .isDirectory = type == u'd' || type == u'l',
        .size = match.size(3),
        .date =
            context.state.localDate(ListParser::fullYear(match.integer(4)), match.integer(5),
                                    match.integer(6), match.integer(7), match.integer(8), match.integer(9)),
        .hasTime = true,
        .permissions = ListParser::permissionBits(match.units(2)),
    };
}

// The first word is a type letter in either case, nine permission letters, an optional "." or "+"
// and an optional attached link count.
bool admitsUnixListing(const ListLine& line) {
    // Capitals are accepted here because the Unix expression ignores case; firstIsTypeLetter
    // decides for the rest.
    switch (line.first) {
    case 'D':
    case 'F':
    case 'L':
        break;
    default:
        if (!line.firstIsTypeLetter()) return false;
    }
    const std::u16string_view word = line.word(1);
    // Ten characters are the type letter and nine permissions. The loop below has no bounds check
    // of its own and depends on this test.
    if (ListLine::characterCount(word) < 10) return false;
    size_t index = 0;
    for (size_t letters = 0; letters < 10; ++index) {
        // The second half of a surrogate pair does not count, so the loop stops after ten
        // characters, not ten UTF-16 units.
        if (word[index] < 0xDC00 || word[index] > 0xDFFF) ++letters;
    }
    // If the tenth character is a surrogate pair, the loop has stopped between its halves, and
    // this moves past the second one.
    if (index < word.size() && word[index] >= 0xDC00 && word[index] <= 0xDFFF) ++index;
    std::u16string_view rest = word.substr(index);
    if (!rest.empty() && (rest.front() == u'.' || rest.front() == u'+')) rest.remove_prefix(1);
    // "-rw-r--r--.1" leaves "1" and is admitted, and "drwxr-xr-x" leaves nothing. Other trailing
    // text, as in "-rw-r--r--x", is refused.
    return rest.empty() || ListLine::isNumber(rest);
}

bool admitsMLSDFacts(const ListLine& line) {
    // The expression needs at least one key and value joined by "=", so a line without that sign
    // cannot match.
    return line.hasEquals;
}

bool admitsISODateListing(const ListLine& line) {
    // The count is exactly ten because this expression allows no "+" or "." after the permissions.
    // The dash and the colon are those of the date and the time.
    return line.firstIsTypeLetter() && ListLine::characterCount(line.word(1)) == 10 &&
           ListLine::isNumber(line.word(2)) && line.hasDash && line.hasColon;
}

bool admitsFixedColumnListing(const ListLine& line) {
    // Here the type letter stands apart from the permissions, so the first word has one unit and
    // the second has nine characters.
    return line.firstIsTypeLetter() && line.word(1).size() == 1 &&
           ListLine::characterCount(line.word(2)) == 9;
}

bool admitsAgilentListing(const ListLine& line) {
    // The link count is followed directly by a numeric owner; an owner written as a name fails
    // this test.
    return line.firstIsTypeLetter() && ListLine::characterCount(line.word(1)) == 10 &&
           ListLine::isNumber(line.word(2)) && ListLine::isNumber(line.word(3));
}

bool admitsDottedDateTimeListing(const ListLine& line) {
    // The date follows the permissions directly, so the second word must begin with a digit. The
    // first letter is not tested, since the expression takes any character there.
    return line.hasDot && line.hasColon && ListLine::characterCount(line.word(1)) == 10 &&
           ListLine::startsWithDigit(line.word(2));
}

bool admitsSlashDateTimeListing(const ListLine& line) {
    return line.hasSlash && line.hasColon && ListLine::characterCount(line.word(1)) == 10;
}

// Hand-written copies of the expressions below, element for element (see ListScanner).
using S = ListScanner;
using P = ListPatternParts;

// [-+dfl] in any case.
constexpr auto isTypeLetterInAnyCase = [](char32_t c) {
    switch (c) {
    case u'-':
    case u'+':
    case u'd':
    case u'D':
    case u'f':
    case u'F':
    case u'l':
    case u'L':
        return true;
    default:
        return false;
    }
};

constexpr auto isTypeLetter = [](char32_t c) {
    return c == u'-' || c == u'+' || c == u'd' || c == u'f' || c == u'l';
};

ListScanner::Verdict matchMLSDFacts(const ListLine& line, ListMatch& match) {
    // The patterns are static, so they are built on the first call and reused for later lines;
    // what belongs to one line lives in the ListMatch.
    static const auto key = S::run([](char32_t c) { return c != u' ' && c != u';' && c != u'='; }, 1);
    static const auto fact = S::seq(S::alt(S::lineStart(), S::character(u';')), key, S::character(u'='),
                                    S::run([](char32_t c) { return c != u' ' && c != u';'; }, 0));
    // The facts end at a space with an optional semicolon before it, or at a semicolon alone. The
    // second way needs a name without spaces that does not itself look like another fact:
    // "type=file;a.txt" yields the name "a.txt", while "type=file;size=5" has no name and fails.
    static const auto pattern =
        S::seq(S::lineStart(), S::group(1, S::repeated(fact, 1)),
               S::alt(S::seq(S::optional(S::character(u';')), S::character(u' ')),
                      S::seq(S::character(u';'), S::notFollowedBy(S::seq(key, S::character(u'='))),
                             S::followedBy(S::seq(S::run(S::isNotSpace, 1), S::lineEnd())))),
               S::group(2, S::run(S::isAnyButLineEnd, 1)), S::lineEnd());
    return ListScanner(line.unitView(), match).matchAt(0, pattern);
}

// [^ 0-9]*
const auto suffix = S::run(S::isNotSpaceOrDigit, 0);
// [^ 0-9a-zA-Z]: what may follow a number of a date (年, 日, 時, 分, ",", ":"), never a Latin
// letter, so that "1x" is no day, "12:3x" no time and "20x4" no year: such words are no date.
constexpr auto isDateMark = [](char32_t c) {
    return c != u' ' && !(c >= u'0' && c <= u'9') && !(c >= u'a' && c <= u'z') && !(c >= u'A' && c <= u'Z');
};
// [^ 0-9a-zA-Z]*
const auto numberSuffix = S::run(isDateMark, 0);
const auto anyCaseMonth = S::alt(P::monthNameAnyCase, P::monthNumber);

// (?:|.*? )[^ :]*?([0-9]+) +: a size, a number that may close a word without a colon.
auto sizeWord(int g) {
    // The skipped text lets a group name stand between owner and size, even one with spaces: in
    // "domain users 4096 Jan 15" both words are passed over. The digits may close a longer word,
    // but not one with a colon before them, so the "30" of "12:30" is no size.
    return S::seq(S::alt(S::empty(), S::seq(S::lazyRunBefore(
                                                S::isAnyButLineEnd, [](char16_t c) { return c == u' '; }, 0),
                                            S::character(u' '))),
                  S::lazyRunBefore([](char32_t c) { return c != u' ' && c != u':'; },
                                   [](char16_t c) { return c >= u'0' && c <= u'9'; }, 0),
                  S::group(g, S::digits(1)), S::spaces(1));
}

// Whether a year-first date can follow a size from p on: a digit, spaces, four digits, anything
// but digits and a space. Lines that reach the year-first reading have mostly none, and would
// otherwise be read through once more (rejected lines of the listing benchmark take 20% longer).
const auto mayHoldYearFirstDate = [](ListScanner& s, S::Pos p, auto&& rest) -> bool {
    // The bounds test is part of the helper, so the checks further on may ask about places past
    // the end and get false.
    const auto isDigit = [&](S::Pos i) { return i < s.size() && s.unit(i) >= u'0' && s.unit(i) <= u'9'; };
    for (S::Pos i = p; i + 1 < s.size(); ++i) {
        // Only the last digit of a number before a space can end a size, so other places are
        // passed over at once.
        if (!isDigit(i) || s.unit(i + 1) != u' ') continue;
        S::Pos year = i + 1;
        while (year < s.size() && s.unit(year) == u' ')
            ++year;
        // Exactly four digits are wanted; the fifth test turns away longer numbers such as
        // "20240". Ranges are not checked here, since the pattern itself does that.
        if (!isDigit(year) || !isDigit(year + 1) || !isDigit(year + 2) || !isDigit(year + 3) ||
            isDigit(year + 4))
            continue;
        S::Pos end = year + 4;
        while (end < s.size() && s.unit(end) != u' ' && !isDigit(end))
            ++end;
        // In "4096 2024 Jan 15 a" the scan passes 4096, finds 2024 and the space after it, and
        // succeeds. Matching then goes on from `p`, not from the year, because this step only
        // looks ahead and consumes nothing.
        if (end < s.size() && s.unit(end) == u' ') return rest(p);
    }
    // Returning without calling `rest` makes the year-first reading fail before its size search
    // starts.
    return false;
};

ListScanner::Verdict matchUnixListing(const ListLine& line, ListMatch& match) {
    // [01]?[0-9]|2[0-4]
    static const auto hourUpTo24 = S::alt(S::seq(S::optional(S::digitIn(u'0', u'1')), S::digitIn(u'0', u'9')),
                                          S::seq(S::character(u'2'), S::digitIn(u'0', u'4')));
    // At least one mark must separate hour and minute, so "10:30" and "10時30分" are times but
    // "1030" is not. Seconds are optional and use the minute's pattern, as both have the same
    // range.
    static const auto time = S::seq(
        S::group(UnixGroup::hour, hourUpTo24), S::run(isDateMark, 1), S::group(UnixGroup::minute, P::minute),
        S::optional(S::seq(S::run(isDateMark, 1), S::group(UnixGroup::second, P::minute))), numberSuffix);
    // After the day come a comma, a year and a time, or a time, or a year alone, tried in that
    // order. In "Jan 15 2024" the time reading takes "20" as the hour, finds a digit where a mark
    // is needed and gives way to the year.
    static const auto monthFirst =
        S::seq(sizeWord(UnixGroup::monthFirstSize), S::group(UnixGroup::month, anyCaseMonth), suffix,
               S::spaces(0), S::group(UnixGroup::day, P::day),
               S::alt(S::seq(S::alt(S::seq(S::character(u','), S::spaces(1),
                                           S::group(UnixGroup::yearBeforeTime, P::fourDigitYear),
                                           numberSuffix, S::spaces(1)),
                                    S::seq(numberSuffix, S::spaces(1))),
                             time),
                      S::seq(numberSuffix, S::spaces(1), S::group(UnixGroup::yearAlone, P::fourDigitYear),
                             numberSuffix)));
    // The lookaheads after the day refuse a date followed by another year, a time, or a word
    // ending in a colon and two digits. Such a line is month-first, and the number taken for the
    // year was its size, as 2048 is in "2048 Jan 15 10:30 a.txt".
    static const auto yearFirst =
        S::seq(mayHoldYearFirstDate, sizeWord(UnixGroup::yearFirstSize),
               S::group(UnixGroup::yearFirstYear, P::fourDigitYear), numberSuffix, S::spaces(1),
               // A month name and a day before a number or a word with a colon, and a name after
               // them, are a month-first date whose last word is broken ("Jan 15 202 a.txt",
               // "Jan 15 ab:cd a.txt"); the "year" before them was the size. A single word after
               // the day ("2nd.txt") is a name: a month-first line has a name after its date.
               S::notFollowedBy(S::seq(
                   P::monthNameAnyCase, suffix, S::spaces(1), P::day, numberSuffix, S::spaces(1),
                   S::alt(S::digitIn(u'0', u'9'), S::seq(S::run(S::isNotSpace, 0), S::character(u':'))),
                   S::run(S::isNotSpace, 0), S::spaces(1), S::one(S::isNotSpace))),
               S::group(UnixGroup::yearFirstMonth, anyCaseMonth), suffix, S::spaces(1),
               S::group(UnixGroup::yearFirstDay, P::day), numberSuffix,
               S::notFollowedBy(S::seq(S::spaces(1), P::fourDigitYear, suffix, S::character(u' '))),
               S::notFollowedBy(S::seq(S::spaces(1), P::hour, S::run(S::isNotSpaceOrDigit, 1), P::minute,
                                       suffix, S::character(u' '))),
               S::notFollowedBy(S::seq(S::spaces(1), S::run(S::isNotSpace, 0), S::character(u':'),
                                       S::digits(2, 2), S::alt(S::character(u' '), S::lineEnd()))));
    // The link count may be attached, separate or absent. The month-first reading is tried before
    // the year-first one. In "-rw-r--r-- 1 bob staff 4096 Jan 15 10:30 a.txt" the count is 1, the
    // owner is bob, "staff" is skipped by the size search and the name starts at "a.txt".
    static const auto pattern =
        S::seq(S::spaces(0), S::group(UnixGroup::typeLetter, S::one(isTypeLetterInAnyCase)),
               S::group(UnixGroup::permissionLetters, S::run(S::isNotSpace, 9, 9)),
               S::optional(S::one([](char32_t c) { return c == u'.' || c == u'+'; })),
               S::alt(S::digits(1), S::seq(S::spaces(1), S::digits(1)), S::empty()), S::spaces(1),
               S::group(UnixGroup::ownerName, S::run(S::isNotSpace, 1)), S::spaces(1),
               S::alt(monthFirst, yearFirst), S::spaces(1),
               S::group(UnixGroup::fileName, S::seq(S::one(S::isNotSpace), S::run(S::isAnyButLineEnd, 0))),
               S::lineEnd());
    return ListScanner(line.unitView(), match).matchAt(0, pattern);
}

ListScanner::Verdict matchISODateListing(const ListLine& line, ListMatch& match) {
    // Between the owner and the size exactly one word is skipped without a group, so a group name
    // containing a space does not match here. The group numbers are the plain ones that
    // parseISODateListing reads.
    static const auto pattern = S::seq(
        S::spaces(0), S::group(1, S::one(isTypeLetter)), S::group(2, S::run(S::isNotSpace, 9, 9)),
        S::spaces(1), S::digits(1), S::spaces(1), S::group(3, S::run(S::isNotSpace, 1)), S::spaces(1),
        S::run(S::isNotSpace, 1), S::spaces(1), S::group(4, S::digits(1)), S::spaces(1),
        S::group(5, P::fourDigitYear), S::character(u'-'), S::group(6, P::monthNumber), S::character(u'-'),
        S::group(7, P::day), S::spaces(1), S::group(8, P::hour), S::character(u':'), S::group(9, P::minute),
        S::spaces(1), S::group(10, S::run(S::isAnyButLineEnd, 0)), S::lineEnd());
    return ListScanner(line.unitView(), match).matchAt(0, pattern);
}

} // namespace

// Group 1 holds the facts with their separators and group 2 the name. The order of the facts does
// not matter here; the builder sorts them out by key.
const ListFormat UnixListingFormats::mlsdFacts{
    .number = 1,
    .pattern = R"re(^((?:(?:^|;)[^ ;=]+=[^ ;]*)+)(?:;? |;(?![^ ;=]+=)(?=[^ ]+$))(.+)$)re",
    .admits = admitsMLSDFacts,
    .build = parseMLSDFacts,
    .fastMatch = matchMLSDFacts,
};

// Case is ignored for the whole expression, so type letters and month names match in capitals as
// well. The hand-written matcher has to do the same through its any-case parts.
const ListFormat UnixListingFormats::unixListing{
    .number = 2,
    .pattern =
        R"re(^ *([-+dfl])([^ ]{9})[.+]?(?:[0-9]+| +[0-9]+|) +([^ ]+) +(?:(?:|.*? )[^ :]*?([0-9]+) +((?:Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec|0?[1-9]|1[0-2]))[^ 0-9]* *((?:0?[1-9]|[12][0-9]|3[01]))(?:(?:, +((?:1[6-9][0-9]{2}|[2-9][0-9]{3}))[^ 0-9a-zA-Z]* +|[^ 0-9a-zA-Z]* +)((?:[01]?[0-9]|2[0-4]))[^ 0-9a-zA-Z]+((?:[0-5]?[0-9]))(?:[^ 0-9a-zA-Z]+((?:[0-5]?[0-9])))?[^ 0-9a-zA-Z]*|[^ 0-9a-zA-Z]* +((?:1[6-9][0-9]{2}|[2-9][0-9]{3}))[^ 0-9a-zA-Z]*)|(?:|.*? )[^ :]*?([0-9]+) +((?:1[6-9][0-9]{2}|[2-9][0-9]{3}))[^ 0-9a-zA-Z]* +(?!(?:Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)[^ 0-9]* +(?:0?[1-9]|[12][0-9]|3[01])[^ 0-9a-zA-Z]* +(?:[0-9]|[^ ]*:)[^ ]* +[^ ])((?:Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec|0?[1-9]|1[0-2]))[^ 0-9]* +((?:0?[1-9]|[12][0-9]|3[01]))[^ 0-9a-zA-Z]*(?! +(?:1[6-9][0-9]{2}|[2-9][0-9]{3})[^ 0-9]* )(?! +(?:[01]?[0-9]|2[0-3])[^ 0-9]+(?:[0-5]?[0-9])[^ 0-9]* )(?! +[^ ]*:[0-9]{2}(?: |$))) +([^ ].*)$)re",
    .caseInsensitive = true,
    .admits = admitsUnixListing,
    .build = parseUnixListing,
    .fastMatch = matchUnixListing,
};

// This reads lines such as "-rw-r--r-- 1 bob staff 4096 2024-01-15 10:30 a.txt", where the date
// has its full year and none needs to be inferred.
const ListFormat UnixListingFormats::isoDateListing{
    .number = 3,
    .pattern =
        R"re(^ *([-+dfl])([^ ]{9}) +[0-9]+ +([^ ]+) +[^ ]+ +([0-9]+) +(1[6-9][0-9]{2}|[2-9][0-9]{3})-(0?[1-9]|1[0-2])-(0?[1-9]|[12][0-9]|3[01]) +([01]?[0-9]|2[0-3]):([0-5]?[0-9]) +(.*)$)re",
    .admits = admitsISODateListing,
    .build = parseISODateListing,
    .fastMatch = matchISODateListing,
};

// The name is captured in a lookahead, up to the first space or fourteen characters; then fourteen
// columns are consumed and the next character is group 9. "README" with eight spaces and a "B"
// gives the name "README" and the mark "B". The months match in capitals only.
const ListFormat UnixListingFormats::fixedColumnListing{
    .number = 5,
    .pattern =
        R"re(^ *([-+dfl]) +([^ ]{9}) +[0-9]+ +([^ ]+) +([0-9]+) +(JAN|FEB|MAR|APR|MAY|JUN|JUL|AUG|SEP|OCT|NOV|DEC) +([1-9]|[12][0-9]|3[01]) + (1[6-9][0-9]{2}|[2-9][0-9]{3}) +(?=([^ ]{1,14})).{14}(.).*$)re",
    .admits = admitsFixedColumnListing,
    .build = parseFixedColumnListing,
};

// A name that begins where a Unix line's date stands (a date; a month word and two more words,
// one of them in the day's or the year's place beginning with a digit; or a number, a month word
// and one more word) belongs to a Unix line whose date could not be read: no entry, rather than
// one named after the broken date words. A month word is a month's short or full English name,
// alone or with a full stop: a word that only begins with one ("Marketing plan 2024.doc") is no
// month. A name that only begins with a month word ("March report final.txt") or is a number and
// a month word ("2024 March.pdf") is a name.
const ListFormat UnixListingFormats::agilentListing{
    .number = 6,
    .pattern =
        R"re(^ *([-+dfl])([^ ]{9}) +[0-9]+ +([0-9]+) +[0-9]+ +([0-9]+) +(?! *(?:[^ ]+ +[0-9]{1,2}[.,日]?|[0-9]{1,2}[.,日]? +[^ ]+) +(?:[0-9]{4}年?|[0-9]{1,2}(?::|時)[0-9]{2}(?::[0-9]{2}|分)?)(?: |$))(?! *(?i:jan|feb|mar|apr|may|jun|jul|aug|sep|oct|nov|dec|january|february|march|april|june|july|august|september|october|november|december)\.? +(?:[0-9][^ ]* +[^ ]|[^ ]+ +[0-9]))(?! *[0-9]+[^ ]* +(?i:jan|feb|mar|apr|may|jun|jul|aug|sep|oct|nov|dec|january|february|march|april|june|july|august|september|october|november|december)\.? +[^ ])(.+)$)re",
    .admits = admitsAgilentListing,
    .build = parseAgilentListing,
};

// The date and time come before the owner here, as in "drwxr-xr-x 2024.01.15 10:30:00 bob staff
// 4096 docs"; the word between owner and size is skipped. The year may have two or four digits, or
// three beginning with 1.
const ListFormat UnixListingFormats::dottedDateTimeListing{
    .number = 9,
    .pattern =
        R"re(^ *([^ ])([^ ]{9}) +((?:|1[6-9]?|[2-9][0-9])[0-9]{2})\.(0[1-9]|1[0-2])\.(0[1-9]|[12][0-9]|3[01]) +([01][0-9]|2[0-3]):([0-5][0-9]):([0-5][0-9]) +([^ ]+) +[^ ]+ +([0-9]+) +(.+)$)re",
    .admits = admitsDottedDateTimeListing,
    .build = parseDottedDateTimeListing,
};

// The word and the size before the date are optional as a pair. The name is matched lazily before
// the closing spaces, so spaces at the end of the line are not part of it, while those inside the
// name are kept.
const ListFormat UnixListingFormats::slashDateTimeListing{
    .number = 12,
    .pattern =
        R"re(^ *([^ ])([^ ]{9}) +(?:[^ ]+ +([0-9]+) +)?((?:|1[6-9]?|[2-9][0-9])[0-9]{2})/(0[1-9]|1[0-2])/(0[1-9]|[12][0-9]|3[01]) +([01][0-9]|2[0-3]):([0-5][0-9]):([0-5][0-9]) +(.+?) *$)re",
    .admits = admitsSlashDateTimeListing,
    .build = parseSlashDateTimeListing,
};

} // namespace qarvo
