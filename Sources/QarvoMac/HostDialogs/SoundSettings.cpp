/*
 * Finds a program that can show the sound settings and starts it. find tries the desktop's own
 * tool first and then a mixer application, filling one of the two fields; open tells them apart by
 * whether command is empty.
 */
#include "HostDialogs/SoundSettings.h"

#include "Platform/Process.h"
#include "Shell/DesktopApplications.h"
#include "Shell/Opener.h"

#include <QString>
#include <array>
#include <cstdlib>

namespace qarvo {
namespace {

struct DesktopTool {
    const char* desktop;
    std::vector<std::string> command;
};

// The settings tool of each desktop that has its own, opened at its sound page.
const std::array<DesktopTool, 5>& desktopTools() {
    // Built on the first call and shared by later ones.
    static const std::array<DesktopTool, 5> tools = {{
        {"GNOME", {"gnome-control-center", "sound"}},
        {"KDE", {"systemsettings", "kcm_pulseaudio"}},
        {"X-Cinnamon", {"cinnamon-settings", "sound"}},
        {"Cinnamon", {"cinnamon-settings", "sound"}},
        {"MATE", {"mate-volume-control"}},
    }};
    return tools;
}

// The desktop's tool, found on PATH; XDG_CURRENT_DESKTOP is a list of names, most specific first.
std::optional<std::vector<std::string>> desktopTool() {
    const char* current = std::getenv("XDG_CURRENT_DESKTOP");
    if (!current) return std::nullopt;
    // With "ubuntu:GNOME" the first name matches no row and the second selects
    // gnome-control-center. Letter case is ignored.
    for (const QString& name : QString(current).split(':', Qt::SkipEmptyParts))
        for (const DesktopTool& tool : desktopTools())
            if (name.compare(tool.desktop, Qt::CaseInsensitive) == 0) {
                const std::filesystem::path program = Process::findOnPath(tool.command.front());
                // A matching desktop whose tool is not installed ends the search without trying
                // later names, and find goes on to the mixer.
                if (program.empty()) return std::nullopt;
                std::vector<std::string> command = tool.command;
                // The full path replaces the bare name, so the program started is the one just
                // found.
                command.front() = program.string();
                return command;
            }
    return std::nullopt;
}

} // namespace

std::optional<SoundSettings> SoundSettings::find() {
    if (auto command = desktopTool())
        return SoundSettings{.command = std::move(*command), .desktopEntry = {}};
    if (auto mixer = DesktopApplications::firstOfCategory("Mixer"))
        return SoundSettings{.command = {}, .desktopEntry = std::move(*mixer)};
    return std::nullopt;
}

bool SoundSettings::open(Opener& opener) const {
    if (command.empty()) return opener.startApplication(desktopEntry);
    // The first element is the program and the rest are its arguments; for MATE the rest is empty.
    return opener.startDetached(command.front(), {command.begin() + 1, command.end()});
}

} // namespace qarvo
