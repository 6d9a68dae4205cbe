/*
 * Computes digests through OpenSSL's EVP interface, with a local MD4 for when OpenSSL offers none.
 * md5(), sha1() and sha256() go straight to evpDigest(); md4() first asks legacyMd4() and uses
 * md4Fallback() if that gives null. The fallback feeds md4Block() 64 bytes at a time, then one or
 * two padded blocks.
 */
#include "Platform/Digest.h"

#include <cstring>
#include <mutex>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <stdexcept>

namespace qarvo {
namespace {

template <size_t N> std::array<std::uint8_t, N> evpDigest(const EVP_MD* md, std::string_view data) {
    std::array<std::uint8_t, N> out{};
    unsigned int length = 0;
    if (!md || EVP_Digest(data.data(), data.size(), out.data(), &length, md, nullptr) != 1 || length != N)
        throw std::runtime_error("digest failed");
    return out;
}

// MD4 lives in the legacy provider; it is loaded into a private library context so the rest of
// the process keeps the default provider set.
const EVP_MD* legacyMd4() {
    // The static runs the lambda once, with thread-safe initialisation, and keeps the result. That
    // includes null: if the provider fails to load on the first call, the process stays with the
    // fallback. The context is not freed, because the cached digest depends on it.
    static const EVP_MD* md = []() -> const EVP_MD* {
        OSSL_LIB_CTX* context = OSSL_LIB_CTX_new();
        if (!context || !OSSL_PROVIDER_load(context, "legacy")) return nullptr;
        return EVP_MD_fetch(context, "MD4", nullptr);
    }();
    return md;
}

// s must be 1 to 31, since shifting a 32-bit value by 32 is undefined.
std::uint32_t rotateLeft(std::uint32_t x, int s) {
    return (x << s) | (x >> (32 - s));
}

void md4Block(std::uint32_t state[4], const std::uint8_t block[64]) {
    std::uint32_t x[16];
    // Words are assembled low byte first by shifts, so the host's byte order makes no difference.
    for (int i = 0; i < 16; ++i)
        x[i] = std::uint32_t(block[i * 4]) | std::uint32_t(block[i * 4 + 1]) << 8 |
               std::uint32_t(block[i * 4 + 2]) << 16 | std::uint32_t(block[i * 4 + 3]) << 24;
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    auto f = [](std::uint32_t x, std::uint32_t y, std::uint32_t z) { return (x & y) | (~x & z); };
    auto g = [](std::uint32_t x, std::uint32_t y, std::uint32_t z) { return (x & y) | (x & z) | (y & z); };
    auto h = [](std::uint32_t x, std::uint32_t y, std::uint32_t z) { return x ^ y ^ z; };
    static const int r1[4] = {3, 7, 11, 19}, r2[4] = {3, 5, 9, 13}, r3[4] = {3, 9, 11, 15};
    static const int order3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    for (int i = 0; i < 16; ++i) {
        std::uint32_t t = rotateLeft(a + f(b, c, d) + x[i], r1[i % 4]);
        a = d, d = c, c = b, b = t;
    }
    for (int i = 0; i < 16; ++i) {
        // Walks the words by columns: i = 0 to 4 gives k = 0, 4, 8, 12, 1.
        int k = (i % 4) * 4 + i / 4;
        std::uint32_t t = rotateLeft(a + g(b, c, d) + x[k] + 0x5A827999u, r2[i % 4]);
        a = d, d = c, c = b, b = t;
    }
    for (int i = 0; i < 16; ++i) {
        std::uint32_t t = rotateLeft(a + h(b, c, d) + x[order3[i]] + 0x6ED9EBA1u, r3[i % 4]);
        a = d, d = c, c = b, b = t;
    }
    state[0] += a, state[1] += b, state[2] += c, state[3] += d;
}

} // namespace

std::array<std::uint8_t, 16> Digest::md4Fallback(std::string_view data) {
    std::uint32_t state[4] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u};
    const std::uint64_t bitLength = std::uint64_t(data.size()) * 8;
    size_t offset = 0;
    for (; offset + 64 <= data.size(); offset += 64)
        md4Block(state, reinterpret_cast<const std::uint8_t*>(data.data()) + offset);
    std::uint8_t tail[128] = {};
    const size_t rest = data.size() - offset;
    std::memcpy(tail, data.data() + offset, rest);
    tail[rest] = 0x80;
    // The 0x80 byte and the 8 length bytes need 9 bytes after the rest: 55 + 9 = 64 fits one
    // block, while 56 needs a second.
    const size_t tailLength = rest < 56 ? 64 : 128;
    // The length is in bits, low byte first: for a 3-byte input it is 24, stored in tail[56].
    for (int i = 0; i < 8; ++i)
        tail[tailLength - 8 + i] = std::uint8_t(bitLength >> (8 * i));
    for (size_t block = 0; block < tailLength; block += 64)
        md4Block(state, tail + block);
    std::array<std::uint8_t, 16> out{};
    for (int i = 0; i < 16; ++i)
        out[i] = std::uint8_t(state[i / 4] >> (8 * (i % 4)));
    return out;
}

std::array<std::uint8_t, 16> Digest::md4(std::string_view data) {
    if (const EVP_MD* md = legacyMd4()) return evpDigest<16>(md, data);
    return md4Fallback(data);
}

std::array<std::uint8_t, 16> Digest::md5(std::string_view data) {
    return evpDigest<16>(EVP_md5(), data);
}
std::array<std::uint8_t, 20> Digest::sha1(std::string_view data) {
    return evpDigest<20>(EVP_sha1(), data);
}
std::array<std::uint8_t, 32> Digest::sha256(std::string_view data) {
    return evpDigest<32>(EVP_sha256(), data);
}

} // namespace qarvo
