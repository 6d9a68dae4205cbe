#pragma once
// Reads the key tree of one settings file (this system's INI file or the Windows edition's registry
// export) into the settings it holds, with the rules that adapt files of older Windows editions.
#include "SettingsFiles/ConfigKey.h"
#include "SettingsFiles/ImportedSettings.h"
#include "SettingsFiles/MasterPasswordCheck.h"
#include "SettingsFiles/SettingsLayout.h"

#include <set>
#include <string>

namespace qarvo::SettingsIO {

// Throws SettingsIOError (corruptSettings) when the encrypt-all verification value is wrong. The
// cipher holds the accepted master password; its encrypt-all scramble is off again on return.
ImportedSettings readSettings(const ConfigKey& root, RawSettings& raw, SettingsCipher& cipher,
                              CheckOutcome outcome);

void readOptionField(const ConfigKey& key, const std::string& name, const OptionField& field,
                     Options& options);
// The host-table values and the values every host key shares ("LocalDir", "Sort", "Password",
// the fields of our own and the stored id, which is taken only when it is well-formed and not yet
// in `usedIds`).
void readHostFields(const ConfigKey& key, HostSetting& host, std::string& password, int version,
                    bool readPassword, const std::string& anonymousPassword, std::set<std::string>& usedIds);
void parseListFont(const std::string& text, Options& options);

} // namespace qarvo::SettingsIO
