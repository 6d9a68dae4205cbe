#pragma once
// The Unicode normalisation forms (ICU) on scalar strings.
#include <string>
#include <string_view>

namespace qarvo {

class UnicodeNormalizer {
public:
    static std::u32string nfc(std::u32string_view text);
    static std::u32string nfd(std::u32string_view text);
    static std::u32string nfkc(std::u32string_view text);
};

} // namespace qarvo
