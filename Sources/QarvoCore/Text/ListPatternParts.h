/*
 * Matches dates and times piece by piece inside larger listing patterns. Each constant is a
 * callable that hands every end it can reach to the rest of the pattern, so a choice taken too
 * short is undone when the rest fails. The order of alternatives therefore decides which match is
 * found first. None of the pieces records a group; a pattern that needs the text wraps the piece
 * in S::group.
 */
#pragma once
// The pieces of dates and times that many listing expressions share, as ListScanner elements; each
// comment gives the piece of expression it copies.
#include "Text/ListScanner.h"

#include <string_view>

namespace qarvo {

// A year shows how the choices work: on "2024-" the empty prefix first takes "20", the dash fails
// on "2", and the third alternative then takes all four digits. On "124-" the second alternative
// takes "1" and leaves "24" for the two closing digits.
struct ListPatternParts {
    using S = ListScanner;

    // Jan|Feb|...|Dec, case as written.
    static inline const auto monthName = [](ListScanner& s, S::Pos p, auto&& rest) -> bool {
        // A month cut short by the end of the line gives 0 from monthAt, so it fails without
        // reading past the text.
        return s.step() && s.monthAt(p, false) != 0 && rest(p + 3);
    };
    // The same names in any case; the long s folds to "s" as ICU folds it.
    static inline const auto monthNameAnyCase = [](ListScanner& s, S::Pos p, auto&& rest) -> bool {
        // The long s is one UTF-16 unit, so the match is three units long here too.
        return s.step() && s.monthAt(p, true) != 0 && rest(p + 3);
    };
    // JAN|FEB|...|DEC
    static inline const auto upperMonthName = [](ListScanner& s, S::Pos p, auto&& rest) -> bool {
        // Capitals are required: "MAR" passes, "Mar" does not.
        return s.step() && s.upperMonthAt(p) && rest(p + 3);
    };
    // 0?[1-9]|1[0-2]
    static inline const auto monthNumber =
        S::alt(S::seq(S::optional(S::character(u'0')), S::digitIn(u'1', u'9')),
               S::seq(S::character(u'1'), S::digitIn(u'0', u'2')));
    // 0[1-9]|1[0-2]
    static inline const auto twoDigitMonth = S::alt(S::seq(S::character(u'0'), S::digitIn(u'1', u'9')),
                                                    S::seq(S::character(u'1'), S::digitIn(u'0', u'2')));
    // 0?[1-9]|[12][0-9]|3[01]
    static inline const auto day = S::alt(S::seq(S::optional(S::character(u'0')), S::digitIn(u'1', u'9')),
                                          S::seq(S::digitIn(u'1', u'2'), S::digitIn(u'0', u'9')),
                                          S::seq(S::character(u'3'), S::digitIn(u'0', u'1')));
    // 0[1-9]|[12][0-9]|3[01]
    static inline const auto twoDigitDay = S::alt(S::seq(S::character(u'0'), S::digitIn(u'1', u'9')),
                                                  S::seq(S::digitIn(u'1', u'2'), S::digitIn(u'0', u'9')),
                                                  S::seq(S::character(u'3'), S::digitIn(u'0', u'1')));
    // 1[6-9][0-9]{2}|[2-9][0-9]{3}
    static inline const auto fourDigitYear =
        S::alt(S::seq(S::character(u'1'), S::digitIn(u'6', u'9'), S::digits(2, 2)),
               S::seq(S::digitIn(u'2', u'9'), S::digits(3, 3)));
    // (?:|1[6-9]?|[2-9][0-9])[0-9]{2}
    static inline const auto year =
        S::seq(S::alt(S::empty(), S::seq(S::character(u'1'), S::optional(S::digitIn(u'6', u'9'))),
                      S::seq(S::digitIn(u'2', u'9'), S::digitIn(u'0', u'9'))),
               S::digits(2, 2));
    // [01]?[0-9]|2[0-3]
    static inline const auto hour =
        S::alt(S::seq(S::optional(S::digitIn(u'0', u'1')), S::digitIn(u'0', u'9')),
               S::seq(S::character(u'2'), S::digitIn(u'0', u'3')));
    // [01][0-9]|2[0-3]
    static inline const auto twoDigitHour = S::alt(S::seq(S::digitIn(u'0', u'1'), S::digitIn(u'0', u'9')),
                                                   S::seq(S::character(u'2'), S::digitIn(u'0', u'3')));
    // [0-5]?[0-9]
    static inline const auto minute = S::seq(S::optional(S::digitIn(u'0', u'5')), S::digitIn(u'0', u'9'));
    // [0-5][0-9]
    static inline const auto twoDigitMinute = S::seq(S::digitIn(u'0', u'5'), S::digitIn(u'0', u'9'));
};

} // namespace qarvo
