#pragma once
// Case mapping and composition of UTF-8 names for transfers and mirrors: ICU's root locale, so a
// name converts the same way whatever language the user runs in.
#include <cstdint>
#include <string>
#include <string_view>

namespace qarvo {

struct NameText {
    static bool isAscii(std::string_view name);
    static std::string lower(std::string_view name);
    static std::string upper(std::string_view name);
    // Canonically composed (NFC); its UTF-8 bytes sort in code-point order.
    static std::string composed(std::string_view name);
    // The transfer option fnameCnv: 1 lower case, 2 upper case, anything else unchanged.
    static std::string convertCase(std::string_view name, std::int64_t fnameCnv);
};

} // namespace qarvo
