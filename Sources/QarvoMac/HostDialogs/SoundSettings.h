#pragma once
// What shows the system's sound settings on the running desktop: the settings tool of the desktop
// that XDG_CURRENT_DESKTOP names, when it is on PATH; otherwise a mixer application of the desktop
// (an entry of the "Mixer" category, as Xfce and others use).
#include <optional>
#include <string>
#include <vector>

namespace qarvo {

class Opener;

struct SoundSettings {
    // The tool with its arguments, or, when empty, the mixer's desktop entry.
    std::vector<std::string> command;
    std::string desktopEntry;

    // None when this desktop has nothing that shows its sound settings.
    static std::optional<SoundSettings> find();
    // Starts it without waiting; false when it did not start.
    bool open(Opener& opener) const;
};

} // namespace qarvo
