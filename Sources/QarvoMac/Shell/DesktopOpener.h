#pragma once
// Opens addresses and files through QDesktopServices, asks the desktop's application choice
// through GIO and starts programs with QProcess.
#include "Shell/Opener.h"

namespace qarvo {

class DesktopOpener : public Opener {
public:
    bool openURL(const QUrl& url) override;
    bool hasApplicationFor(const std::filesystem::path& file) override;
    bool openAsText(const std::filesystem::path& file) override;
    bool startDetached(const std::string& program, const std::vector<std::string>& arguments,
                       const std::map<std::string, std::string>& environment = {}) override;
};

} // namespace qarvo
