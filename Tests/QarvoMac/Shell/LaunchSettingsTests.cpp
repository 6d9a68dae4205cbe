// Opening the settings at launch: the portable file with its master password, its re-creation,
// and the alerts a user sees (or does not).
#include "Dialogs/RCDialogController.h"
#include "Dialogs/RCDialogView.h"
#include "QarvoMac/ScriptedSeams.h"
#include "Settings/HostStore.h"
#include "Settings/OptionStore.h"
#include "SettingsFiles/SettingsIO.h"
#include "Shell/LaunchSettings.h"
#include "TempHome.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace qarvo {
namespace {

// Two pairs of stores keep source and target apart: fileHosts and fileOptions only supply the
// content of the portable file, while hostStore and optionStore are what a launch fills. A host
// named "from the file" in hostStore can therefore only have come from reading that file.
class LaunchSettingsTest : public ::testing::Test {
protected:
    // Held in an optional so that TearDown can end it early. It is declared first and so destroyed
    // last, after the lists its callback uses.
    std::optional<RCDialogController::AutoAnswerScope> dialogAnswers;
    void SetUp() override {
        HostSetting host;
        host.hostName = "from the file";
        fileHosts.nodes = {HostNode::host(host)};
        std::filesystem::create_directories(ini.parent_path());
        test::writeFile(ini, SettingsIO::exportIni(fileHosts, fileOptions, "file master"));
        // Each dialog's name is recorded, then the next typed password is entered and used up.
        // With none left the dialog is cancelled, so a repeated question ends instead of looping.
        dialogAnswers.emplace([this](const std::string& name, RCDialogController& dialog) {
            asked.push_back(name);
            if (typed.empty()) return std::optional<std::string>("IDCANCEL");
            dialog.view()->setText("INP_INPSTR", typed.front());
            typed.erase(typed.begin());
            return std::optional<std::string>("IDOK");
        });
    }
    // Portable mode and its error handler are static state, so either would carry over into the
    // next test if it were not reset here.
    void TearDown() override {
        dialogAnswers.reset();
        PortableSettings::leavePortableMode();
        PortableSettings::setOnWriteError(nullptr);
    }

    LaunchSettings launch(const std::vector<std::string>& arguments, const std::filesystem::path& file) {
        return LaunchSettings(seams.seams(), StartupOptions::parse(arguments), file);
    }

    test::TempHome home;
    test::ScriptedSeams seams;
    HostStore fileHosts{home.path() / "other"};
    OptionStore fileOptions{home.path() / "other"};
    HostStore hostStore{home.path() / "stores"};
    OptionStore optionStore{home.path() / "stores"};
    std::filesystem::path ini = home.path() / "app" / "qarvo.ini";
    std::vector<std::string> asked;
    std::vector<std::string> typed;
};

TEST_F(LaunchSettingsTest, TheCommandLinePasswordOpensTheFileWithoutAsking) {
    LaunchSettings settings = launch({"-z", "file master"}, ini);
    settings.open(hostStore, optionStore);
    EXPECT_EQ(settings.startupOptions().masterPassword, std::nullopt) << "kept no longer than it is used";
    EXPECT_TRUE(PortableSettings::isActive());
    // An empty list proves that no password dialog came up, because the callback records every
    // dialog it answers.
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(seams.alerts->shown.empty());
    ASSERT_EQ(hostStore.nodes.size(), 1u);
    EXPECT_EQ(hostStore.nodes[0].asHost()->hostName, "from the file");
}

TEST_F(LaunchSettingsTest, AWrongPasswordLeadsToTheDialogWhichCanOpenTheFile) {
    // One password is queued, so the first dialog succeeds and a second one would be cancelled.
    // The single recorded name below shows that the wrong argument led to just one question.
    typed = {"file master"};
    launch({"-z", "wrong"}, ini).open(hostStore, optionStore);
    EXPECT_EQ(asked, std::vector<std::string>{"masterpasswd_dlg"});
    EXPECT_TRUE(PortableSettings::isActive());
    EXPECT_TRUE(seams.alerts->shown.empty());
}

TEST_F(LaunchSettingsTest, ACancelledDialogAlertsAndKeepsThisMachinesStores) {
    // The bytes are taken before the launch to prove that a failed opening leaves the file as it
    // was.
    const std::string bytes = test::readFile(ini);
    launch({}, ini).open(hostStore, optionStore);
    EXPECT_EQ(asked, std::vector<std::string>{"masterpasswd_dlg"});
    EXPECT_FALSE(PortableSettings::isActive());
    EXPECT_TRUE(hostStore.nodes.empty());
    ASSERT_EQ(seams.alerts->shown.size(), 1u);
    EXPECT_EQ(seams.alerts->shown[0].message,
              "Could not read qarvo.ini. Starting with the settings on this computer.");
    // The full path comes first, followed by a blank line, and only then further text.
    EXPECT_TRUE(seams.alerts->shown[0].informativeText.starts_with(ini.string() + "\n\n"));
    EXPECT_EQ(test::readFile(ini), bytes);
}

TEST_F(LaunchSettingsTest, PortableModeWithoutItsFileMakesItAgainPrivately) {
    const std::filesystem::path again = home.path() / "new" / "qarvo.ini";
    // A regType of 1 asks for portable mode even though neither the file nor its folder exists
    // yet.
    optionStore.options.regType = 1;
    launch({}, again).open(hostStore, optionStore);
    ASSERT_TRUE(std::filesystem::exists(again));
    struct stat status {};
    ASSERT_EQ(::stat(again.c_str(), &status), 0);
    // The mask drops the file type bits of st_mode. What remains must be read and write for the
    // owner alone, because the file holds the user's settings.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_TRUE(PortableSettings::isActive());
    EXPECT_TRUE(seams.alerts->shown.empty());
    // No leftover temporary file beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(again.parent_path()), {}), 1);
}

TEST_F(LaunchSettingsTest, AFileThatCannotBeMadeReturnsToNormalModeSilently) {
    // A plain file stands where the parent folder would have to be, so creating the folder fails
    // whatever the permissions are.
    test::writeFile(home.path() / "blocker", "a file where a folder should be");
    optionStore.options.regType = 1;
    launch({}, home.path() / "blocker" / "qarvo.ini").open(hostStore, optionStore);
    EXPECT_FALSE(PortableSettings::isActive());
    EXPECT_EQ(optionStore.options.regType, 0);
    // A second store reads the same folder again, which shows that the return to normal mode was
    // saved and not only changed in memory.
    EXPECT_EQ(OptionStore(home.path() / "stores").options.regType, 0);
    EXPECT_TRUE(seams.alerts->shown.empty());
}

TEST_F(LaunchSettingsTest, NoFileAndNormalModeTouchNothing) {
    const std::filesystem::path none = home.path() / "none" / "qarvo.ini";
    // regType is left at its default here, so a missing file is no reason to create one.
    launch({}, none).open(hostStore, optionStore);
    EXPECT_FALSE(std::filesystem::exists(none));
    EXPECT_FALSE(PortableSettings::isActive());
    EXPECT_TRUE(seams.alerts->shown.empty());
}

TEST_F(LaunchSettingsTest, FailedWritesOfTheFileAlertOncePerRun) {
    launch({"-z", "file master"}, ini).open(hostStore, optionStore);
    // Without portable mode the saves below would not go to this file, and the test would prove
    // nothing.
    ASSERT_TRUE(PortableSettings::isActive());
    // The file's folder becomes a file: every later write fails.
    std::filesystem::remove_all(ini.parent_path());
    test::writeFile(ini.parent_path(), "not a folder");
    optionStore.options.transMode = "I";
    optionStore.save();
    // The second save fails in the same way but must stay silent; one alert in total is expected.
    optionStore.save();
    ASSERT_EQ(seams.alerts->shown.size(), 1u);
    EXPECT_EQ(seams.alerts->shown[0].message, "Could not save settings to qarvo.ini");
}

} // namespace
} // namespace qarvo
