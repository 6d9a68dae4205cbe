#include "SettingsFiles/TextDecoding.h"

#include <cerrno>
#include <iconv.h>
#include <memory>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace qarvo {
namespace {

// The length of the well-formed sequence at the start of the bytes, or of its maximal invalid
// subpart as a negative number (at least one byte is always consumed).
int sequenceAt(std::string_view bytes, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return 1;
    int length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return -1;
    }
    for (int i = 1; i < length; ++i) {
        if (at + i >= bytes.size()) return -i;
        const unsigned char next = byte(at + i);
        const unsigned char min = i == 1 ? low : 0x80, max = i == 1 ? high : 0xBF;
        if (next < min || next > max) return -i;
    }
    return length;
}

struct IconvCloser {
    void operator()(void* handle) const { iconv_close(static_cast<iconv_t>(handle)); }
};

std::optional<std::string> convertToUtf8(std::string_view bytes, const char* encoding) {
    const iconv_t opened = iconv_open("UTF-8", encoding);
    if (opened == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    const std::unique_ptr<void, IconvCloser> handle(opened);
    std::string input(bytes);
    std::string output(input.size() * 3 + 16, '\0');
    char* in = input.data();
    std::size_t inLeft = input.size();
    char* out = output.data();
    std::size_t outLeft = output.size();
    // Output room is enough for any input (at most three UTF-8 bytes per input byte), so every
    // error here is an input that does not decode.
    if (iconv(opened, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1)) return std::nullopt;
    if (iconv(opened, nullptr, nullptr, &out, &outLeft) == static_cast<std::size_t>(-1)) return std::nullopt;
    output.resize(output.size() - outLeft);
    return output;
}

} // namespace

bool TextDecoding::isValidUtf8(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const int length = sequenceAt(bytes, at);
        if (length < 0) return false;
        at += length;
    }
    return true;
}

std::string TextDecoding::repairedUtf8(std::string_view bytes) {
    std::string result;
    result.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const int length = sequenceAt(bytes, at);
        if (length > 0) {
            result.append(bytes.substr(at, length));
            at += length;
        } else {
            result.append("\xEF\xBF\xBD");
            at += -length;
        }
    }
    return result;
}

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
