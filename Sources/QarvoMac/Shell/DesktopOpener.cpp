#include "Shell/DesktopOpener.h"

#include "Shell/DesktopApplications.h"

#include <QDesktopServices>
#include <QMimeDatabase>
#include <QProcess>

namespace qarvo {
namespace {

// By name and, where the name says nothing, by content, as a file manager decides.
std::string mimeTypeOf(const std::filesystem::path& file) {
    return QMimeDatabase().mimeTypeForFile(QString::fromStdString(file.string())).name().toStdString();
}

} // namespace

bool DesktopOpener::openURL(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

bool DesktopOpener::hasApplicationFor(const std::filesystem::path& file) {
    return DesktopApplications::hasDefaultFor(mimeTypeOf(file));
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

} // namespace qarvo
