#include "Shell/DesktopOpener.h"

#include <QDesktopServices>
#include <QProcess>

namespace qarvo {

bool DesktopOpener::openURL(const QUrl& url) {
    return QDesktopServices::openUrl(url);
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
