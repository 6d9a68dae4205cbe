#pragma once
// Matches file names against what the user typed in the select and find dialogs: a wildcard
// pattern, or a regular expression that must cover the whole name, both ignoring case. A regular
// expression gets a time limit per name; once one name runs out of time the pattern matches
// nothing more, so a pathological expression cannot freeze the window.
#include <memory>
#include <optional>
#include <string>
#include <unicode/regex.h>

namespace qarvo {

class NameMatcher {
public:
    // ICU's steps of work allowed per name (roughly milliseconds).
    static constexpr int timeLimit = 50;

    NameMatcher(const std::string& pattern, bool regularExpression);
    ~NameMatcher();
    NameMatcher(NameMatcher&&) noexcept;
    NameMatcher& operator=(NameMatcher&&) noexcept;

    bool matches(const std::string& name);
    // Why nothing will match, for the task log: the expression does not compile or ran out of time.
    const std::optional<std::string>& problem() const { return problem_; }

private:
    std::string pattern_;
    bool regularExpression_;
    std::unique_ptr<icu::RegexPattern> compiled_;
    std::optional<std::string> problem_;
};

} // namespace qarvo
