#include "SettingsFiles/TextDecoding.h"

#include "Text/IconvConverter.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace qarvo {
namespace {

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

std::string TextDecoding::lowercased(std::string_view text) {
    std::string result;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(result);
    return result;
}

std::u32string TextDecoding::scalarsOf(std::string_view utf8) {
    std::u32string scalars;
    for (std::size_t at = 0; at < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t scalar = length == 1 ? lead : lead & (0xFF >> (length + 1));
        for (std::size_t i = 1; i < length && at + i < utf8.size(); ++i)
            scalar = scalar << 6 | (static_cast<unsigned char>(utf8[at + i]) & 0x3F);
        scalars += scalar;
        at += length;
    }
    return scalars;
}

std::string TextDecoding::utf8Of(std::u32string_view scalars) {
    std::string text;
    for (const char32_t c : scalars) {
        if (c < 0x80) {
            text += static_cast<char>(c);
        } else if (c < 0x800) {
            text += static_cast<char>(0xC0 | c >> 6);
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            text += static_cast<char>(0xE0 | c >> 12);
            text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | c >> 18);
            text += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return text;
}

} // namespace qarvo
