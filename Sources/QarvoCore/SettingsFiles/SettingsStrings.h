#pragma once
// How the settings-file layer turns stored bytes into text and numbers; never fails.
#include "Platform/Bytes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qarvo::SettingsIO {

// UTF-8 when valid, else code page 932 when it decodes, else UTF-8 with replacement characters.
std::string decodeSettingString(std::string_view bytes);
inline std::string decodeSettingString(const Bytes& bytes) {
    return decodeSettingString(stringOf(bytes));
}
// Blanks skipped, an optional sign, digits up to the first other character; the low 32 bits of
// the number (so "4294967295" is -1); text without digits is 0.
std::int32_t parseDecimal(std::string_view text);
// The lines of a text split at LF, each without the CR before its LF; what follows the last LF is
// a line too, even when empty.
std::vector<std::string_view> textLines(std::string_view text);

} // namespace qarvo::SettingsIO
