#pragma once
// The seam for everything handed to other programs: web addresses and files opened by the desktop,
// viewers and helpers started detached. Tests record the calls instead (production: DesktopOpener).
#include <QUrl>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qarvo {

class Opener {
public:
    virtual ~Opener() = default;

    // Opens a web address in the default browser or a file URL with its default application.
    virtual bool openURL(const QUrl& url) = 0;
    // The name of the application the desktop opens the file with; none when it has none.
    virtual std::optional<std::string> applicationFor(const std::filesystem::path& file) = 0;
    // True when opening the file would run it as code (a program, a library, a Windows program or
    // installer, a Java archive, a desktop entry), so that a downloaded one is asked about first.
    virtual bool runsAsProgram(const std::filesystem::path& file) = 0;
    // Opens the file with the desktop's application for plain text; false when there is none or
    // it did not start.
    virtual bool openAsText(const std::filesystem::path& file) = 0;
    // Starts a program with this argument vector (never through a shell) and does not wait for
    // it; `environment` is added to this process's environment. False when it could not start.
    virtual bool startDetached(const std::string& program, const std::vector<std::string>& arguments,
                               const std::map<std::string, std::string>& environment = {}) = 0;
};

} // namespace qarvo
