#include "Text/ListFormat.h"

#include <cstdlib>

namespace qarvo {

std::unique_ptr<icu::RegexPattern> ListFormat::compile() const {
    const uint32_t flags = caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0;
    UErrorCode status = U_ZERO_ERROR;
    UParseError where{};
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), flags, where, status));
    // The expressions are constants; one that does not compile is a programming error.
    if (U_FAILURE(status)) std::abort();
    return compiled;
}

} // namespace qarvo
