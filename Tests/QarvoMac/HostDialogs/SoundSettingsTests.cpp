// What the options' Sounds… button starts on each desktop: the desktop's own settings tool at its
// sound page, chosen by XDG_CURRENT_DESKTOP (a list, most specific name first, in any case) and
// found on PATH; a desktop whose tool is missing, or a desktop without one, gets none of them.
#include "HostDialogs/SoundSettings.h"
#include "QarvoMac/RecordingOpener.h"
#include "TempDir.h"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace qarvo;
using namespace qarvo::test;
namespace fs = std::filesystem;

namespace {

// Sets an environment variable for the life of the object, or removes it for nullptr.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedVariable() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

} // namespace

TEST(SoundSettings, TheDesktopsOwnToolAtItsSoundPage) {
    const TempDir bin{"qarvo-sound-tools"};
    for (const char* tool :
         {"gnome-control-center", "systemsettings", "cinnamon-settings", "mate-volume-control"}) {
        writeFile(bin / tool, "#!/bin/sh\n");
        fs::permissions(bin / tool, fs::perms::owner_all);
    }
    const ScopedVariable path("PATH", bin.path().c_str());
    const struct {
        const char* desktop;
        std::vector<std::string> command;
    } cases[] = {
        {"GNOME", {(bin / "gnome-control-center").string(), "sound"}},
        {"ubuntu:GNOME", {(bin / "gnome-control-center").string(), "sound"}},
        {"KDE", {(bin / "systemsettings").string(), "kcm_pulseaudio"}},
        {"X-Cinnamon", {(bin / "cinnamon-settings").string(), "sound"}},
        {"mate", {(bin / "mate-volume-control").string()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desktop);
        const ScopedVariable desktop("XDG_CURRENT_DESKTOP", c.desktop);
        const std::optional<SoundSettings> found = SoundSettings::find();
        ASSERT_TRUE(found);
        EXPECT_EQ(found->command, c.command);
        RecordingOpener opener;
        EXPECT_TRUE(found->open(opener));
        ASSERT_EQ(opener.started.size(), 1u);
        EXPECT_EQ(opener.started[0].program, c.command.front());
        EXPECT_EQ(opener.started[0].arguments,
                  std::vector<std::string>(c.command.begin() + 1, c.command.end()));
    }

    fs::remove(bin / "gnome-control-center");
    for (const char* desktop : {"GNOME", "XFCE", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(desktop ? desktop : "no desktop named");
        const ScopedVariable named("XDG_CURRENT_DESKTOP", desktop);
        const std::optional<SoundSettings> found = SoundSettings::find();
        EXPECT_TRUE(!found || found->command.empty()) << "a mixer of the desktop at most";
    }
}
