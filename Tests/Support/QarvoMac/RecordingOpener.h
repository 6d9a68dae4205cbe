#pragma once
// An opener that opens nothing: it records the addresses, the files opened as text and the
// programs with their arguments and environment, and answers `succeeds`; the desktop has an
// application (`application`) for a file exactly when `hasApplications` is true, and every file
// runs as a program when `programs` is.
#include "Shell/Opener.h"

#include <vector>

namespace qarvo::test {

class RecordingOpener : public Opener {
public:
    struct Started {
        std::string program;
        std::vector<std::string> arguments;
        std::map<std::string, std::string> environment;
    };

    std::vector<QUrl> opened;
    std::vector<std::filesystem::path> openedAsText;
    std::vector<Started> started;
    bool succeeds = true;
    bool hasApplications = true;
    std::string application = "Text Editor";
    bool programs = false;

    bool openURL(const QUrl& url) override;
    std::optional<std::string> applicationFor(const std::filesystem::path& file) override;
    bool runsAsProgram(const std::filesystem::path& file) override;
    bool openAsText(const std::filesystem::path& file) override;
    bool startDetached(const std::string& program, const std::vector<std::string>& arguments,
                       const std::map<std::string, std::string>& environment = {}) override;
};

} // namespace qarvo::test
