#pragma once
// What the quick-connect dialog's texts stand for: the one-off host (from the default settings) and
// the password to connect with, and the form of the host text that the history may keep.
#include "Settings/HostSetting.h"

#include <string>
#include <vector>

namespace qarvo {

struct QuickConnectTarget {
    HostSetting setting;
    std::string password;

    // `hostText` is already trimmed; `user` and `password` are as typed.
    static QuickConnectTarget make(const HostSetting& defaultSetting, const std::string& hostText,
                                   const std::string& user, const std::string& password, bool passive);

    // The host text without a password in a URL's user part; the user name stays.
    static std::string historyForm(const std::string& hostText);
    // The stored history with the text at its front, once, at most 20 entries.
    static std::vector<std::string> updatedHistory(std::vector<std::string> history,
                                                   const std::string& entry);
    // Spaces and tabs (not line ends) removed at both ends.
    static std::string trimmed(const std::string& text);
};

} // namespace qarvo
