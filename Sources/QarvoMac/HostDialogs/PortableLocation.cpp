/*
 * Gathers the arguments, the environment and the program's path as plain standard types and leaves
 * the choice between them to PortableSettings.
 */
#include "HostDialogs/PortableLocation.h"

#include "Platform/AppPaths.h"
#include "SettingsFiles/PortableSettings.h"

#include <QCoreApplication>
#include <QProcessEnvironment>

namespace qarvo {

std::filesystem::path PortableLocation::current() {
    std::vector<std::string> arguments;
    for (const QString& argument : QCoreApplication::arguments())
        arguments.push_back(argument.toStdString());
    std::map<std::string, std::string> environment;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    for (const QString& name : system.keys())
        environment[name.toStdString()] = system.value(name).toStdString();
    // The file name is fixed here, so a renamed program still yields the same path.
    const std::filesystem::path executable = AppPaths::executableFolder() / "qarvo";
    return PortableSettings::defaultURL(executable, arguments, environment);
}

} // namespace qarvo
