#pragma once
// One line format of a server listing: its expression, a quick test that rules a line out before
// the expression runs, a hand-written copy of the expression for common formats, and the builder
// that makes an entry from a match.
#include "Text/FileItem.h"
#include "Text/ListLine.h"
#include "Text/ListMatch.h"
#include "Text/ListParser.h"
#include "Text/ListScanner.h"

#include <memory>
#include <optional>
#include <unicode/regex.h>

namespace qarvo {

struct ListFormat {
    // What a builder may need beyond the match: the listing's time, its state, and the VMS entry
    // whose name the previous line gave.
    struct Context {
        ListParser::Clock::time_point now;
        ListingState& state;
        std::optional<FileItem> vmsEntryOfPreviousLine{};
    };
    using Builder = std::optional<FileItem> (*)(const ListMatch&, Context&);
    using Admits = bool (*)(const ListLine&);
    using FastMatch = ListScanner::Verdict (*)(const ListLine&, ListMatch&);

    // Some expressions backtrack for minutes on long hostile lines; a match that runs past this
    // many ICU time units (10,000 steps each, around a millisecond) counts as no match. Real
    // listing lines need a few thousand steps.
    static constexpr int32_t matchStepLimit = 100;

    int number = 0;
    // An ICU expression, applied to the whole line; its first match counts.
    const char* pattern = nullptr;
    bool caseInsensitive = false;
    // False only when the expression cannot match the line. Ruling formats out this way makes the
    // listing benchmark 2.5 times as fast on its mixed corpus and 10 times on rejected lines.
    Admits admits = nullptr;
    Builder build = nullptr;
    // A hand-written copy of the expression for the common formats: the same match and groups
    // as ICU gives, or undecided when ICU must decide. The copies make the listing benchmark 2.9
    // times as fast on its mixed corpus and 10 times on rejected lines.
    FastMatch fastMatch = nullptr;

    std::unique_ptr<icu::RegexPattern> compile() const;
};

} // namespace qarvo
