#pragma once
// Whether the master password that a file's cipher holds fits the check value in the file's root key.
#include "SettingsFiles/ConfigKey.h"

namespace qarvo::SettingsIO {

enum class CheckOutcome : int {
    accepted = 0, // also when the file has no check value
    wrongPassword = 1,
    malformed = 2, // the stored check value is not 40 characters from "@" to "O"
};

// Sets the cipher's salt from the file as a side effect and changes nothing else.
CheckOutcome checkMasterPassword(const ConfigKey& root, SettingsCipher& cipher);

} // namespace qarvo::SettingsIO
