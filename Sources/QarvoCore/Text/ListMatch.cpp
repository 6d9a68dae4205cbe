/*
 * Keeps a match as UTF-16 offsets into its line and makes views, UTF-8 text or numbers from them
 * only when asked. Text and numbers are read through units(), where a start of -1 gives an empty
 * view. The line is held by reference, so it must outlive the match and stay unchanged while
 * groups are read.
 */
#include "Text/ListMatch.h"

#include "Text/ListParser.h"

#include <algorithm>
#include <cstdlib>

namespace qarvo {

ListMatch::ListMatch(const icu::UnicodeString& line) : line_(line) {}

void ListMatch::assign(const icu::RegexMatcher& matcher) {
    // Without this, slots above this expression's group count would keep offsets from an earlier
    // attempt.
    clearAll();
    const int32_t groups = matcher.groupCount();
    // The expressions are constants; one with more groups than there are slots is a programming error.
    if (groups >= groupSlots) std::abort();
    for (int g = 0; g <= groups; ++g) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t from = matcher.start(g, status);
        const int32_t to = matcher.end(g, status);
        // ICU reports -1 for a group that took no part, so its slot stays cleared.
        if (U_SUCCESS(status) && from >= 0) set(g, from, to);
    }
}

void ListMatch::clearAll() {
    bounds_.fill(Bounds{});
}

std::u16string_view ListMatch::units(int g) const {
    const int32_t from = start(g);
    if (from < 0) return {};
    return std::u16string_view(line_.getBuffer() + from, static_cast<size_t>(end(g) - from));
}

std::string ListMatch::text(int g) const {
    return utf8(units(g));
}

std::string ListMatch::utf8(std::u16string_view group) {
    char16_t above = 0;
    // The OR exceeds 0x7f exactly when some unit does: 0x61 | 0xE9 is 0xE9.
    for (const char16_t unit : group)
        above |= unit;
    std::string result;
    if (above > 0x7f) {
        // The false says the units are not NUL-terminated; this constructor aliases them instead
        // of copying.
        icu::UnicodeString(false, group.data(), static_cast<int32_t>(group.size())).toUTF8String(result);
        return result;
    }
    // Most names are ASCII, which narrows unit for unit (ICU's conversion for every name makes the
    // listing benchmark's mixed corpus 6% slower).
    result.resize(group.size());
    std::transform(group.begin(), group.end(), result.begin(),
                   [](char16_t unit) { return static_cast<char>(unit); });
    return result;
}

std::optional<std::string> ListMatch::optionalText(int g) const {
    if (!has(g)) return std::nullopt;
    return text(g);
}

char16_t ListMatch::first(int g) const {
    const auto group = units(g);
    return group.empty() ? 0 : group.front();
}

std::int64_t ListMatch::integer(int g) const {
    return optionalInteger(g).value_or(0);
}

std::optional<std::int64_t> ListMatch::optionalInteger(int g) const {
    if (!has(g)) return std::nullopt;
    return ListParser::integerValue(units(g));
}

std::int64_t ListMatch::size(int g, std::int64_t unit) const {
    std::int64_t bytes = 0;
    const auto count = optionalInteger(g);
    // A count of 3 with unit 512 gives 1536; 2^62 with unit 4 overflows.
    if (!count || __builtin_mul_overflow(*count, unit, &bytes)) return -1;
    return bytes;
}

bool ListMatch::operator==(const ListMatch& other) const {
    // Compares offsets only, so both matches should be on the same line.
    return bounds_ == other.bounds_;
}

} // namespace qarvo
