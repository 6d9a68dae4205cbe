#pragma once
// A typed view of one key of a settings tree: reads and writes values by name, undoing and applying
// the INI escapes, and applying the file's cipher where string values are scrambled or decrypted.
#include "SettingsFiles/RawSettings.h"
#include "SettingsFiles/SettingsCipher.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qarvo {

class ConfigKey {
public:
    // The tree and the cipher belong to the caller and outlive the key.
    ConfigKey(std::string keyName, RawSettings& raw, SettingsCipher& cipher)
        : keyName_(std::move(keyName)), raw_(&raw), cipher_(&cipher) {}

    const std::string& keyName() const { return keyName_; }
    RawSettings& raw() const { return *raw_; }
    SettingsCipher& cipher() const { return *cipher_; }

    // The sub key, only when the tree has it.
    std::optional<ConfigKey> subKey(const std::string& name) const;
    // A key below this one, whether it exists yet or not (writers create sections by writing).
    ConfigKey child(const std::string& name) const {
        return ConfigKey(keyName_ + "\\" + name, *raw_, *cipher_);
    }

    // INI form: the value text of the first line "name=value" with a non-empty value.
    std::optional<std::string> rawLine(const std::string& name) const;
    // Reads never unscramble integers and bytes; callers do that with the cipher.
    std::optional<std::int32_t> readInt(const std::string& name) const;
    std::optional<Bytes> readBytes(const std::string& name) const;
    // The bytes of a string value, unscrambled, trailing NULs removed.
    std::optional<Bytes> readString(const std::string& name) const;
    // A stored password decoded by the cipher.
    std::optional<std::string> readDecryptedString(const std::string& name) const;
    // A NUL-separated list, unscrambled; empty items dropped.
    std::optional<std::vector<std::string>> readStringList(const std::string& name) const;

    // Writes append a line to the INI section, never replace one.
    void writeInt(const std::string& name, std::int32_t value);
    void writeBytes(const std::string& name, const Bytes& value);
    void writeStringList(const std::string& name, const std::vector<std::string>& items);

private:
    const RawSettings::Value* registryValue(const std::string& name) const;

    std::string keyName_;
    RawSettings* raw_;
    SettingsCipher* cipher_;
};

} // namespace qarvo
