/*
 * Converts typed values to the bytes and numbers a ConfigKey stores, and back. Integers and raw
 * bytes pass through the key's cipher here in both directions, while text, password and list reads
 * rely on ConfigKey's own read methods. The cipher gets the key's name and the value's name with
 * each value, so writer and reader must use the same pair. An absent value stays std::nullopt
 * throughout, which lets a caller tell it from zero or empty.
 */
#include "SettingsFiles/SettingsValues.h"

#include "SettingsFiles/SettingsStrings.h"

namespace qarvo::SettingsIO {

void writeIntValue(ConfigKey& key, const std::string& name, std::int64_t value) {
    // Going through the unsigned type makes a wide value wrap: 4294967295 is stored as -1.
    const auto bits = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    key.writeInt(name, key.cipher().scrambleInt(key.keyName(), name, bits));
}

void writeTextValue(ConfigKey& key, const std::string& name, const std::string& text) {
    // The count constructor is needed, as a "\0" literal would convert to an empty string.
    writeTextOrDefault(key, name, text.empty() ? std::string(1, '\0') : text);
}

void writeTextOrDefault(ConfigKey& key, const std::string& name, const std::string& text) {
    Bytes bytes = bytesOf(text);
    key.cipher().scrambleValue(key.keyName(), name, bytes, SettingsCipher::ScrambleMode::string);
    key.writeBytes(name, bytes);
}

void writePasswordValue(ConfigKey& key, const std::string& name, const std::string& password) {
    // The encoded password is written as text, so with encrypt-all it is scrambled on top of its
    // own encoding.
    writeTextValue(key, name, key.cipher().encodePassword(password));
}

void writeWordsValue(ConfigKey& key, const std::string& name, const std::vector<std::int64_t>& words,
                     std::size_t count) {
    Bytes bytes;
    for (std::size_t i = 0; i < count; ++i) {
        // Low byte first: 258 gives 02 01 00 00. Words beyond `count` are left out.
        const auto word = static_cast<std::uint32_t>(i < words.size() ? words[i] : 0);
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<std::uint8_t>(word >> shift));
    }
    writeBytesValue(key, name, std::move(bytes));
}

void writeBytesValue(ConfigKey& key, const std::string& name, Bytes bytes) {
    key.cipher().scrambleValue(key.keyName(), name, bytes, SettingsCipher::ScrambleMode::everyByte);
    key.writeBytes(name, bytes);
}

std::optional<std::int64_t> readIntValue(const ConfigKey& key, const std::string& name) {
    const auto stored = key.readInt(name);
    if (!stored) return std::nullopt;
    // The call that scrambled the number also restores it, so scrambleInt has to be its own
    // inverse.
    return key.cipher().scrambleInt(key.keyName(), name, *stored);
}

std::optional<std::string> readTextValue(const ConfigKey& key, const std::string& name) {
    const auto bytes = key.readString(name);
    if (!bytes) return std::nullopt;
    return decodeSettingString(*bytes);
}

std::optional<std::string> readPasswordValue(const ConfigKey& key, const std::string& name) {
    return key.readDecryptedString(name);
}

std::optional<std::vector<std::string>> readTextListValue(const ConfigKey& key, const std::string& name) {
    return key.readStringList(name);
}

std::optional<Bytes> readBytesValue(const ConfigKey& key, const std::string& name) {
    auto bytes = key.readBytes(name);
    if (!bytes) return std::nullopt;
    key.cipher().scrambleValue(key.keyName(), name, *bytes, SettingsCipher::ScrambleMode::everyByte);
    return bytes;
}

std::vector<std::int64_t> readWords(const Bytes& bytes, std::vector<std::int64_t> words) {
    // Stops at the first incomplete word: ten bytes fill two elements and the last two bytes are
    // ignored.
    for (std::size_t i = 0; i < words.size() && bytes.size() >= 4 * (i + 1); ++i) {
        const std::uint32_t word = static_cast<std::uint32_t>(bytes[4 * i]) |
                                   static_cast<std::uint32_t>(bytes[4 * i + 1]) << 8 |
                                   static_cast<std::uint32_t>(bytes[4 * i + 2]) << 16 |
                                   static_cast<std::uint32_t>(bytes[4 * i + 3]) << 24;
        // The signed cast turns FF FF FF FF into -1 instead of 4294967295.
        words[i] = static_cast<std::int32_t>(word);
    }
    return words;
}

} // namespace qarvo::SettingsIO
