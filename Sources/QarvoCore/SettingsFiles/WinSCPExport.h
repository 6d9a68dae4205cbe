#pragma once
// Every host of the tree as a stored session of a WinSCP INI file, with folders, proxy settings and
// passwords in WinSCP's own simple password form.
#include "Settings/HostNode.h"
#include "Settings/Options.h"
#include "SettingsFiles/SettingsWriter.h"

#include <filesystem>
#include <string>
#include <vector>

namespace qarvo::SettingsIO {

// The session sections (empty for a tree without hosts). With `includePasswords`, asks for each
// host's password once, in output order, and writes it and the proxy password; without, asks for
// none and writes neither.
std::string winSCPIni(const std::vector<HostNode>& nodes, const PasswordSource& password,
                      const Options& options, bool includePasswords);
// Adds the sessions to the end of an existing WinSCP INI file, after a line break when the file
// does not end with one. The file is replaced atomically and kept private (0600), since it holds
// passwords. Throws std::system_error when the file cannot be read or written.
void appendWinSCPIni(const std::filesystem::path& file, const std::vector<HostNode>& nodes,
                     const PasswordSource& password, const Options& options, bool includePasswords);

} // namespace qarvo::SettingsIO
