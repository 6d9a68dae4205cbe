#pragma once
// The value kinds of the key layout on top of ConfigKey: each write scrambles as the kind says
// before it escapes, each read unscrambles after it unescapes (both no-ops while the cipher's
// encrypt-all scramble is off).
#include "SettingsFiles/ConfigKey.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qarvo::SettingsIO {

// Int, Bool, Byte and Char: a signed 32-bit number (a wider value is cut to its low 32 bits).
void writeIntValue(ConfigKey& key, const std::string& name, std::int64_t value);
// An empty text is written as one NUL ("\00"): the reader strips trailing NULs and takes it as
// present and empty, where "Name=" would read as missing and bring another value back.
void writeTextValue(ConfigKey& key, const std::string& name, const std::string& text);
// An empty text as "Name=", which the reader takes as missing, so its default applies.
void writeTextOrDefault(ConfigKey& key, const std::string& name, const std::string& text);
// The stored password form; even an empty password gives a value.
void writePasswordValue(ConfigKey& key, const std::string& name, const std::string& password);
// `count` signed 32-bit little-endian words; a missing element counts as 0.
void writeWordsValue(ConfigKey& key, const std::string& name, const std::vector<std::int64_t>& words,
                     std::size_t count);
// Raw bytes, scrambled byte by byte.
void writeBytesValue(ConfigKey& key, const std::string& name, Bytes bytes);

std::optional<std::int64_t> readIntValue(const ConfigKey& key, const std::string& name);
std::optional<std::string> readTextValue(const ConfigKey& key, const std::string& name);
std::optional<std::string> readPasswordValue(const ConfigKey& key, const std::string& name);
std::optional<std::vector<std::string>> readTextListValue(const ConfigKey& key, const std::string& name);
std::optional<Bytes> readBytesValue(const ConfigKey& key, const std::string& name);
// The words of the bytes into the elements of the array, which keeps its length; an element
// without four bytes of its own keeps its value.
std::vector<std::int64_t> readWords(const Bytes& bytes, std::vector<std::int64_t> words);

} // namespace qarvo::SettingsIO
