#pragma once
// Reading the Windows registry editor's export of the Windows edition's settings into the registry
// form of the raw settings tree.
#include "SettingsFiles/RawSettings.h"

#include <optional>
#include <string_view>

namespace qarvo::SettingsIO {

// Looks at no more than the first 64 bytes.
bool isRegistryExport(std::string_view data);
// Throws SettingsIOError (unreadable) only when UTF-16 text does not decode; every other flaw is
// skipped line by line.
RawSettings parseRegistryExport(std::string_view data);
// The value of the text after a value line's "=", or none when it has no known form.
std::optional<RawSettings::Value> parseRegistryValue(std::string_view text, bool isAnsi);

} // namespace qarvo::SettingsIO
