// Feeds arbitrary listings to the parser under every host type, and checks on each line that the
// quick tests never rule out a format whose expression matches, that the faster spelling of an
// expression and the hand-written copy of one match exactly as ICU does, and that the parser gives
// the entry that ICU's expressions alone give.
#include "Platform/SafeName.h"
#include "Text/ListFormat.h"
#include "Text/ListParser.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

using namespace qarvo;

namespace {

const auto formats = ListParser::formatChain();
const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1710068400));

struct Matchers {
    std::unique_ptr<icu::RegexPattern> written, fast;
    std::unique_ptr<icu::RegexMatcher> writtenMatcher, fastMatcher;
};

Matchers& matchersFor(size_t index) {
    static std::vector<Matchers> all = [] {
        std::vector<Matchers> result(formats.size());
        for (size_t i = 0; i < formats.size(); ++i) {
            UErrorCode status = U_ZERO_ERROR;
            result[i].written = formats[i]->compile(true);
            result[i].fast = formats[i]->compile(false);
            result[i].writtenMatcher.reset(result[i].written->matcher(status));
            result[i].fastMatcher.reset(result[i].fast->matcher(status));
            result[i].writtenMatcher->setTimeLimit(ListFormat::matchStepLimit, status);
            result[i].fastMatcher->setTimeLimit(ListFormat::matchStepLimit, status);
        }
        return result;
    }();
    return all[index];
}

void require(bool condition) {
    if (!condition) std::abort();
}

enum class Outcome { match, noMatch, timeOut };

Outcome find(icu::RegexMatcher& matcher, const ListLine& line) {
    UErrorCode status = U_ZERO_ERROR;
    matcher.reset(line.units);
    const bool found = matcher.find(status);
    if (status == U_REGEX_TIME_OUT) return Outcome::timeOut;
    return found && U_SUCCESS(status) ? Outcome::match : Outcome::noMatch;
}

bool sameGroups(icu::RegexMatcher& a, icu::RegexMatcher& b) {
    UErrorCode status = U_ZERO_ERROR;
    for (int g = 0; g <= a.groupCount(); ++g) {
        if (a.start(g, status) != b.start(g, status) || a.end(g, status) != b.end(g, status)) return false;
    }
    return true;
}

void checkFormats(const ListLine& line) {
    for (size_t i = 0; i < formats.size(); ++i) {
        const ListFormat& format = *formats[i];
        Matchers& m = matchersFor(i);
        const Outcome written = find(*m.writtenMatcher, line);
        if (written == Outcome::match) require(format.admits(line));
        // What the parser's ICU path finds (the faster spelling when there is one).
        Outcome used = written;
        if (format.matchingPattern) {
            used = find(*m.fastMatcher, line);
            if (written != Outcome::timeOut && used != Outcome::timeOut) {
                require(written == used);
                if (written == Outcome::match) require(sameGroups(*m.writtenMatcher, *m.fastMatcher));
            }
        }
        if (!format.fastMatch) continue;
        ListMatch copy(line.units);
        const auto verdict = format.fastMatch(line, copy);
        if (verdict == ListScanner::Verdict::undecided) continue;
        // The copy must agree with ICU, a time-out counting as no match as it does in the parser.
        require((verdict == ListScanner::Verdict::match) == (used == Outcome::match));
        if (used != Outcome::match) continue;
        ListMatch expected(line.units);
        expected.assign(format.matchingPattern ? *m.fastMatcher : *m.writtenMatcher);
        require(copy == expected);
    }
}

// The parser's answer for a line of an unknown server, from ICU's expressions alone.
std::optional<FileItem> parseWithExpressionsOnly(const ListLine& line, ListParser::StratusSection& section) {
    if (line.text.empty() || !line.matchable) return std::nullopt;
    for (size_t i = 0; i < formats.size(); ++i) {
        const ListFormat& format = *formats[i];
        if (!format.admits(line)) continue;
        icu::RegexMatcher& matcher =
            format.matchingPattern ? *matchersFor(i).fastMatcher : *matchersFor(i).writtenMatcher;
        if (find(matcher, line) != Outcome::match) continue;
        ListMatch match(line.units);
        match.assign(matcher);
        ListFormat::Context context{.now = now, .section = section};
        auto item = format.build(match, context);
        if (item && !SafeName::isSingleComponent(item->name)) return std::nullopt;
        return item;
    }
    return std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const auto hostType = HostTypes::fromRaw(data[0] % 9).value_or(HostType::auto_);
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    for (const auto type : {hostType, HostType::auto_}) {
        for (const auto& item : ListParser::parse(text, now, type))
            require(SafeName::isSingleComponent(item.name));
    }
    ListParser::StratusSection parserSection = ListParser::StratusSection::none;
    ListParser::StratusSection referenceSection = ListParser::StratusSection::none;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view raw = text.substr(start, end - start);
        ListLine line;
        line.assign(raw);
        if (line.matchable) checkFormats(line);
        const auto parsed = ListParser::parseLine(raw, now, HostType::auto_, parserSection);
        require(parsed == parseWithExpressionsOnly(line, referenceSection));
        require(parserSection == referenceSection);
        start = end + 1;
    }
    return 0;
}
