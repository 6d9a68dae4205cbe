/*
 * Tests names one at a time against a pattern fixed at construction. The constructor compiles a
 * regular expression once, and matches then makes a fresh ICU matcher from it for each name. Both
 * share problem_: once it is set, by a failed compile or by a match that was stopped, every later
 * call returns false.
 */
#include "Commands/NameMatcher.h"

#include "Settings/AppLanguage.h"
#include "Settings/Wildcard.h"

#include <unicode/regex.h>

namespace qarvo {

NameMatcher::NameMatcher(const std::string& pattern, bool regularExpression)
    : pattern_(pattern), regularExpression_(regularExpression) {
    if (!regularExpression_ || pattern_.empty()) return;
    UErrorCode status = U_ZERO_ERROR;
    UParseError where{};
    // The group keeps the anchors around the whole expression: "a|b" becomes "^(?:a|b)$", while
    // "^a|b$" would also accept "axx".
    compiled_.reset(icu::RegexPattern::compile(icu::UnicodeString::fromUTF8("^(?:" + pattern_ + ")$"),
                                               UREGEX_CASE_INSENSITIVE, where, status));
    if (U_FAILURE(status)) {
        compiled_.reset();
        problem_ = L("正規表現が正しくありません: ", "The regular expression is not valid: ") + pattern_;
    }
}

NameMatcher::~NameMatcher() = default;
NameMatcher::NameMatcher(NameMatcher&&) noexcept = default;
NameMatcher& NameMatcher::operator=(NameMatcher&&) noexcept = default;

bool NameMatcher::matches(const std::string& name) {
    // This also protects the use of compiled_ below, which is null for an empty pattern and after
    // a failed compile.
    if (pattern_.empty() || problem_) return false;
    if (!regularExpression_) return Wildcard::match(pattern_, name);
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(name);
    std::unique_ptr<icu::RegexMatcher> matcher(compiled_->matcher(text, status));
    // Other ICU errors fail this name only; problem_ stays unset and the next name is tried.
    if (U_FAILURE(status)) return false;
    matcher->setTimeLimit(timeLimit, status);
    const bool found = matcher->find(status);
    if (status == U_REGEX_TIME_OUT || status == U_REGEX_STACK_OVERFLOW) {
        problem_ = L("正規表現の照合に時間がかかりすぎるため中止しました: ",
                     "Stopped a regular expression that took too long to match: ") +
                   pattern_;
        return false;
    }
    return U_SUCCESS(status) && found;
}

} // namespace qarvo
