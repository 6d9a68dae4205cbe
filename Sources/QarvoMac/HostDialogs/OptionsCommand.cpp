/*
 * Runs the options dialog and carries its result into the option store, the settings storage and
 * the main window. A cancelled dialog stops before anything is stored. After OK the pages are
 * read, the options saved, the storage switched if needed, and the window refreshed, in that
 * order.
 */
#include "HostDialogs/OptionsCommand.h"

#include "Dialogs/PropertySheet.h"
#include "Dialogs/RCDialogView.h"
#include "HostDialogs/OptionsDialog.h"
#include "Settings/AppLanguage.h"
#include "SettingsFiles/PortableSettings.h"

namespace qarvo {

OptionsCommand::OptionsCommand(MainWindowHooks& window, const DialogEnvironment& environment,
                               std::filesystem::path iniFile)
    : window_(window), env_(environment), iniFile_(std::move(iniFile)) {}

void OptionsCommand::showOptions() {
    OptionsDialog dialog(env_.optionStore.options, env_.seams);
    if (!dialog.sheet().runModal(window_.window())) return;
    apply(dialog);
}

void OptionsCommand::apply(OptionsDialog& dialog) {
    dialog.readPages();
    env_.optionStore.options = dialog.options();
    env_.optionStore.save();
    // Must follow the assignment above, since it compares the newly stored regType with the
    // storage in use.
    switchStorage();
    window_.applyDisplayOptions();
    window_.refreshLocalList();
    window_.resetTaskLogFont();
}

void OptionsCommand::switchStorage() {
    // Acts only when the wish and the current state differ: regType 1 with the INI file already
    // active, or regType 0 with it inactive, changes nothing and logs nothing.
    const bool wantsINI = env_.optionStore.options.regType == 1;
    if (!wantsINI && PortableSettings::isActive()) {
        PortableSettings::disable(env_.hostStore, env_.optionStore);
        window_.appendTaskLog(
            L("設定を INI ファイルでなく、このコンピューター (とキーリング) に保存するようにしました.",
              "Settings are now saved on this computer (and in the keyring) instead of the INI file."));
        return;
    }
    if (!wantsINI || PortableSettings::isActive()) return;
    try {
        PortableSettings::enable(iniFile_, env_.hostStore, env_.optionStore);
        const std::string path = iniFile_.string();
        window_.appendTaskLog(L("設定を INI ファイル (" + path + ") に保存するようにしました.",
                                "Settings are now saved in the INI file (" + path + ")."));
    } catch (const std::exception& error) {
        // The switch failed, so the choice is put back to 0 and saved again; otherwise the next
        // dialog would show the INI box ticked. The exception ends here, so apply still refreshes
        // the window.
        env_.optionStore.options.regType = 0;
        env_.optionStore.save();
        const std::string folder = iniFile_.parent_path().string();
        env_.seams.alerts->inform(L("INI ファイルに保存できません。アプリのあるフォルダ (" + folder +
                                        ") に書き込めるか確かめてください。\n\n" + error.what(),
                                    "Cannot save to the INI file. Check that the folder of the app (" +
                                        folder + ") is writable.\n\n" + error.what()),
                                  "", window_.window());
    }
}

} // namespace qarvo
