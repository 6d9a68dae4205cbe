#pragma once
// Writes the settings of the stores (host tree, default host, options with the connection history,
// passwords) as a settings file protected by a master password: a check value instead of the
// password, every password encrypted and, with encrypt-all, every value below the root scrambled.
#include "SettingsFiles/ConfigKey.h"
#include "SettingsFiles/SettingsLayout.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qarvo::SettingsIO {

// The clear-text password of a host, empty when it has none.
using PasswordSource = std::function<std::string(const HostSetting&)>;

// The INI data; an empty master password stands for the built-in default, an absent encrypt-all
// choice follows the options. Writes no file; throws only RandomSourceError.
std::string exportIni(const std::vector<HostNode>& nodes, const HostSetting& defaultSetting,
                      const Options& options, const PasswordSource& password,
                      const std::string& masterPassword, std::optional<bool> encryptAll, int currentHost);
std::string writeSettings(const std::vector<HostNode>& nodes, const HostSetting& defaultSetting,
                          const Options& options, const PasswordSource& password,
                          const std::string& masterPassword, std::optional<bool> encryptAll, int currentHost);

// How an empty "LocalDir" is written: as missing, which the reader of the default host and of a
// history entry takes as the default local path, or as empty (a host below the default host).
enum class EmptyLocalDir { isDefault, isEmpty };

// The host-table values that differ from the base, "LocalDir", "Password" (when given), "Sort",
// then the fields of our own that differ and the host's id.
void writeHostFields(ConfigKey& key, const HostSetting& host, const HostSetting& base,
                     const std::optional<std::string>& password, EmptyLocalDir emptyLocalDir);
void writeOptionField(ConfigKey& key, const std::string& name, const OptionField& field,
                      const Options& options);

// The random source of exports: the system's secure random bytes.
Bytes exportRandom(std::size_t count);

} // namespace qarvo::SettingsIO
