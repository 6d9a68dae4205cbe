// The options' Sounds… button as a user meets it: the options dialog on an X screen of the test's
// own under a window manager, the pointer from outside the program (xdotool through XTest) after
// the focus has been in another program. On GNOME it starts GNOME's settings at the sound page, on
// Xfce the desktop's mixer; where nothing would show the sound settings the button is not there.
// The programs it starts are the test's own, which only note that they ran.
#include "Dialogs/DialogWindow.h"
#include "Dialogs/PropertySheet.h"
#include "HostDialogs/OptionsDialog.h"
#include "QarvoMac/ScreenInput.h"
#include "QarvoMac/ScreenUser.h"
#include "QarvoMac/WindowTestSupport.h"
#include "Shell/DesktopApplications.h"
#include "TempDir.h"

#include <QTabBar>
#include <QTabWidget>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace qarvo;
using namespace qarvo::test;
namespace fs = std::filesystem;

namespace {

class SoundsButtonByHand : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ScreenInput::available()) << "needs an X server and xdotool";
        static WindowManager windowManager;
        savedPath = std::getenv("PATH");
        // Only the test's own tools can be found.
        ::setenv("PATH", bin.path().c_str(), 1);
    }
    void TearDown() override {
        ::setenv("PATH", savedPath.c_str(), 1);
        ::unsetenv("XDG_CURRENT_DESKTOP");
    }

    // A program of that name on PATH, or a mixer's desktop entry, that notes its name when it runs.
    void install(const std::string& tool) {
        writeFile(bin / tool, "#!/bin/sh\necho \"${0##*/} $*\" >> '" + ran.string() + "'\n");
        fs::permissions(bin / tool, fs::perms::owner_all);
    }
    void installMixer() {
        install("mixer");
        writeFile(applications() / "qarvo-test-mixer.desktop",
                  "[Desktop Entry]\nType=Application\nName=Test Mixer\nCategories=AudioVideo;Audio;Mixer;\n"
                  "Exec=" +
                      (bin / "mixer").string() + " --sound\n");
    }

    static fs::path applications() { return fs::path(std::getenv("XDG_DATA_HOME")) / "applications"; }

    // Opens the options dialog, goes to its last page by hand and does `then` there; Cancel closes it.
    void atTheOtherPage(const std::function<void(ScreenUser&)>& then) {
        OptionsDialog dialog(Options{});
        elsewhere.focus();
        ScreenUser::act(
            [&](ScreenUser& user) {
                user.waitUntil([&] { return dialog.sheet().window()->isVisible(); }, "no options dialog");
                ScreenInput::pause(300);
                const QPoint tab = user.onUI([&] {
                    QTabBar* bar = dialog.sheet().tabs()->tabBar();
                    return bar->mapToGlobal(bar->tabRect(bar->count() - 1).center());
                });
                user.clickAt(tab);
                user.waitFor("MISC_WINPOS");
                then(user);
                user.press("Cancel");
            },
            [&] { dialog.sheet().runModal(); });
    }

    std::string savedPath;
    TempDir bin{"qarvo-sound-bin"};
    fs::path ran = bin / "ran.log";
    ElsewhereWindow elsewhere;
};

TEST_F(SoundsButtonByHand, OpensTheDesktopsSoundSettingsAndIsThereOnlyWhenSomethingWould) {
    ::setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
    if (!DesktopApplications::firstOfCategory("Mixer")) {
        bool shown = true;
        atTheOtherPage([&](ScreenUser& user) {
            shown = user.onUI([] { return ScreenUser::find("IDC_OPENSOUNDS") != nullptr; });
        });
        EXPECT_FALSE(shown) << "nothing on this desktop shows the sound settings";
    }

    install("gnome-control-center");
    atTheOtherPage([&](ScreenUser& user) {
        user.click("IDC_OPENSOUNDS");
        user.waitUntil([&] { return readFile(ran) == "gnome-control-center sound\n"; },
                       "GNOME's settings did not start");
    });
    EXPECT_EQ(readFile(ran), "gnome-control-center sound\n");

    fs::remove(ran);
    ::setenv("XDG_CURRENT_DESKTOP", "XFCE", 1);
    installMixer();
    ASSERT_TRUE(waitUntil([] { return DesktopApplications::firstOfCategory("Mixer").has_value(); }, 10000));
    atTheOtherPage([&](ScreenUser& user) {
        user.click("IDC_OPENSOUNDS");
        user.waitUntil([&] { return readFile(ran) == "mixer --sound\n"; }, "the mixer did not start");
    });
    EXPECT_EQ(readFile(ran), "mixer --sound\n");
}

} // namespace
