#include "Text/ListParser.h"

#include "Platform/SafeName.h"
#include "Text/DOSListingFormats.h"
#include "Text/ListFormat.h"
#include "Text/ListLine.h"
#include "Text/ListMatch.h"
#include "Text/MainframeListingFormats.h"
#include "Text/UnixListingFormats.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <sys/mman.h>
#include <unicode/regex.h>
#include <utility>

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
    std::call_once(once[format.number], [&] { patterns[format.number] = format.compile(); });
    return *patterns[format.number];
}

// Matchers carry per-match state, so each thread keeps its own and resets it for every line
// (a matcher made for each attempt makes the listing benchmark 2% slower).
icu::RegexMatcher& threadMatcher(const ListFormat& format) {
    thread_local std::array<std::unique_ptr<icu::RegexMatcher>, chain.size() + 1> matchers;
    auto& matcher = matchers[format.number];
    if (!matcher) {
        UErrorCode status = U_ZERO_ERROR;
        matcher.reset(compiledPattern(format).matcher(status));
        if (U_FAILURE(status)) std::abort();
        matcher->setTimeLimit(ListFormat::matchStepLimit, status);
    }
    return *matcher;
}

// Whether the format's expression matches the line; its groups go to `match`.
bool findMatch(const ListFormat& format, const ListLine& line, ListMatch& match) {
    if (!line.matchable || !format.admits(line)) return false;
    if (format.fastMatch) {
        const auto verdict = format.fastMatch(line, match);
        if (verdict != ListScanner::Verdict::undecided) return verdict == ListScanner::Verdict::match;
    }
    icu::RegexMatcher& matcher = threadMatcher(format);
    matcher.reset(line.units);
    UErrorCode status = U_ZERO_ERROR;
    const bool found = matcher.find(status);
    if (!found || U_FAILURE(status)) return false;
    match.assign(matcher);
    return true;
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
    // One match serves every format tried: each attempt sets all its groups afresh.
    ListMatch match(line.units);
    switch (hostType) {
    case HostType::acos:
    case HostType::acos4:
        return FileItem{.name = line.text, .size = -1, .hasTime = true};
    case HostType::vms:
    case HostType::irmx:
    case HostType::stratus:
    case HostType::agilent:
    case HostType::shibasoku: {
        const ListFormat& format = onlyFormatOf(hostType);
        if (!findMatch(format, line, match)) return std::nullopt;
        return format.build(match, context);
    }
    case HostType::auto_:
    case HostType::tandem:
        break;
    }
    for (const ListFormat* format : chain) {
        // The first expression that matches decides, even when its builder turns the line down.
        if (findMatch(*format, line, match)) return format->build(match, context);
    }
    return std::nullopt;
}

// The first byte from `from` on that may start a line terminator: a control byte up to CR or
// any non-ASCII byte. Eight bytes are tested at once, as most bytes of a listing are neither: a byte
// at a time makes the listing benchmark's mixed corpus 6% slower.
size_t nextBreakCandidate(std::string_view text, size_t from) {
    constexpr std::uint64_t ones = 0x0101010101010101, highBits = 0x8080808080808080;
    while (from + 8 <= text.size()) {
        std::uint64_t bytes;
        std::memcpy(&bytes, text.data() + from, 8);
        // A byte below 0x0E borrows into its high bit; a borrow only ever marks bytes after a real
        // candidate, so the lowest mark is exact.
        const std::uint64_t marks = ((bytes - ones * 0x0E) | bytes) & highBits;
        if (marks != 0) return from + static_cast<size_t>(std::countr_zero(marks)) / 8;
        from += 8;
    }
    while (from < text.size() && static_cast<unsigned char>(text[from]) > '\r' &&
           static_cast<unsigned char>(text[from]) < 0x80)
        ++from;
    return from;
}

// Splits at LF, CR, CRLF, U+0085, U+2028 and U+2029; the terminators are not part of a line.
template <typename Visit> void visitLines(std::string_view text, Visit visit) {
    size_t lineStart = 0;
    size_t i = 0;
    while ((i = nextBreakCandidate(text, i)) < text.size()) {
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

// Room for the entries of a listing: one a line, so a large listing is not copied as it grows,
// but never more than the shortest lines that give an entry in the common formats could hold, so
// a text of bare line ends reserves no more than a few times its own size.
size_t entryEstimate(std::string_view text) {
    constexpr size_t shortestEntryLine = 40;
    const auto lineEnds = static_cast<size_t>(
        std::max(std::count(text.begin(), text.end(), '\n'), std::count(text.begin(), text.end(), '\r')));
    return std::min(lineEnds, text.size() / shortestEntryLine) + 1;
}

// Asks for huge pages under the entries of a large listing: faulting in the result 4 KB at a time
// costs much of the parse (without this the listing benchmark's mixed corpus takes 15% longer).
// Only advice; where it is refused nothing changes.
void preferHugePages(const void* data, size_t bytes) {
    constexpr std::uintptr_t hugePage = std::uintptr_t{2} << 20;
    if (bytes < 4 * hugePage) return;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t begin = (start + hugePage - 1) & ~(hugePage - 1);
    const std::uintptr_t end = (start + bytes) & ~(hugePage - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

} // namespace

std::span<const ListFormat* const> ListParser::formatChain() {
    return chain;
}

void ListParser::forEachLine(std::string_view text, const std::function<void(std::string_view)>& visit) {
    visitLines(text, visit);
}

std::vector<FileItem> ListParser::parse(std::string_view text, Clock::time_point now, HostType hostType,
                                        std::vector<std::string>* unsafeNames) {
    std::vector<FileItem> result;
    result.reserve(entryEstimate(text));
    preferHugePages(result.data(), result.capacity() * sizeof(FileItem));
    ListingState state;
    visitLines(text, [&](std::string_view line) { appendParsedLine(line, now, hostType, state, result); });
    if (unsafeNames) *unsafeNames = std::move(state.unsafeNames);
    return result;
}

std::optional<FileItem> ListParser::parseLine(std::string_view line, Clock::time_point now,
                                              HostType hostType) {
    ListingState state;
    return parseLine(line, now, hostType, state);
}

void ListParser::appendParsedLine(std::string_view line, Clock::time_point now, HostType hostType,
                                  ListingState& state, std::vector<FileItem>& result) {
    auto item = parseLine(line, now, hostType, state);
    if (item) result.push_back(std::move(*item));
}

std::optional<FileItem> ListParser::parseLine(std::string_view rawLine, Clock::time_point now,
                                              HostType hostType, ListingState& state) {
    // Each thread reuses one line's buffers: a fresh line each time makes the listing benchmark 8%
    // slower on its mixed corpus.
    thread_local ListLine line;
    line.assign(rawLine);
    // A VMS name waits for its fields on the very next line only.
    auto vmsEntry = std::exchange(state.vmsEntryAwaitingFields, std::nullopt);
    if (line.text.empty()) return std::nullopt;
    ListFormat::Context context{.now = now, .state = state, .vmsEntryOfPreviousLine = std::move(vmsEntry)};
    auto item = parseCleanLine(line, context, hostType);
    // A name with a "/" or NUL, or "." or "..", could lead a later download outside its folder.
    if (item && !SafeName::isSingleComponent(item->name)) {
        SafeName::report(state.unsafeNames, std::move(item->name), item->isDirectory);
        return std::nullopt;
    }
    return item;
}

std::int64_t ListParser::capturedInt(std::string_view digits) {
    return integerValue(digits).value_or(0);
}

namespace {

// Digits in `base` of either text width; see integerValue.
template <typename Char> std::optional<std::int64_t> integerIn(std::basic_string_view<Char> text, int base) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    const auto digitValue = [base](Char c) {
        const auto digit = static_cast<std::uint32_t>(c) - std::uint32_t{'0'};
        return digit < static_cast<std::uint32_t>(base) ? static_cast<int>(digit) : -1;
    };
    // Up to 18 decimal or 20 octal digits cannot pass 63 bits: no check per digit. Counted with
    // callgrind on the listing benchmark's mixed corpus, the check on every digit costs 2% more
    // instructions for the whole parse (the timings vary more than that).
    const size_t safeDigits = base == 10 ? 18 : base == 8 ? 20 : 0;
    std::uint64_t magnitude = 0;
    if (text.size() <= safeDigits) {
        for (const Char c : text) {
            const int digit = digitValue(c);
            if (digit < 0) return std::nullopt;
            magnitude = magnitude * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        }
    } else {
        const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
        for (const Char c : text) {
            const int digit = digitValue(c);
            if (digit < 0) return std::nullopt;
            // magnitude * base + digit > limit, without a division per digit.
            if (__builtin_mul_overflow(magnitude, static_cast<std::uint64_t>(base), &magnitude) ||
                __builtin_add_overflow(magnitude, static_cast<std::uint64_t>(digit), &magnitude) ||
                magnitude > limit)
                return std::nullopt;
        }
    }
    return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

} // namespace

std::optional<std::int64_t> ListParser::integerValue(std::string_view text, int base) {
    return integerIn(text, base);
}

std::optional<std::int64_t> ListParser::integerValue(std::u16string_view text, int base) {
    return integerIn(text, base);
}

std::int64_t ListParser::fullYear(std::int64_t year) {
    if (year < 70) return 2000 + year;
    if (year < 1600) return 1900 + year;
    return year;
}

namespace {

template <typename Char> std::int64_t monthIn(std::basic_string_view<Char> token) {
    if (const auto number = integerIn(token, 10)) return *number;
    static constexpr std::array<std::string_view, 12> monthNames = {"jan", "feb", "mar", "apr", "may", "jun",
                                                                    "jul", "aug", "sep", "oct", "nov", "dec"};
    if (token.size() < 3) return 1;
    const auto lowered = [](Char c) { return c >= 'A' && c <= 'Z' ? static_cast<Char>(c + 32) : c; };
    for (size_t i = 0; i < monthNames.size(); ++i) {
        const auto name = monthNames[i];
        if (lowered(token[0]) == static_cast<Char>(name[0]) &&
            lowered(token[1]) == static_cast<Char>(name[1]) &&
            lowered(token[2]) == static_cast<Char>(name[2]))
            return static_cast<std::int64_t>(i) + 1;
    }
    return 1;
}

} // namespace

std::int64_t ListParser::monthNumber(std::string_view token) {
    return monthIn(token);
}

std::int64_t ListParser::monthNumber(std::u16string_view token) {
    return monthIn(token);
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

std::optional<std::chrono::sys_seconds> ListParser::makeLocalDate(std::int64_t year, std::int64_t month,
                                                                  std::int64_t day, std::int64_t hour,
                                                                  std::int64_t minute, std::int64_t second) {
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
    return std::chrono::sys_seconds(std::chrono::seconds(seconds));
}

std::int64_t ListParser::daysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day) {
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

std::int64_t ListParser::timeOfYearKey(std::int64_t month, std::int64_t day, std::int64_t hour,
                                       std::int64_t minute) {
    return ((month * 32 + day) * 24 + hour) * 60 + minute;
}

} // namespace qarvo
