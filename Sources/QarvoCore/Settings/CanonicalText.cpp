/*
 * Compares texts by bytes first and by their NFC forms only when the bytes differ.
 */
#include "Settings/CanonicalText.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace qarvo {

namespace {
icu::UnicodeString composed(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    icu::UnicodeString source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    // Checked before the normalizer is used, since it is not valid after a failure; the comparison
    // then falls back to the text as it stands.
    if (U_FAILURE(status)) return source;
    icu::UnicodeString result = nfc->normalize(source, status);
    return U_SUCCESS(status) ? result : source;
}
} // namespace

bool CanonicalText::equal(std::string_view a, std::string_view b) {
    // Equal bytes are the common case; only differing texts pay for normalisation.
    if (a == b) return true;
    return composed(a) == composed(b);
}

// Order and count matter: the same texts in another order are unequal.
bool CanonicalText::equal(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!equal(a[i], b[i])) return false;
    return true;
}

} // namespace qarvo
