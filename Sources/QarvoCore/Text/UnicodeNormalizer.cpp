/*
 * Normalises scalar strings by passing them through ICU's UTF-16 strings and back. The public
 * functions differ only in the ICU instance they ask for; one shared helper does the conversions
 * and returns the input unchanged if loading or normalising fails.
 */
#include "Text/UnicodeNormalizer.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace qarvo {

namespace {

using InstanceGetter = const icu::Normalizer2* (*)(UErrorCode&);

// ICU's instances are process-wide and never freed; a failure to load the data leaves the text as it is.
std::u32string normalize(InstanceGetter getInstance, std::u32string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = getInstance(status);
    if (U_FAILURE(status)) return std::u32string(text);
    const auto source = icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(text.data()),
                                                      static_cast<int32_t>(text.size()));
    const icu::UnicodeString result = normalizer->normalize(source, status);
    if (U_FAILURE(status)) return std::u32string(text);
    // The count is in code points, not UTF-16 units, so a surrogate pair takes one place. It is
    // taken from the result because normalising can change the length: U+00E9 becomes two scalars
    // in NFD.
    std::u32string scalars(static_cast<std::size_t>(result.countChar32()), U'\0');
    result.toUTF32(reinterpret_cast<UChar32*>(scalars.data()), static_cast<int32_t>(scalars.size()), status);
    return scalars;
}

} // namespace

std::u32string UnicodeNormalizer::nfc(std::u32string_view text) {
    return normalize(&icu::Normalizer2::getNFCInstance, text);
}

std::u32string UnicodeNormalizer::nfd(std::u32string_view text) {
    return normalize(&icu::Normalizer2::getNFDInstance, text);
}

std::u32string UnicodeNormalizer::nfkc(std::u32string_view text) {
    return normalize(&icu::Normalizer2::getNFKCInstance, text);
}

} // namespace qarvo
