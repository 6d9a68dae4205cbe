// Feeds arbitrary listings to the parser under every host type, and checks on each line that the
// quick tests never rule out a format whose expression matches, and that the faster spelling of an
// expression matches exactly as the expression does.
#include "Platform/SafeName.h"
#include "Text/DOSListingFormats.h"
#include "Text/ListParser.h"
#include "Text/MainframeListingFormats.h"
#include "Text/UnixListingFormats.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

using namespace qarvo;

namespace {

const auto formats = ListParser::formatChain();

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

void checkLine(std::string_view raw) {
    ListLine line;
    line.assign(raw);
    if (!line.matchable) return;
    for (size_t i = 0; i < formats.size(); ++i) {
        Matchers& m = matchersFor(i);
        UErrorCode status = U_ZERO_ERROR;
        m.writtenMatcher->reset(line.units);
        const bool written = m.writtenMatcher->find(status) && U_SUCCESS(status);
        if (status == U_REGEX_TIME_OUT) continue;
        if (written) require(formats[i]->admits(line));
        if (!formats[i]->matchingPattern) continue;
        m.fastMatcher->reset(line.units);
        const bool fast = m.fastMatcher->find(status) && U_SUCCESS(status);
        if (status == U_REGEX_TIME_OUT) continue;
        require(written == fast);
        if (!written) continue;
        for (int g = 0; g <= m.writtenMatcher->groupCount(); ++g) {
            require(m.writtenMatcher->start(g, status) == m.fastMatcher->start(g, status));
            require(m.writtenMatcher->end(g, status) == m.fastMatcher->end(g, status));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const auto hostType = HostTypes::fromRaw(data[0] % 9).value_or(HostType::auto_);
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1710068400));
    for (const auto type : {hostType, HostType::auto_}) {
        for (const auto& item : ListParser::parse(text, now, type))
            require(SafeName::isSingleComponent(item.name));
    }
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        checkLine(text.substr(start, end - start));
        start = end + 1;
    }
    return 0;
}
