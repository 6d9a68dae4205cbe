/*
 * Turns a master password and an optional salt into check values, stored passwords and scrambled
 * settings. The check value and the keystream hash keyMaterial(), which takes in the salt, while
 * the AES key comes from the password alone. A salt has to be set after the password, because
 * setMasterPassword drops it. Reading a stored password picks one of four forms by its leading
 * bytes, and writing produces just the AES form. Undecodable passwords come back as none, whereas
 * a missing SHA-1 or a failed random source throws.
 */
#include "SettingsFiles/SettingsCipher.h"

#include "SettingsFiles/CipherDefaults.h"
#include "SettingsFiles/RandomSourceError.h"

#include <algorithm>
#include <memory>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace qarvo {
namespace {

// Counted in bytes, so the limit can fall inside a multi-byte character.
constexpr std::size_t maxPasswordBytes = 128;
// The keystream advances in steps of this size, and a check string has two characters for each of
// these bytes.
constexpr std::size_t digestLength = 20;

Bytes sha1(const Bytes& data) {
    // The buffer starts at the largest digest OpenSSL can return and shrinks to the reported
    // length.
    Bytes digest(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha1(), nullptr) != 1)
        throw std::runtime_error("SHA-1 is not available");
    digest.resize(length);
    return digest;
}

Bytes joined(Bytes first, const Bytes& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

int hexDigit(std::uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A pair that is not a hexadecimal number gives 0.
std::uint8_t hexPair(const Bytes& text, std::size_t at) {
    // Reads two bytes, so the caller must make sure that at + 1 still lies inside the text.
    const int high = hexDigit(text[at]), low = hexDigit(text[at + 1]);
    if (high < 0 || low < 0) return 0;
    return static_cast<std::uint8_t>(high << 4 | low);
}

Bytes cutAtNul(Bytes bytes) {
    bytes.erase(std::find(bytes.begin(), bytes.end(), 0), bytes.end());
    return bytes;
}

// Walks the oldest stored form: pairs of characters, each a byte split over two low nibbles and
// rotated by bits 4-5 of the first; a set lowest bit of the first means a filler follows.
template <typename Transform> Bytes walkOldForm(const Bytes& text, Transform transform) {
    Bytes output;
    for (std::size_t i = 0; i < text.size();) {
        const std::uint8_t c = text[i];
        // An odd character at the end is paired with 0 instead of reading past the text.
        const std::uint8_t d = i + 1 < text.size() ? text[i + 1] : 0;
        // Example: 0x52 0x4C joins to 0xC2, bits 4-5 of 0x52 give a rotation of 1, and the result
        // is 0x61, the letter a.
        std::uint8_t v = static_cast<std::uint8_t>((d & 0x0F) << 4 | (c & 0x0F));
        const int r = (c >> 4) & 3;
        if (r != 0) v = static_cast<std::uint8_t>(v >> r | v << (8 - r));
        // The transform gets the output index, since fillers make the text position drift away
        // from it.
        output.push_back(transform(v, output.size()));
        i += 2 + (c & 1);
    }
    return output;
}

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

} // namespace

void SettingsCipher::setMasterPassword(std::string_view text) {
    const std::string_view source = text.empty() ? std::string_view(CipherDefaults::masterPassword()) : text;
    Bytes bytes = bytesOf(source.substr(0, maxPasswordBytes));
    password_ = cutAtNul(std::move(bytes));
    // From here keyMaterial() is the bare password until a salt is set again.
    salt_.reset();
}

void SettingsCipher::setSalt(std::int32_t value) {
    // Shifting the unsigned form gives plain two's-complement bytes for negative values too: -2
    // becomes FF FF FF FE.
    const auto bits = static_cast<std::uint32_t>(value);
    salt_ = Bytes{static_cast<std::uint8_t>(bits >> 24), static_cast<std::uint8_t>(bits >> 16),
                  static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)};
}

Bytes SettingsCipher::keyMaterial() const {
    if (!salt_) return password_;
    Bytes material = password_;
    // setMasterPassword leaves no NUL in the password, so this first zero byte marks where the
    // salt begins and different pairs cannot run together into the same bytes.
    material.push_back(0);
    return joined(std::move(material), *salt_);
}

std::string SettingsCipher::checkHash(int stretch) const {
    const Bytes material = keyMaterial();
    Bytes digest = sha1(material);
    // stretch counts the extra rounds, so 0 leaves the plain SHA-1 of the material. Stored check
    // values depend on the exact order here: swap the words, append the material, hash.
    for (int round = 0; round < stretch; ++round)
        digest = sha1(joined(swapWords(digest), material));
    std::string text;
    for (const std::uint8_t byte : digest) {
        // High nibble first: byte 0x3A becomes "CJ".
        text.push_back(static_cast<char>(0x40 + (byte >> 4)));
        text.push_back(static_cast<char>(0x40 + (byte & 0x0F)));
    }
    return text;
}

int SettingsCipher::verifyCheck(std::string_view stored, int stretch) const {
    if (stored.empty()) return 0;
    // Testing the shape first tells damaged text apart from a wrong password and spares it the
    // stretching.
    const bool wellFormed =
        stored.size() == 2 * digestLength &&
        std::all_of(stored.begin(), stored.end(), [](char c) { return c >= 0x40 && c <= 0x4F; });
    if (!wellFormed) return 2;
    return stored == checkHash(stretch) ? 0 : 1;
}

// Two 20-byte digests make 40 bytes, of which the key keeps 32: the whole first digest and 12
// bytes of the second, each 4-byte word reversed. The salt plays no part, so changing it does not
// affect stored passwords.
Bytes SettingsCipher::aesKey() const {
    const Bytes first = sha1(joined(password_, bytesOf(keyDerivationFirst)));
    const Bytes second = sha1(joined(password_, bytesOf(keyDerivationSecond)));
    Bytes key = swapWords(joined(first, second));
    key.resize(32);
    return key;
}

std::optional<Bytes> SettingsCipher::aesCBC(Operation operation, const Bytes& iv, const Bytes& data) const {
    if (data.size() % 16 != 0 || iv.size() != 16) return std::nullopt;
    // No blocks means no work, so an empty input succeeds without any OpenSSL call.
    if (data.empty()) return Bytes{};
    const std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter> context(EVP_CIPHER_CTX_new());
    if (!context) return std::nullopt;
    const Bytes key = aesKey();
    const int encrypt = operation == Operation::encrypt ? 1 : 0;
    if (EVP_CipherInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, key.data(), iv.data(), encrypt) != 1)
        return std::nullopt;
    // OpenSSL pads by default, which would add a block when encrypting and reject unpadded text
    // when decrypting.
    EVP_CIPHER_CTX_set_padding(context.get(), 0);
    Bytes output(data.size() + 16);
    int moved = 0, finalMoved = 0;
    if (EVP_CipherUpdate(context.get(), output.data(), &moved, data.data(), static_cast<int>(data.size())) !=
        1)
        return std::nullopt;
    if (EVP_CipherFinal_ex(context.get(), output.data() + moved, &finalMoved) != 1) return std::nullopt;
    if (static_cast<std::size_t>(moved + finalMoved) != data.size()) return std::nullopt;
    output.resize(data.size());
    return output;
}

std::string SettingsCipher::encodePassword(std::string_view password) const {
    const Bytes plain = bytesOf(password);
    const std::size_t q = plain.size();
    // Whole blocks, at least two, so passwords of up to 32 bytes all give the same stored length.
    const std::size_t n = std::max<std::size_t>(32, (q + 15) / 16 * 16);
    Bytes buffer = plain;
    buffer.push_back(0);
    // Password, NUL and fill together make n + 16 bytes. A 5-byte password gives n = 32 and 42
    // random bytes, 48 in all.
    const Bytes fill = random(n + 15 - q);
    // The random source can be replaced, and a short answer would leave too few bytes for the IV
    // taken below.
    if (fill.size() != n + 15 - q) throw RandomSourceError();
    buffer.insert(buffer.end(), fill.begin(), fill.end());
    // The last 16 bytes become the IV and the first n the plaintext. A 32-byte password fills the
    // plaintext completely, so no terminator remains in it; decoding then keeps all 32 bytes.
    const Bytes iv(buffer.begin() + static_cast<std::ptrdiff_t>(n), buffer.end());
    buffer.resize(n);
    const auto encrypted = aesCBC(Operation::encrypt, iv, buffer);
    if (!encrypted) return {};
    return "0C" + lowercaseHex(iv) + ":" + lowercaseHex(*encrypted);
}

std::optional<Bytes> SettingsCipher::decodePassword(const Bytes& stored) const {
    if (stored.empty()) return std::nullopt;
    // The prefixed forms begin with '0', which is 0x30 and outside this range, so the two kinds
    // cannot be confused.
    if (stored[0] >= 0x40 && stored[0] <= 0x7F) return decodeOldForm(stored);
    if (stored.size() < 2 || stored[0] != '0') return std::nullopt;
    const Bytes rest(stored.begin() + 2, stored.end());
    switch (stored[1]) {
    case 'A':
        return decodeOldForm(rest);
    case 'B':
        return decodeXorForm(rest);
    case 'C':
        return decodeAESForm(rest);
    default:
        return std::nullopt;
    }
}

Bytes SettingsCipher::decodeOldForm(const Bytes& text) {
    return walkOldForm(text, [](std::uint8_t v, std::size_t) { return v; });
}

Bytes SettingsCipher::decodeXorForm(const Bytes& text) const {
    return walkOldForm(text, [this](std::uint8_t v, std::size_t index) {
        // The key repeats over the decoded bytes. An empty password must be caught before the
        // modulo, and then leaves the bytes unchanged.
        const std::uint8_t key = password_.empty() ? 0 : password_[index % password_.size()];
        return static_cast<std::uint8_t>(v ^ key);
    });
}

std::optional<Bytes> SettingsCipher::decodeAESForm(const Bytes& text) const {
    // Requires 32 digits of IV, the colon and at least one character more, which also keeps the
    // count below from wrapping around.
    if (text.size() <= 33 || text[32] != ':') return std::nullopt;
    Bytes iv;
    for (std::size_t at = 0; at < 32; at += 2)
        iv.push_back(hexPair(text, at));
    // For 97 characters this is 96 / 2 - 16 = 32 bytes. An unpaired last digit is ignored.
    const std::size_t count = (text.size() - 1) / 2 - 16;
    Bytes cipherText;
    for (std::size_t index = 0; index < count; ++index)
        cipherText.push_back(hexPair(text, 33 + 2 * index));
    auto plain = aesCBC(Operation::decrypt, iv, cipherText);
    if (!plain) return std::nullopt;
    // Removes the terminator and the random fill that encodePassword puts behind the password.
    return cutAtNul(std::move(*plain));
}

Bytes SettingsCipher::keystreamBlock(std::uint32_t position, const Bytes& path,
                                     const Bytes& keyMaterial) const {
    const std::uint32_t multiplier = CipherDefaults::scrambleMultiplier();
    Bytes counter;
    std::uint32_t x = position;
    // Each step starts from the byte-swapped result of the one before, so the 16 steps yield 64
    // bytes that all follow from the position.
    for (int step = 0; step < 16; ++step) {
        const std::uint32_t v = ~x * multiplier;
        for (int shift = 24; shift >= 0; shift -= 8)
            counter.push_back(static_cast<std::uint8_t>(v >> shift));
        x = __builtin_bswap32(v);
    }
    const Bytes w = sha1(joined(joined(counter, path), keyMaterial));
    // HMAC-SHA1 keyed by W over an empty message.
    Bytes inner(64, 0x36), outer(64, 0x5C);
    // The key has 20 bytes and the HMAC block 64; the missing key bytes count as zeros, so the
    // rest of both pads stays as it is.
    for (std::size_t i = 0; i < w.size(); ++i) {
        inner[i] ^= w[i];
        outer[i] ^= w[i];
    }
    return sha1(joined(outer, sha1(inner)));
}

void SettingsCipher::scrambleValue(std::string_view keyPath, std::string_view name, Bytes& bytes,
                                   ScrambleMode mode) const {
    if (!encryptSettings || bytes.empty()) return;
    // The value's location is part of the key, so a renamed or moved value can only be unscrambled
    // with its old path and name.
    Bytes path = bytesOf(keyPath);
    path.push_back('\\');
    const Bytes nameBytes = bytesOf(name);
    path.insert(path.end(), nameBytes.begin(), nameBytes.end());
    const Bytes material = keyMaterial();
    Bytes block;
    for (std::size_t p = 0; p < bytes.size(); ++p) {
        // Blocks are derived from the byte offset (0, 20, 40), not from a block number.
        if (p % digestLength == 0) block = keystreamBlock(static_cast<std::uint32_t>(p), path, material);
        const std::uint8_t k = block[p % digestLength];
        // Leaving both cases alone keeps the operation reversible. With k = 0x41, a 0x41 stays,
        // while 0x42 becomes 0x03 and a second pass turns it back.
        if (mode == ScrambleMode::string && (bytes[p] == 0 || bytes[p] == k)) continue;
        bytes[p] ^= k;
    }
}

std::int32_t SettingsCipher::scrambleInt(std::string_view keyPath, std::string_view name,
                                         std::int32_t value) const {
    if (!encryptSettings) return value;
    const auto bits = static_cast<std::uint32_t>(value);
    // Least significant byte first, the opposite of setSalt; the return below must use the same
    // order.
    Bytes bytes{static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
    // Zero bytes of an integer are data rather than terminators, so string mode would not fit
    // here.
    scrambleValue(keyPath, name, bytes, ScrambleMode::everyByte);
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
        static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24);
}

Bytes SettingsCipher::swapWords(Bytes bytes) {
    // Adding to the index instead of subtracting from the size avoids unsigned wraparound for
    // fewer than 4 bytes.
    for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4)
        std::reverse(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                     bytes.begin() + static_cast<std::ptrdiff_t>(at + 4));
    return bytes;
}

std::string SettingsCipher::lowercaseHex(const Bytes& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : bytes) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0F]);
    }
    return text;
}

Bytes SettingsCipher::systemRandom(std::size_t count) {
    Bytes bytes(count);
    // RAND_bytes reports success with 1 only.
    if (count > 0 && RAND_bytes(bytes.data(), static_cast<int>(count)) != 1) throw RandomSourceError();
    return bytes;
}

} // namespace qarvo
