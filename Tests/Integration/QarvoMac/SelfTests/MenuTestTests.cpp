// The menu test run by the real program: its log matches the expected log of each interface
// language, the About box is pictured at its own size, and the process ends with status 0.
#include "Dialogs/DialogWindow.h"
#include "Dialogs/RCDialogController.h"
#include "ModeProgram.h"
#include "QarvoMac/RecordingOpener.h"
#include "Shell/AboutDialog.h"

#include <gtest/gtest.h>

namespace qarvo {
namespace {

TEST(MenuTest, WritesTheExpectedLogOfEachLanguageAndPicturesTheAboutBox) {
    const QSize aboutSize = AboutDialog::make(std::make_shared<test::RecordingOpener>())->window()->size();
    for (const std::string language : {"en", "ja"}) {
        SCOPED_TRACE(language);
        test::TempHome home;
        const std::filesystem::path log = home.path() / "menu.log";
        const test::ModeRunResult run = test::runMode(
            home, {{"QARVO_MENU_TEST", log.string()}, {"QARVO_LANG", language}}, std::chrono::seconds(40));
        std::cout << "menu test (" << language << "): " << run.elapsed.count() << " ms\n";
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(test::readFile(log), test::readFile(std::string(QARVO_TEST_FIXTURES) +
                                                      "/SelfTest/menu-test." + language + ".log"));
        if (language == "en") {
            EXPECT_EQ(test::pictureProblem(log.string() + ".about.png", aboutSize), "");
        }
    }
}

} // namespace
} // namespace qarvo
