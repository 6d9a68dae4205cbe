// Feeds arbitrary listings to the parser under every host type, and checks that no entry's name
// leaves its folder and that the parser's shortcuts agree with ICU's expressions on every line.
// Tests/Fixtures/ListingCorpus is its seed corpus (the corpus test runs the same check on it).
#include "ListingReferenceCheck.h"
#include "Platform/SafeName.h"
#include "Text/ListParser.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

using namespace qarvo;

namespace {

const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1710068400));

void require(bool condition) {
    if (!condition) std::abort();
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
    if (const auto disagreement = test::ListingReferenceCheck::firstDisagreement(text)) {
        std::fprintf(stderr, "%s\n", disagreement->c_str());
        std::abort();
    }
    return 0;
}
