/*
 * Converts names through ICU: UTF-8 is turned into UTF-16, mapped or normalised there, and written
 * back as UTF-8. lower and composed first test for plain ASCII and skip ICU when they can, and
 * convertCase picks a mapping from the option's number.
 */
#include "Transfers/NameText.h"

#include <cstdint>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace qarvo {

namespace {

icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

} // namespace

bool NameText::isAscii(std::string_view name) {
    // The unsigned type matters: where plain char is signed, bytes from 0x80 up would be negative
    // and pass as ASCII.
    for (unsigned char c : name)
        if (c >= 0x80) return false;
    return true;
}

std::string NameText::lower(std::string_view name) {
    // The root locale maps ASCII as the C locale does; a mirror folds every name of both trees.
    if (isAscii(name)) {
        std::string out(name);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    icu::UnicodeString text = unicode(name);
    return utf8(text.toLower(icu::Locale::getRoot()));
}

std::string NameText::upper(std::string_view name) {
    // The result can be longer than the name: "ß" becomes "SS".
    icu::UnicodeString text = unicode(name);
    return utf8(text.toUpper(icu::Locale::getRoot()));
}

std::string NameText::composed(std::string_view name) {
    // ASCII is already composed; a mirror walk sorts many such names.
    if (isAscii(name)) return std::string(name);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    // When ICU fails, here or in normalize, the name comes back as it was, so the caller still has
    // a usable name.
    if (U_FAILURE(status)) return std::string(name);
    icu::UnicodeString result = nfc->normalize(unicode(name), status);
    return U_SUCCESS(status) ? utf8(result) : std::string(name);
}

std::string NameText::convertCase(std::string_view name, std::int64_t fnameCnv) {
    if (fnameCnv == 1) return lower(name);
    if (fnameCnv == 2) return upper(name);
    return std::string(name);
}

} // namespace qarvo
