#pragma once
// Turns the CR LF line ends of a download into LF, holding a CR at the end of a chunk until the
// next byte shows whether an LF follows; a lone CR stays.
#include <cstdint>
#include <span>
#include <vector>

namespace qarvo {

class CRLFDecoder {
public:
    std::vector<std::uint8_t> decode(std::span<const std::uint8_t> bytes, bool final);

private:
    bool pendingCR_ = false;
};

} // namespace qarvo
