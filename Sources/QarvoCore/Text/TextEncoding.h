#pragma once
// The byte code a scalar decoder reads or a scalar encoder writes.
#include <cstdint>

namespace qarvo {

enum class TextEncoding : std::uint8_t { sjis, jis, euc, utf8 };

} // namespace qarvo
