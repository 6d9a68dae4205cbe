#pragma once
// The capture groups of one listing expression's match on one line, as filled in by ICU's matcher
// or by a hand-written copy of the expression.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace qarvo {

class ListMatch {
public:
    // Group 0 and the most groups any listing expression has.
    static constexpr int groupSlots = 17;

    // No group set yet.
    explicit ListMatch(const icu::UnicodeString& line);

    // Takes the groups of ICU's last match on this line.
    void assign(const icu::RegexMatcher& matcher);
    void set(int g, int32_t start, int32_t end) { bounds_[g] = {start, end}; }
    void clearAll();
    int32_t start(int g) const { return bounds_[g].start; }
    int32_t end(int g) const { return bounds_[g].end; }

    // Whether group g took part in the match.
    bool has(int g) const { return start(g) >= 0; }
    // The group's text as UTF-8; empty when absent.
    std::string text(int g) const;
    // Units of a line as UTF-8 (an unpaired surrogate becomes U+FFFD).
    static std::string utf8(std::u16string_view units);
    std::optional<std::string> optionalText(int g) const;
    // The group's UTF-16 units; empty when absent.
    std::u16string_view units(int g) const;
    // The group's first unit; 0 when absent or empty.
    char16_t first(int g) const;
    // The group as a decimal integer, 0 when absent or not one.
    std::int64_t integer(int g) const;
    // The group as a decimal integer; none when absent or not one.
    std::optional<std::int64_t> optionalInteger(int g) const;
    // A listed size: the group's number times `unit` bytes; -1 when absent, not a number, or
    // beyond 64 bits.
    std::int64_t size(int g, std::int64_t unit = 1) const;

    bool operator==(const ListMatch& other) const;

private:
    struct Bounds {
        int32_t start = -1;
        int32_t end = -1;
        bool operator==(const Bounds&) const = default;
    };

    const icu::UnicodeString& line_;
    std::array<Bounds, groupSlots> bounds_{};
};

} // namespace qarvo
