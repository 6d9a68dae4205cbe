/*
 * Decides where the settings come from at launch and reports trouble with the INI file. open()
 * installs the write-error handler before it touches the file, so writes made while opening are
 * covered. A file that exists settles the matter even when it can't be read; only without one does
 * regType 1 lead to a new file. askMasterPassword() serves PortableSettings::open() as its
 * password callback.
 */
#include "Shell/LaunchSettings.h"

#include "Dialogs/RCDialogController.h"
#include "Dialogs/RCDialogView.h"
#include "Platform/ScopeGuard.h"
#include "Platform/SecretWipe.h"
#include "Settings/AppLanguage.h"
#include "Settings/OptionStore.h"

namespace qarvo {

// The report is built from the members because the parameters have been moved from by then; this
// relies on writeErrorReport_ being declared after them.
LaunchSettings::LaunchSettings(AppSeams seams, StartupOptions options, std::filesystem::path iniFile)
    : seams_(std::move(seams)), options_(std::move(options)), iniFile_(std::move(iniFile)),
      writeErrorReport_(std::make_shared<WriteErrorReport>(seams_.alerts, iniFile_)) {}

void LaunchSettings::open(HostStore& hostStore, OptionStore& optionStore) {
    // The command line's master password serves this one opening; the portable settings keep
    // the password they accepted.
    const ScopeGuard forget([this]() noexcept { wipeSecret(options_.masterPassword); });
    // The handler holds the report and not this, so it may outlive the LaunchSettings object.
    const std::shared_ptr<WriteErrorReport> report = writeErrorReport_;
    PortableSettings::setOnWriteError([report](const PortableSettingsError& error) { report->show(error); });
    std::error_code ignored;
    if (std::filesystem::exists(iniFile_, ignored)) {
        try {
            PortableSettings::open(iniFile_, hostStore, optionStore,
                                   [this](int attempt) { return askMasterPassword(attempt); });
        } catch (const std::exception& error) {
            seams_.alerts->inform(L("qarvo.ini を読めませんでした。このコンピューターの設定で起動します。",
                                    "Could not read qarvo.ini. Starting with the settings on this computer."),
                                  iniFile_.string() + "\n\n" + error.what());
        }
        // Also reached after a failed open, so enable() never runs over an INI file that was found
        // but not readable.
        return;
    }
    if (optionStore.options.regType != 1) return;
    try {
        PortableSettings::enable(iniFile_, hostStore, optionStore);
    } catch (const std::exception&) {
        // The file cannot be made again: back to this machine's stores, without a word.
        optionStore.options.regType = 0;
        optionStore.save();
    }
}

std::optional<std::string> LaunchSettings::askMasterPassword(int attempt) const {
    if (attempt == 0 && options_.masterPassword) return options_.masterPassword;
    RCDialogController dialog("masterpasswd_dlg");
    // Cancelling gives nullopt, which differs from the empty string of an empty entry.
    if (dialog.runModal() != "IDOK") return std::nullopt;
    return dialog.view()->text("INP_INPSTR");
}

void LaunchSettings::WriteErrorReport::show(const PortableSettingsError& error) {
    if (reported) return;
    // Set before the alert, so a write that fails while the alert is open adds no second one.
    reported = true;
    alerts->inform(L("設定を qarvo.ini に保存できませんでした", "Could not save settings to qarvo.ini"),
                   iniFile.string() + "\n\n" + error.what());
}

} // namespace qarvo
