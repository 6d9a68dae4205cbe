#pragma once
// The cipher of one settings file: the master-password check value, the encrypted form of stored
// passwords (writing the current form, reading all four), and the encrypt-all scramble of values.
// One cipher serves every key of one import or export.
#include "Platform/Bytes.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qarvo {

class SettingsCipher {
public:
    enum class Operation { encrypt, decrypt };
    enum class ScrambleMode {
        string,    // keeps every 0x00 and never makes one, so terminators and separators survive
        everyByte, // plain XOR with the keystream
    };
    using RandomSource = std::function<Bytes(std::size_t count)>;

    // The master password's bytes (the default master password for an empty text), at most 128,
    // cut at the first NUL. Clears the salt.
    void setMasterPassword(std::string_view text);
    // The salt becomes the value's four bytes, most significant first.
    void setSalt(std::int32_t value);
    void setSaltBytes(Bytes salt) { salt_ = std::move(salt); }
    void clearSalt() { salt_.reset(); }
    const std::optional<Bytes>& salt() const { return salt_; }
    const Bytes& password() const { return password_; }

    bool encryptSettings = false;
    RandomSource random = systemRandom;

    // The password, or the password, one 0x00 and the salt when a salt is set (also an empty one).
    Bytes keyMaterial() const;
    // The 40-character check string ("@" to "O") of the key material, stretched.
    std::string checkHash(int stretch) const;
    // 0 match (also for an empty stored text), 1 mismatch, 2 malformed stored text.
    int verifyCheck(std::string_view stored, int stretch) const;

    Bytes aesKey() const;
    // AES-256-CBC over whole blocks, nothing added or removed; none for a bad length or failure.
    std::optional<Bytes> aesCBC(Operation operation, const Bytes& iv, const Bytes& data) const;

    // The "0C" form of the password; the empty text when encryption fails.
    std::string encodePassword(std::string_view password) const;
    std::optional<Bytes> decodePassword(const Bytes& stored) const;
    static Bytes decodeOldForm(const Bytes& text);
    Bytes decodeXorForm(const Bytes& text) const;
    std::optional<Bytes> decodeAESForm(const Bytes& text) const;

    // Scrambles (or unscrambles: the operation is its own inverse) a value in place, keyed by the
    // key path, the value name, the key material; a no-op while encryptSettings is off.
    void scrambleValue(std::string_view keyPath, std::string_view name, Bytes& bytes,
                       ScrambleMode mode) const;
    std::int32_t scrambleInt(std::string_view keyPath, std::string_view name, std::int32_t value) const;

    // Each whole 4-byte group reversed; a shorter tail unchanged.
    static Bytes swapWords(Bytes bytes);
    static std::string lowercaseHex(const Bytes& bytes);
    // Bytes from the system's secure random source; throws RandomSourceError when it fails.
    static Bytes systemRandom(std::size_t count);

    static inline const std::string keyDerivationFirst = "Tq8!vLw3&hZ6#pKe";
    static inline const std::string keyDerivationSecond = "mR4%sJ9*uB2(xN5)";

private:
    Bytes keystreamBlock(std::uint32_t position, const Bytes& path, const Bytes& keyMaterial) const;

    Bytes password_;
    std::optional<Bytes> salt_;
};

} // namespace qarvo
