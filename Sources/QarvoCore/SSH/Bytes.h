#pragma once
// Raw bytes of the SSH side: pipe payload, remote paths and command lines in the host's text code,
// which need not be UTF-8.
#include <cstdint>
#include <string_view>
#include <vector>

namespace qarvo {

using Bytes = std::vector<std::uint8_t>;

inline Bytes toBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

} // namespace qarvo
