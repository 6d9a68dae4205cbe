#pragma once
// Raw bytes: pipe payload, remote paths in the host's text code, file values, digests, ciphertext.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qarvo {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}
inline std::string stringOf(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

} // namespace qarvo
