#pragma once
// The listing parser's shortcuts against ICU's expressions: on every line of a listing, the quick
// tests never rule out a format whose expression matches, the faster spelling and the hand-written
// copy of an expression match exactly as ICU does, and the parser gives the entry that the
// expressions alone give. Shared by the corpus test and the fuzz target.
#include <optional>
#include <string>
#include <string_view>

namespace qarvo::test {

struct ListingReferenceCheck {
    // The first line on which a shortcut and the expressions disagree, with what differed; none
    // when they agree on every line.
    static std::optional<std::string> firstDisagreement(std::string_view listing);
};

} // namespace qarvo::test
