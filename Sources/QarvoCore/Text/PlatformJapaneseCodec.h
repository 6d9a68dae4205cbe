#pragma once
// The system's own code page 932 and EUC-JP converters (glibc iconv), opened once per process;
// they supply the repertoire the fast tables are built from.
#include <cstdint>
#include <span>

namespace qarvo {

class PlatformJapaneseCodec {
public:
    // The one scalar the bytes decode to in code page 932, or 0 when they decode to anything else.
    static char32_t decodeCP932(std::span<const std::uint8_t> bytes);
    // The same for EUC-JP.
    static char32_t decodeEUCJP(std::span<const std::uint8_t> bytes);
};

} // namespace qarvo
