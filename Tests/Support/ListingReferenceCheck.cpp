/*
 * Checks the listing parser line by line against a slow reference that runs each format's
 * expression through ICU. For each matchable line, every format's quick test and hand-written
 * matcher are compared with ICU's result; then the whole parser's entry is compared with one built
 * from the expressions alone. Parser and reference each carry their own listing state, which must
 * also agree after every line, since it influences how later lines are read. The first difference
 * is returned as text.
 */
#include "ListingReferenceCheck.h"

#include "Platform/SafeName.h"
#include "Text/ListFormat.h"
#include "Text/ListParser.h"

#include <memory>
#include <utility>
#include <vector>

namespace qarvo::test {

namespace {

// A fixed time given to both parsers, so that entries depending on the current time can't differ
// between them or between runs.
const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1710068400));

// ICU's matchers of the formats' expressions, as written; a matcher keeps per-match state, so
// each thread has its own.
struct Expressions {
    // Declared before the matchers because a matcher uses its pattern, so the patterns must be
    // destroyed last.
    std::vector<std::unique_ptr<icu::RegexPattern>> patterns;
    std::vector<std::unique_ptr<icu::RegexMatcher>> matchers;

    Expressions() {
        for (const ListFormat* format : ListParser::formatChain()) {
            UErrorCode status = U_ZERO_ERROR;
            patterns.push_back(format->compile());
            matchers.emplace_back(patterns.back()->matcher(status));
            matchers.back()->setTimeLimit(ListFormat::matchStepLimit, status);
        }
    }
};

// The index is the format's position in formatChain(), the order in which the constructor filled
// the vectors.
icu::RegexMatcher& matcherFor(size_t index) {
    thread_local Expressions expressions;
    return *expressions.matchers[index];
}

enum class Outcome { match, noMatch, timeOut };

Outcome find(icu::RegexMatcher& matcher, const ListLine& line) {
    UErrorCode status = U_ZERO_ERROR;
    // The matcher keeps a reference to the text rather than a copy, so the line must outlive any
    // use of the match, including the later assign().
    matcher.reset(line.units);
    const bool found = matcher.find(status);
    if (status == U_REGEX_TIME_OUT) return Outcome::timeOut;
    return found && U_SUCCESS(status) ? Outcome::match : Outcome::noMatch;
}

std::optional<std::string> formatDisagreement(const ListLine& line) {
    const auto formats = ListParser::formatChain();
    for (size_t i = 0; i < formats.size(); ++i) {
        const ListFormat& format = *formats[i];
        const std::string where = "format " + std::to_string(format.number) + ": ";
        icu::RegexMatcher& matcher = matcherFor(i);
        const Outcome outcome = find(matcher, line);
        // Only one direction is an error: a quick test may admit a line that the expression then
        // rejects, as that merely costs time.
        if (outcome == Outcome::match && !format.admits(line))
            return where + "ruled out, yet its expression matches";
        if (!format.fastMatch) continue;
        ListMatch copy(line.units);
        const auto verdict = format.fastMatch(line, copy);
        // Undecided makes no claim about the line, so there is nothing to compare.
        if (verdict == ListScanner::Verdict::undecided) continue;
        // A time-out counts as no match, as it does in the parser.
        if ((verdict == ListScanner::Verdict::match) != (outcome == Outcome::match))
            return where + "the hand-written copy matches otherwise";
        // Both sides agree that there is no match, so there are no groups to compare.
        if (outcome != Outcome::match) continue;
        ListMatch expected(line.units);
        expected.assign(matcher);
        if (!(copy == expected)) return where + "the hand-written copy captures other groups";
    }
    return std::nullopt;
}

// The parser's answer for a line of an unknown server, from ICU's expressions alone.
std::optional<FileItem> parseWithExpressionsOnly(const ListLine& line, ListingState& state) {
    // Taken out of the state before anything else, so a pending entry serves only the very next
    // line, even if that line is empty or matches nothing.
    auto vmsEntry = std::exchange(state.vmsEntryAwaitingFields, std::nullopt);
    if (line.text.empty() || !line.matchable) return std::nullopt;
    const auto formats = ListParser::formatChain();
    for (size_t i = 0; i < formats.size(); ++i) {
        const ListFormat& format = *formats[i];
        icu::RegexMatcher& matcher = matcherFor(i);
        // The first format that matches decides the line. If its build gives no entry, the result
        // is none and later formats aren't tried; this is also why the pending entry is moved at
        // most once.
        if (find(matcher, line) != Outcome::match) continue;
        ListMatch match(line.units);
        match.assign(matcher);
        ListFormat::Context context{
            .now = now, .state = state, .vmsEntryOfPreviousLine = std::move(vmsEntry)};
        auto item = format.build(match, context);
        if (item && !SafeName::isSingleComponent(item->name)) return std::nullopt;
        return item;
    }
    return std::nullopt;
}

bool sameState(const ListingState& a, const ListingState& b) {
    return a.section == b.section && a.vmsEntryAwaitingFields == b.vmsEntryAwaitingFields;
}

// The first disagreement on one line of a listing, the states carried on to the next line.
std::optional<std::string> lineDisagreement(std::string_view raw, ListingState& parserState,
                                            ListingState& referenceState) {
    ListLine line;
    line.assign(raw);
    const auto fail = [&](const std::string& what) { return "line \"" + std::string(raw) + "\": " + what; };
    // An unmatchable line skips the comparison of formats but still goes through both parsers
    // below, which must agree on its result and state.
    if (line.matchable) {
        if (auto disagreement = formatDisagreement(line)) return fail(*disagreement);
    }
    const auto parsed = ListParser::parseLine(raw, now, HostType::auto_, parserState);
    if (parsed != parseWithExpressionsOnly(line, referenceState))
        return fail("the parser gives another entry than the expressions alone");
    if (!sameState(parserState, referenceState))
        return fail("the parser carries another state to the next line");
    return std::nullopt;
}

} // namespace

std::optional<std::string> ListingReferenceCheck::firstDisagreement(std::string_view listing) {
    ListingState parserState, referenceState;
    std::optional<std::string> disagreement;
    ListParser::forEachLine(listing, [&](std::string_view raw) {
        // Once a line has disagreed, the remaining lines are passed over, since the two states may
        // have parted and further differences would only be consequences.
        if (!disagreement) disagreement = lineDisagreement(raw, parserState, referenceState);
    });
    return disagreement;
}

} // namespace qarvo::test
