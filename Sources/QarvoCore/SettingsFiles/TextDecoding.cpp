/*
 * Wraps iconv and ICU so that settings code deals only in UTF-8 or Unicode scalars. The strict
 * decoders return none for bad input, which lets a caller try another encoding, while scalarsOf
 * replaces bad bytes.
 */
#include "SettingsFiles/TextDecoding.h"

#include "Text/IconvConverter.h"
#include "Text/ScalarDecoder.h"
#include "Text/ScalarEncoder.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace qarvo {
namespace {

// Each call builds its own converter, so no decoding state carries over between texts.
std::optional<std::string> convertToUtf8(std::string_view bytes, const char* encoding) {
    // At most three UTF-8 bytes stand for one input byte, so every failure is input that does not
    // decode.
    return IconvConverter("UTF-8", encoding).convert(bytes, bytes.size() * 3 + 16);
}

} // namespace

std::optional<std::string> TextDecoding::fromCP932(std::string_view bytes) {
    return convertToUtf8(bytes, "CP932");
}

std::optional<std::string> TextDecoding::fromUTF16LE(std::string_view bytes) {
    return convertToUtf8(bytes, "UTF-16LE");
}

std::optional<std::string> TextDecoding::fromUTF16BE(std::string_view bytes) {
    return convertToUtf8(bytes, "UTF-16BE");
}

std::string TextDecoding::lowercased(std::string_view text) {
    std::string result;
    // The root locale keeps the result the same on every system; under Turkish rules "I" would
    // become a dotless "ı".
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(result);
    return result;
}

std::u32string TextDecoding::scalarsOf(std::string_view utf8) {
    return ScalarDecoder::decodeAll(TextEncoding::utf8,
                                    {reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size()});
}

std::string TextDecoding::utf8Of(std::u32string_view scalars) {
    return ScalarEncoder::utf8String(scalars);
}

} // namespace qarvo
