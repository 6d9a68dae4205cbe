#pragma once
// Read access to the capture groups of one listing expression's match on one line.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace qarvo {

class ListMatch {
public:
    ListMatch(const icu::RegexMatcher& matcher, const icu::UnicodeString& line)
        : matcher_(matcher), line_(line) {}

    // Whether group g took part in the match.
    bool has(int g) const { return start(g) >= 0; }
    // The group's text as UTF-8; empty when absent.
    std::string text(int g) const;
    std::optional<std::string> optionalText(int g) const;
    // The group's UTF-16 units; empty when absent.
    std::u16string_view units(int g) const;
    // The group's first unit; 0 when absent or empty.
    char16_t first(int g) const;
    // The group as a decimal integer, 0 when absent or not one.
    std::int64_t integer(int g) const;
    // The group as a decimal integer; none when absent or not one.
    std::optional<std::int64_t> optionalInteger(int g) const;

private:
    int32_t start(int g) const;
    int32_t end(int g) const;

    const icu::RegexMatcher& matcher_;
    const icu::UnicodeString& line_;
};

} // namespace qarvo
