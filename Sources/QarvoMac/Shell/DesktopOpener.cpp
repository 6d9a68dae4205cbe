#include "Shell/DesktopOpener.h"

#include "Shell/DesktopApplications.h"

#include <QDesktopServices>
#include <QFile>
#include <QProcess>

namespace qarvo {

bool DesktopOpener::openURL(const QUrl& url) {
    if (!url.isLocalFile()) return QDesktopServices::openUrl(url);
    // The application the desktop names for the file is the one that starts, whatever helper
    // programs (xdg-open and its kin) this machine has or lacks. A fragment names a place in the
    // file (the manual's troubleshooting section): only the whole address keeps it.
    const std::filesystem::path file = QFile::encodeName(url.toLocalFile()).toStdString();
    const std::string address = url.hasFragment() ? url.toString(QUrl::FullyEncoded).toStdString() : "";
    return DesktopApplications::openWithDefaultFor(DesktopApplications::typeOf(file), file, address);
}

std::optional<std::string> DesktopOpener::applicationFor(const std::filesystem::path& file) {
    return DesktopApplications::defaultFor(DesktopApplications::typeOf(file));
}

bool DesktopOpener::runsAsProgram(const std::filesystem::path& file) {
    return DesktopApplications::runsAsProgram(DesktopApplications::typeOf(file));
}

bool DesktopOpener::openAsText(const std::filesystem::path& file) {
    return DesktopApplications::openWithDefaultFor("text/plain", file);
}

bool DesktopOpener::startDetached(const std::string& program, const std::vector<std::string>& arguments,
                                  const std::map<std::string, std::string>& environment) {
    QProcess process;
    process.setProgram(QString::fromStdString(program));
    QStringList list;
    for (const std::string& argument : arguments)
        list << QString::fromStdString(argument);
    process.setArguments(list);
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : environment)
        variables.insert(QString::fromStdString(name), QString::fromStdString(value));
    process.setProcessEnvironment(variables);
    process.setStandardInputFile(QProcess::nullDevice());
    return process.startDetached();
}

bool DesktopOpener::startApplication(const std::string& desktopEntry) {
    return DesktopApplications::start(desktopEntry);
}

} // namespace qarvo
