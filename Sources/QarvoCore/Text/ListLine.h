#pragma once
// One listing line cleaned for matching, with cheap facts about it that let a format be ruled out
// before its expression runs.
#include <string>
#include <string_view>
#include <unicode/unistr.h>

namespace qarvo {

struct ListLine {
    // Carriage returns and line feeds removed, backspaces made spaces.
    std::string text;
    // The same text in UTF-16 for the expressions; filled by prepareUnits().
    icu::UnicodeString units;
    // The first character after leading spaces, and the last one before a line end that "$" would
    // step over; 0 when there is none.
    char first = 0;
    char last = 0;
    bool hasEquals = false;
    bool hasColon = false;
    bool hasSlash = false;
    bool hasDash = false;
    bool hasDot = false;
    bool hasCapitalP = false;

    // Cleans the raw line into `text` and gathers the facts.
    void assign(std::string_view raw);
    // Fills `units`; false when the line is too long for the expressions to run on.
    bool prepareUnits();
    static constexpr size_t maxMatchedLength = size_t{1} << 30;

    bool firstIsDigit() const { return first >= '0' && first <= '9'; }
    bool firstIsTypeLetter() const;
};

} // namespace qarvo
