#pragma once
// Turning the bytes of foreign settings files into UTF-8 text: the code page 932 and UTF-16LE
// decoders of the system, lower case and scalars.
#include <optional>
#include <string>
#include <string_view>

namespace qarvo {

struct TextDecoding {
    // The UTF-8 text of code page 932 bytes, or none when they do not decode.
    static std::optional<std::string> fromCP932(std::string_view bytes);
    // The UTF-8 text of UTF-16 little-endian (big-endian) bytes, or none when they do not decode.
    static std::optional<std::string> fromUTF16LE(std::string_view bytes);
    static std::optional<std::string> fromUTF16BE(std::string_view bytes);
    // Lower case, also beyond ASCII.
    static std::string lowercased(std::string_view text);
    // The Unicode scalars of UTF-8 text (bad bytes become U+FFFD), and back.
    static std::u32string scalarsOf(std::string_view utf8);
    static std::string utf8Of(std::u32string_view scalars);
};

} // namespace qarvo
