#pragma once
// Turns every line end of an upload (LF, CR LF or a lone CR) into CR LF, across chunk boundaries.
#include <cstdint>
#include <span>
#include <vector>

namespace qarvo {

class CRLFEncoder {
public:
    std::vector<std::uint8_t> encode(std::span<const std::uint8_t> bytes);

private:
    // The last byte handled was a CR, so an LF that follows it belongs to the same line end.
    bool lastCR_ = false;
};

} // namespace qarvo
