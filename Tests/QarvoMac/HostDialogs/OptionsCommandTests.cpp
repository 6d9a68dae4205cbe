/*
 * Runs the whole options command against a temporary folder and a window that records its calls. A
 * test goes through runWith, which answers the modal dialog, and then compares the recorded calls,
 * the log lines and the files left on disk. Portable mode is reached through static calls and
 * outlives a fixture, so each test has to end outside it.
 */
#include "Dialogs/DialogWindow.h"
#include "Dialogs/PropertySheet.h"
#include "Dialogs/RCDialogView.h"
#include "HostDialogs/OptionsCommand.h"
#include "HostDialogs/OptionsDialog.h"
#include "Recorders.h"
#include "Settings/Keychain.h"
#include "SettingsFiles/PortableSettings.h"
#include "TempDir.h"

#include <QPushButton>
#include <gtest/gtest.h>

using namespace qarvo;
using namespace qarvo::test;

namespace {

class OptionsCommandTest : public ::testing::Test {
protected:
    // Members are built from top to bottom: the stores and the INI path need the folder, and the
    // command needs all the others. The folder is destroyed last.
    TempDir dir{"qarvo-options-command"};
    HostStore hosts{dir / "store"};
    OptionStore options{dir / "store"};
    ScriptedSeams seams;
    RecordingWindow window;
    FakeNetwork network;
    std::filesystem::path ini = dir / "app" / "qarvo.ini";
    OptionsCommand command{window, DialogEnvironment{hosts, options, seams.seams(), network}, ini};

    void TearDown() override {
        if (PortableSettings::isActive()) PortableSettings::leavePortableMode();
    }

    // Runs the command, changes the misc page's storage box to `ini` and presses OK or Cancel.
    void runWith(std::optional<bool> storeInINI, bool ok) {
        // The answer is queued before showOptions, which is what opens the dialog. With nullopt
        // the storage box stays as the dialog filled it.
        whenModal([storeInINI, ok](QWidget* window) {
            if (storeInINI) {
                auto* box = window->findChild<QAbstractButton*>("MISC_REGTYPE");
                box->setChecked(*storeInINI);
            }
            const QString title = ok ? "OK" : "Cancel";
            // Only direct children are searched, so a button inside a page is not pressed by
            // mistake.
            for (QPushButton* button : window->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
                if (button->text() == title) button->click();
        });
        command.showOptions();
    }
};

TEST_F(OptionsCommandTest, CancelStoresNothingAndTouchesNothing) {
    // Saving first gives the comparison a file; after Cancel its bytes must be the same.
    options.save();
    const std::string before = readFile(options.fileURL());
    runWith(true, false);
    EXPECT_EQ(readFile(options.fileURL()), before);
    EXPECT_TRUE(window.calls.empty());
    EXPECT_FALSE(PortableSettings::isActive());
}

TEST_F(OptionsCommandTest, OKWithoutChangesSavesOnceAndReappliesQuietly) {
    runWith(std::nullopt, true);
    EXPECT_TRUE(std::filesystem::exists(options.fileURL()));
    EXPECT_EQ(window.calls,
              (std::vector<std::string>{"applyDisplayOptions", "refreshLocalList", "resetTaskLogFont"}));
    EXPECT_TRUE(window.log.empty());
}

TEST_F(OptionsCommandTest, TheStorageBoxMovesTheSettingsToTheINIFileAndBack) {
    hosts.nodes = {HostNode::host(HostSetting())};
    const std::string id = hosts.nodes[0].asHost()->id;
    // The password is stored under the host's id before the move, so finding it at the end shows
    // that it survived both switches.
    Keychain::setPassword("moved around", id);
    runWith(true, true);
    ASSERT_TRUE(PortableSettings::isActive());
    EXPECT_TRUE(std::filesystem::exists(ini));
    EXPECT_EQ(window.log.back(), "Settings are now saved in the INI file (" + ini.string() + ").");
    EXPECT_EQ(options.options.regType, 1);

    runWith(false, true);
    EXPECT_FALSE(PortableSettings::isActive());
    EXPECT_FALSE(std::filesystem::exists(ini));
    EXPECT_EQ(window.log.back(),
              "Settings are now saved on this computer (and in the keyring) instead of the INI file.");
    EXPECT_EQ(Keychain::password(id), "moved around");
    // A second store on the same folder reads what was written, not what the command holds in
    // memory.
    EXPECT_EQ(OptionStore(dir / "store").options.regType, 0);
    // The keychain is not part of the temporary folder, so the entry is removed by hand.
    Keychain::remove(id);
}

TEST_F(OptionsCommandTest, AFailedSwitchSaysWhyAndKeepsTheSettingsHere) {
    // A plain file named "app" takes the place of the INI file's parent folder, so the INI file
    // cannot be created there.
    writeFile(dir / "app", "a file where the folder should be");
    runWith(true, true);
    EXPECT_FALSE(PortableSettings::isActive());
    ASSERT_EQ(alertTexts(*seams.alerts).size(), 1u);
    EXPECT_TRUE(alertTexts(*seams.alerts)[0].starts_with(
        "Cannot save to the INI file. Check that the folder of the app (" + (dir / "app").string() +
        ") is writable.\n\n"));
    EXPECT_EQ(OptionStore(dir / "store").options.regType, 0);
    EXPECT_TRUE(window.log.empty());
    // The OK itself still takes effect: the display options are applied although the switch
    // failed.
    EXPECT_EQ(window.calls.front(), "applyDisplayOptions");
}

} // namespace
