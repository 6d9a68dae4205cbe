/*
 * Writes CR LF as soon as a CR or LF arrives and uses lastCR_, kept between calls, to swallow the
 * LF of a pair already written.
 */
#include "Text/CRLFEncoder.h"

#include <algorithm>

namespace qarvo {

namespace {

constexpr std::uint8_t cr = 0x0D;
constexpr std::uint8_t lf = 0x0A;

} // namespace

std::vector<std::uint8_t> CRLFEncoder::encode(std::span<const std::uint8_t> bytes) {
    const bool hasLineEnd =
        std::any_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == cr || b == lf; });
    // Plain copying is possible only if lastCR_ is clear; otherwise the loop must run to reset it.
    if (!hasLineEnd && !lastCR_) return {bytes.begin(), bytes.end()};
    std::vector<std::uint8_t> out;
    out.reserve(bytes.size() + bytes.size() / 16);
    for (const std::uint8_t byte : bytes) {
        if (byte == cr) {
            out.insert(out.end(), {cr, lf});
            lastCR_ = true;
        } else if (byte == lf) {
            if (!lastCR_) out.insert(out.end(), {cr, lf});
            lastCR_ = false;
        } else {
            out.push_back(byte);
            lastCR_ = false;
        }
    }
    return out;
}

} // namespace qarvo
