/*
 * Copies bytes through but withholds each CR in pendingCR_, the only state kept between calls,
 * until the next byte settles it.
 */
#include "Text/CRLFDecoder.h"

namespace qarvo {

namespace {

constexpr std::uint8_t cr = 0x0D;
constexpr std::uint8_t lf = 0x0A;

} // namespace

std::vector<std::uint8_t> CRLFDecoder::decode(std::span<const std::uint8_t> bytes, bool final) {
    std::vector<std::uint8_t> out;
    out.reserve(bytes.size() + 1);
    for (const std::uint8_t byte : bytes) {
        if (byte == cr) {
            // A second CR proves the held one was lone; the new one is held in its place.
            if (pendingCR_) out.push_back(cr);
            pendingCR_ = true;
        } else if (byte == lf) {
            out.push_back(lf);
            pendingCR_ = false;
        } else {
            if (pendingCR_) out.push_back(cr);
            out.push_back(byte);
            pendingCR_ = false;
        }
    }
    // No byte can follow the last chunk, so a held CR is released as a lone one.
    if (final && pendingCR_) {
        out.push_back(cr);
        pendingCR_ = false;
    }
    return out;
}

} // namespace qarvo
