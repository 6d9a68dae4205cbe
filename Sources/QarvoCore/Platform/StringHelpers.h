/*
 * Trims text and compares it without regard to ASCII case, independent of the locale; the views
 * returned point into the caller's text.
 */
#pragma once
// The small text steps many parsers share. ASCII only: protocol keywords, option names, file
// suffixes; text a user reads is compared through ICU instead.
#include <algorithm>
#include <string>
#include <string_view>

namespace qarvo {

inline constexpr std::string_view blanksAndTabs = " \t";
inline constexpr std::string_view whiteSpace = " \t\r\n";

// For "  ab " the first kept index is 2 and the last 3, so the length is 3 - 2 + 1 = 2. Text made
// only of blanks gives an empty view. The result must not outlive the text.
inline std::string_view trimmedView(std::string_view text, std::string_view blanks = blanksAndTabs) {
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

inline std::string trimmed(std::string_view text, std::string_view blanks = blanksAndTabs) {
    return std::string(trimmedView(text, blanks));
}

// Bytes outside A to Z, including those of UTF-8 sequences, pass through unchanged.
inline char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string asciiLowercased(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), asciiLower);
    return result;
}

inline bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

inline bool startsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix) {
    // The size check comes first, so a text shorter than the prefix is simply no match.
    return text.size() >= prefix.size() && equalsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

} // namespace qarvo
