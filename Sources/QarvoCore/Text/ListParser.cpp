#include "Text/ListParser.h"

#include "Platform/SafeName.h"
#include "Text/DOSListingFormats.h"
#include "Text/ListFormat.h"
#include "Text/ListLine.h"
#include "Text/ListMatch.h"
#include "Text/MainframeListingFormats.h"
#include "Text/UnixListingFormats.h"

#include <array>
#include <cerrno>
#include <ctime>
#include <memory>
#include <mutex>
#include <unicode/regex.h>

namespace qarvo {

namespace {

// The order in which lines of unknown servers are tried; the most common formats come first.
constexpr std::array<const ListFormat*, 20> chain = {
    &UnixListingFormats::mlsdFacts,
    &UnixListingFormats::unixListing,
    &UnixListingFormats::isoDateListing,
    &DOSListingFormats::dosListing,
    &UnixListingFormats::fixedColumnListing,
    &UnixListingFormats::agilentListing,
    &DOSListingFormats::slashDateOwnerListing,
    &DOSListingFormats::dottedDateListing,
    &UnixListingFormats::dottedDateTimeListing,
    &DOSListingFormats::nameFirstListing,
    &DOSListingFormats::sizeFirstListing,
    &UnixListingFormats::slashDateTimeListing,
    &DOSListingFormats::compactTimeListing,
    &DOSListingFormats::weekdayDateListing,
    &MainframeListingFormats::mvsListing,
    &DOSListingFormats::shibasokuListing,
    &MainframeListingFormats::stratusListing,
    &MainframeListingFormats::vmsListing,
    &MainframeListingFormats::irmxListing,
    &MainframeListingFormats::tandemListing,
};

// Each expression is compiled on its first use and shared read-only by all threads.
const icu::RegexPattern& compiledPattern(const ListFormat& format) {
    static std::array<std::once_flag, chain.size() + 1> once;
    static std::array<std::unique_ptr<icu::RegexPattern>, chain.size() + 1> patterns;
    std::call_once(once[format.number], [&] {
        UErrorCode status = U_ZERO_ERROR;
        UParseError where{};
        patterns[format.number].reset(
            icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(format.pattern),
                                       format.caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0, where, status));
        // The expressions are constants; one that does not compile is a programming error.
        if (U_FAILURE(status)) std::abort();
    });
    return *patterns[format.number];
}

// Matchers carry per-match state, so each thread keeps its own and resets it for every line:
// making one per line would cost more than the match itself.
icu::RegexMatcher& threadMatcher(const ListFormat& format) {
    thread_local std::array<std::unique_ptr<icu::RegexMatcher>, chain.size() + 1> matchers;
    auto& matcher = matchers[format.number];
    if (!matcher) {
        UErrorCode status = U_ZERO_ERROR;
        matcher.reset(compiledPattern(format).matcher(status));
        if (U_FAILURE(status)) std::abort();
    }
    return *matcher;
}

// The first match of the format's expression on the line, when there is one.
icu::RegexMatcher* findMatch(const ListFormat& format, ListLine& line) {
    if (!format.admits(line)) return nullptr;
    if (line.units.isEmpty() && !line.prepareUnits()) return nullptr;
    icu::RegexMatcher& matcher = threadMatcher(format);
    matcher.reset(line.units);
    UErrorCode status = U_ZERO_ERROR;
    const bool found = matcher.find(status);
    return found && U_SUCCESS(status) ? &matcher : nullptr;
}

std::optional<FileItem> parseWithFormat(const ListFormat& format, ListLine& line,
                                        ListFormat::Context& context, bool& matched) {
    icu::RegexMatcher* matcher = findMatch(format, line);
    matched = matcher != nullptr;
    if (!matched) return std::nullopt;
    return format.build(ListMatch(*matcher, line.units), context);
}

const ListFormat& onlyFormatOf(HostType hostType) {
    switch (hostType) {
    case HostType::vms:
        return MainframeListingFormats::vmsListing;
    case HostType::irmx:
        return MainframeListingFormats::irmxListing;
    case HostType::stratus:
        return MainframeListingFormats::stratusListing;
    case HostType::agilent:
        return UnixListingFormats::agilentListing;
    default:
        return DOSListingFormats::shibasokuListing;
    }
}

std::optional<FileItem> parseCleanLine(ListLine& line, ListFormat::Context& context, HostType hostType) {
    bool matched = false;
    switch (hostType) {
    case HostType::acos:
    case HostType::acos4:
        return FileItem{.name = line.text, .size = -1, .hasTime = true};
    case HostType::vms:
    case HostType::irmx:
    case HostType::stratus:
    case HostType::agilent:
    case HostType::shibasoku:
        return parseWithFormat(onlyFormatOf(hostType), line, context, matched);
    case HostType::auto_:
    case HostType::tandem:
        break;
    }
    for (const ListFormat* format : chain) {
        auto item = parseWithFormat(*format, line, context, matched);
        // The first expression that matches decides, even when its builder turns the line down.
        if (matched) return item;
    }
    return std::nullopt;
}

// Splits at LF, CR, CRLF, U+0085, U+2028 and U+2029; the terminators are not part of a line.
template <typename Visit> void forEachLine(std::string_view text, Visit visit) {
    size_t lineStart = 0;
    size_t i = 0;
    while (i < text.size()) {
        size_t terminator = 0;
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\n') {
            terminator = 1;
        } else if (byte == '\r') {
            terminator = i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
        } else if (byte == 0xC2 && text.substr(i, 2) == "\xC2\x85") {
            terminator = 2;
        } else if (byte == 0xE2 &&
                   (text.substr(i, 3) == "\xE2\x80\xA8" || text.substr(i, 3) == "\xE2\x80\xA9")) {
            terminator = 3;
        }
        if (terminator == 0) {
            ++i;
            continue;
        }
        visit(text.substr(lineStart, i - lineStart));
        i += terminator;
        lineStart = i;
    }
    if (lineStart < text.size()) visit(text.substr(lineStart));
}

} // namespace

std::vector<FileItem> ListParser::parse(std::string_view text, Clock::time_point now, HostType hostType) {
    std::vector<FileItem> result;
    StratusSection section = StratusSection::none;
    forEachLine(text, [&](std::string_view line) { appendParsedLine(line, now, hostType, section, result); });
    return result;
}

std::optional<FileItem> ListParser::parseLine(std::string_view line, Clock::time_point now,
                                              HostType hostType) {
    StratusSection section = StratusSection::none;
    return parseLine(line, now, hostType, section);
}

void ListParser::appendParsedLine(std::string_view line, Clock::time_point now, HostType hostType,
                                  StratusSection& section, std::vector<FileItem>& result) {
    auto item = parseLine(line, now, hostType, section);
    if (item) result.push_back(std::move(*item));
}

std::optional<FileItem> ListParser::parseLine(std::string_view rawLine, Clock::time_point now,
                                              HostType hostType, StratusSection& section) {
    thread_local ListLine line;
    line.assign(rawLine);
    if (line.text.empty()) return std::nullopt;
    line.units.remove();
    ListFormat::Context context{.now = now, .section = section};
    auto item = parseCleanLine(line, context, hostType);
    // A name with a "/" or NUL, or "." or "..", could lead a later download outside its folder.
    if (item && !SafeName::isSingleComponent(item->name)) return std::nullopt;
    return item;
}

std::int64_t ListParser::capturedInt(std::string_view digits) {
    return integerValue(digits).value_or(0);
}

std::optional<std::int64_t> ListParser::integerValue(std::string_view text, int base) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
    std::uint64_t magnitude = 0;
    for (const char c : text) {
        const int digit = c - '0';
        if (digit < 0 || digit >= base) return std::nullopt;
        if (magnitude > (limit - digit) / base) return std::nullopt;
        magnitude = magnitude * base + digit;
    }
    return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

std::int64_t ListParser::fullYear(std::int64_t year) {
    if (year < 70) return 2000 + year;
    if (year < 1600) return 1900 + year;
    return year;
}

std::int64_t ListParser::monthNumber(std::string_view token) {
    if (const auto number = integerValue(token)) return *number;
    static constexpr std::array<std::string_view, 12> monthNames = {"jan", "feb", "mar", "apr", "may", "jun",
                                                                    "jul", "aug", "sep", "oct", "nov", "dec"};
    if (token.size() < 3) return 1;
    std::string prefix(token.substr(0, 3));
    for (char& c : prefix) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    for (size_t i = 0; i < monthNames.size(); ++i) {
        if (prefix == monthNames[i]) return static_cast<std::int64_t>(i) + 1;
    }
    return 1;
}

std::optional<std::int64_t> ListParser::permissionBits(std::u16string_view letters) {
    if (letters.empty()) return std::nullopt;
    std::int64_t bits = 0;
    int position = 0;
    for (size_t i = 0; i < letters.size() && position < 9; ++i, ++position) {
        const char16_t letter = letters[i];
        // A surrogate pair is one character.
        if (letter >= 0xD800 && letter <= 0xDBFF && i + 1 < letters.size()) ++i;
        if (letter != u'-' && letter != u'S' && letter != u'T') bits |= std::int64_t{1} << (8 - position);
    }
    return bits;
}

std::optional<ListParser::Clock::time_point> ListParser::makeLocalDate(std::int64_t year, std::int64_t month,
                                                                       std::int64_t day, std::int64_t hour,
                                                                       std::int64_t minute,
                                                                       std::int64_t second) {
    const auto fits = [](std::int64_t value) { return value > -100000 && value < 100000; };
    if (!fits(year) || !fits(month) || !fits(day) || !fits(hour) || !fits(minute) || !fits(second))
        return std::nullopt;
    std::tm fields{};
    fields.tm_year = static_cast<int>(year - 1900);
    fields.tm_mon = static_cast<int>(month - 1);
    fields.tm_mday = static_cast<int>(day);
    fields.tm_hour = static_cast<int>(hour);
    fields.tm_min = static_cast<int>(minute);
    fields.tm_sec = static_cast<int>(second);
    fields.tm_isdst = -1;
    errno = 0;
    const std::time_t seconds = std::mktime(&fields);
    if (seconds == -1 && errno != 0) return std::nullopt;
    return Clock::from_time_t(seconds);
}

std::int64_t ListParser::timeOfYearKey(std::int64_t month, std::int64_t day, std::int64_t hour,
                                       std::int64_t minute) {
    return ((month * 32 + day) * 24 + hour) * 60 + minute;
}

} // namespace qarvo
