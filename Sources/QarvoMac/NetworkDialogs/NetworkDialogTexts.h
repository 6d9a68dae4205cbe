#pragma once
// The texts the network dialogs show in more than one place, in both languages.
#include "Settings/AppLanguage.h"

namespace qarvo::NetworkDialogTexts {

inline constexpr LocalizedText cancel{"キャンセル", "Cancel"};
inline constexpr LocalizedText modem{"モデム", "Modem"};

} // namespace qarvo::NetworkDialogTexts
