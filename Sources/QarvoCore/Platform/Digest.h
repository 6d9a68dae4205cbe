#pragma once
// Message digests over byte strings: MD4 (one-time passwords), MD5, SHA-1 and SHA-256.
#include <array>
#include <cstdint>
#include <string_view>

namespace qarvo {

struct Digest {
    static std::array<std::uint8_t, 16> md4(std::string_view data);
    static std::array<std::uint8_t, 16> md5(std::string_view data);
    static std::array<std::uint8_t, 20> sha1(std::string_view data);
    static std::array<std::uint8_t, 32> sha256(std::string_view data);
    // Our own MD4, used when the crypto library's legacy provider is not installed.
    static std::array<std::uint8_t, 16> md4Fallback(std::string_view data);
};

} // namespace qarvo
