#pragma once
// One listing line cleaned for matching, with cheap facts about it that let a format be ruled out
// before its expression runs.
#include <array>
#include <string>
#include <string_view>
#include <unicode/unistr.h>

namespace qarvo {

struct ListLine {
    // Carriage returns and line feeds removed, backspaces made spaces.
    std::string text;
    // The same text in UTF-16 for the expressions.
    icu::UnicodeString units;
    // False when the line is too long for the expressions (ICU indexes with 32-bit numbers).
    bool matchable = false;
    // The first character after leading spaces, and the last one before a line end that "$" would
    // step over; 0 when there is none.
    char first = 0;
    char last = 0;
    // The length of `text` without that final line end.
    size_t coreLength = 0;
    bool hasEquals = false;
    bool hasColon = false;
    bool hasSlash = false;
    bool hasDash = false;
    bool hasDot = false;
    bool hasCapitalP = false;
    // The first four runs of characters other than U+0020 (empty when the line has fewer).
    std::array<std::u16string_view, 4> words{};

    static constexpr size_t maxMatchedLength = size_t{1} << 30;

    // Cleans the raw line and gathers the facts.
    void assign(std::string_view raw);

    bool firstIsDigit() const { return first >= '0' && first <= '9'; }
    bool firstIsTypeLetter() const;
    std::u16string_view unitView() const { return {units.getBuffer(), static_cast<size_t>(units.length())}; }
    // Word n (1 to 4) of the line.
    std::u16string_view word(int n) const { return words[n - 1]; }

    // The last three words before a final line end that "$" would step over, in line order; empty
    // when the line has fewer.
    std::array<std::string_view, 3> lastWords() const;

    static bool isNumber(std::u16string_view word);
    static bool startsWithDigit(std::u16string_view word) {
        return !word.empty() && word.front() >= u'0' && word.front() <= u'9';
    }
    static bool contains(std::u16string_view word, char16_t c) {
        return word.find(c) != std::u16string_view::npos;
    }
    // Length in code points, as the expressions count characters.
    static size_t characterCount(std::u16string_view word);

private:
    void convertToUnits(bool ascii);
    void findWords();
};

} // namespace qarvo
