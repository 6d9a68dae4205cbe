/*
 * Converts field text strictly: a parser either consumes the whole text or returns none. decimal
 * and octal share integer, clampedDecimal adds a fallback and limits to decimal, and number goes
 * through strtod. None of them strips blanks, so a caller that wants to tolerate them has to run
 * trimmed first. trimmed works on UTF-8 bytes and removes one whole encoded blank at a time.
 */
#include "HostDialogs/FieldText.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdlib>

namespace qarvo::FieldText {

namespace {

std::optional<std::int64_t> integer(std::string_view text, int base) {
    // std::from_chars accepts a minus sign but no plus, so the plus is removed by hand. A lone "+"
    // is then empty and gives none.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The error covers text without digits and values beyond 64 bits; the end check covers
    // leftovers, such as "12a", where parsing stops at the "a".
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The UTF-8 forms of tab and the Unicode space separators (category Zs).
constexpr std::array<std::string_view, 18> blanks = {"\t",           " ",
                                                     "\xC2\xA0",     "\xE1\x9A\x80",
                                                     "\xE2\x80\x80", "\xE2\x80\x81",
                                                     "\xE2\x80\x82", "\xE2\x80\x83",
                                                     "\xE2\x80\x84", "\xE2\x80\x85",
                                                     "\xE2\x80\x86", "\xE2\x80\x87",
                                                     "\xE2\x80\x88", "\xE2\x80\x89",
                                                     "\xE2\x80\x8A", "\xE2\x80\xAF",
                                                     "\xE2\x81\x9F", "\xE3\x80\x80"};

// Returns the length in bytes of the blank found, 1 to 3, or 0 for none, which is what ends the
// loops in trimmed.
std::size_t blankAtStart(std::string_view text) {
    for (std::string_view blank : blanks)
        if (text.starts_with(blank)) return blank.size();
    return 0;
}

// Each multi-byte blank begins with a UTF-8 lead byte, so in valid text it cannot match the tail
// of a different character.
std::size_t blankAtEnd(std::string_view text) {
    for (std::string_view blank : blanks)
        if (text.ends_with(blank)) return blank.size();
    return 0;
}

} // namespace

std::optional<std::int64_t> decimal(std::string_view text) {
    return integer(text, 10);
}

// The fallback is clamped too: an empty text with fallback 0 and range 1 to 10 gives 1, and "99"
// gives 10. A number beyond 64 bits yields the fallback, not high. low must not exceed high, as
// std::clamp requires.
std::int64_t clampedDecimal(std::string_view text, std::int64_t fallback, std::int64_t low,
                            std::int64_t high) {
    return std::clamp(decimal(text).value_or(fallback), low, high);
}

// "755" gives 493; a digit 8 or 9 makes the result none.
std::optional<std::int64_t> octal(std::string_view text) {
    return integer(text, 8);
}

std::optional<double> number(std::string_view text) {
    // strtod skips leading whitespace by itself, so it has to be refused here. The cast keeps
    // bytes above 127 within the range isspace accepts.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return std::nullopt;
    // strtod needs a terminating null, which a string_view does not guarantee. It also reads
    // exponents, so "1e3" gives 1000.
    const std::string copy(text);
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size()) return std::nullopt;
    return value;
}

std::string trimmed(std::string_view text) {
    while (std::size_t size = blankAtStart(text))
        text.remove_prefix(size);
    while (std::size_t size = blankAtEnd(text))
        text.remove_suffix(size);
    return std::string(text);
}

} // namespace qarvo::FieldText
