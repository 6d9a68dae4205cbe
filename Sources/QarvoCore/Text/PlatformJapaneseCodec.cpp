/*
 * Decodes one character's bytes to a scalar through iconv, with both entry points sharing
 * `decodeOne` and each keeping its own converter, which is built on the first call and reused.
 */
#include "Text/PlatformJapaneseCodec.h"

#include "Text/IconvConverter.h"

#include <algorithm>

namespace qarvo {

namespace {

char32_t decodeOne(IconvConverter& converter, std::span<const std::uint8_t> bytes) {
    const std::size_t length = std::min<std::size_t>(bytes.size(), 8);
    const auto output =
        converter.convert(std::string_view(reinterpret_cast<const char*>(bytes.data()), length), 16);
    // In UTF-32LE one scalar takes four bytes, so a failed conversion, no output or several
    // scalars all give 0.
    if (!output || output->size() != 4) return 0;
    const auto byte = [&](std::size_t i) { return char32_t(static_cast<unsigned char>((*output)[i])); };
    // Joined low byte first: 42 30 00 00 becomes 0x3042.
    return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
}

} // namespace

char32_t PlatformJapaneseCodec::decodeCP932(std::span<const std::uint8_t> bytes) {
    static IconvConverter converter("UTF-32LE", "CP932");
    return decodeOne(converter, bytes);
}

char32_t PlatformJapaneseCodec::decodeEUCJP(std::span<const std::uint8_t> bytes) {
    static IconvConverter converter("UTF-32LE", "EUC-JP");
    return decodeOne(converter, bytes);
}

} // namespace qarvo
