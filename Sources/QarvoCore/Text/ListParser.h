#pragma once
// Turns the text of a server's folder listing into entries. The host type says whether a line is
// taken whole, read in one system's format, or tried against all twenty formats in a fixed order.
#include "Settings/HostType.h"
#include "Text/FileItem.h"
#include "Text/ListingState.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace qarvo {

struct ListFormat;

struct ListParser {
    // The formats tried, in order, on lines of servers of unknown kind.
    static std::span<const ListFormat* const> formatChain();

    using Clock = std::chrono::system_clock;

    using StratusSection = qarvo::StratusSection;

    // The entries of a whole listing in the order of their lines. `now` is the time of the listing
    // (it dates Unix lines that give a time instead of a year). Names that cannot stand as one path
    // component are left out and, when asked for, handed back in `unsafeNames`.
    // Calls `visit` with each line of a listing as `parse` reads them: split at LF, CR, CRLF, U+0085,
    // U+2028 and U+2029, the line ends left out.
    static void forEachLine(std::string_view text, const std::function<void(std::string_view)>& visit);
    static std::vector<FileItem> parse(std::string_view text, Clock::time_point now, HostType hostType,
                                       std::vector<std::string>* unsafeNames = nullptr);
    // One line on its own, starting from a fresh listing state.
    static std::optional<FileItem> parseLine(std::string_view line, Clock::time_point now, HostType hostType);
    // The per-line step of parse() for callers that split the listing themselves; "." and ".."
    // are never appended.
    static void appendParsedLine(std::string_view line, Clock::time_point now, HostType hostType,
                                 ListingState& state, std::vector<FileItem>& result);
    // One line with the listing's state, read and written.
    static std::optional<FileItem> parseLine(std::string_view line, Clock::time_point now, HostType hostType,
                                             ListingState& state);

    // Helpers the format builders share.

    // A decimal integer (optionally signed) within 64 bits; anything else gives 0.
    static std::int64_t capturedInt(std::string_view digits);
    // An integer in the given base with an optional sign, as the platform reads one; none when the
    // text is not one or does not fit 64 bits.
    static std::optional<std::int64_t> integerValue(std::string_view text, int base = 10);
    static std::optional<std::int64_t> integerValue(std::u16string_view text, int base = 10);
    // Two-digit years below 70 are 20xx, years up to 1599 count from 1900 (124 is 2024).
    static std::int64_t fullYear(std::int64_t year);
    // A number gives itself; otherwise the first three letters in any case name the month; 1 when
    // they name none.
    static std::int64_t monthNumber(std::string_view token);
    static std::int64_t monthNumber(std::u16string_view token);
    // Bits from up to nine permission letters: anything but "-", "S" and "T" counts as set.
    static std::optional<std::int64_t> permissionBits(std::u16string_view letters);
    // That calendar date and time of day in the local time zone, rolling over fields out of range;
    // none when it cannot be formed.
    static std::optional<std::chrono::sys_seconds> makeLocalDate(std::int64_t year, std::int64_t month,
                                                                 std::int64_t day, std::int64_t hour,
                                                                 std::int64_t minute, std::int64_t second);
    // Days from 1970-01-01 to a proleptic Gregorian date (month 1 to 12).
    static std::int64_t daysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day);
    // A number that orders two moments of one year.
    static std::int64_t timeOfYearKey(std::int64_t month, std::int64_t day, std::int64_t hour,
                                      std::int64_t minute);
};

} // namespace qarvo
