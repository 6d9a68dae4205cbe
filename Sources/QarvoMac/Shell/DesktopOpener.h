#pragma once
// Opens web addresses through QDesktopServices and files with the desktop's application choice
// through GIO, and starts programs with QProcess.
#include "Shell/Opener.h"

namespace qarvo {

class DesktopOpener : public Opener {
public:
    bool openURL(const QUrl& url) override;
    std::optional<std::string> applicationFor(const std::filesystem::path& file) override;
    bool runsAsProgram(const std::filesystem::path& file) override;
    bool openAsText(const std::filesystem::path& file) override;
    bool startDetached(const std::string& program, const std::vector<std::string>& arguments,
                       const std::map<std::string, std::string>& environment = {}) override;
};

} // namespace qarvo
