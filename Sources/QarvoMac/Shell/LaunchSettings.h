#pragma once
// Opening the settings at launch: the portable INI file when there is one (asking for its master
// password from the command line first, then in the dialog), else this machine's stores, which
// re-create the INI file when the options still record portable mode. Also the handler that
// reports failed writes of the INI file, once per run.
#include "Settings/StartupOptions.h"
#include "SettingsFiles/PortableSettings.h"
#include "Shell/AppSeams.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace qarvo {

class HostStore;
class OptionStore;

class LaunchSettings {
public:
    LaunchSettings(AppSeams seams, StartupOptions options, std::filesystem::path iniFile);

    // Installs the write-error handler and opens the settings as above.
    void open(HostStore& hostStore, OptionStore& optionStore);
    // The password source of the INI file: the command line's on the first try, then the dialog.
    std::optional<std::string> askMasterPassword(int attempt) const;

    const std::filesystem::path& iniFile() const { return iniFile_; }
    // The start-up options as kept after open(): without the master password.
    const StartupOptions& startupOptions() const { return options_; }

private:
    // The reported-once flag with what the alert needs; shared with the installed handler, which
    // lives as long as the process's settings.
    struct WriteErrorReport {
        WriteErrorReport(std::shared_ptr<Alerts> alerts, std::filesystem::path iniFile)
            : alerts(std::move(alerts)), iniFile(std::move(iniFile)) {}
        void show(const PortableSettingsError& error);

        std::shared_ptr<Alerts> alerts;
        std::filesystem::path iniFile;
        bool reported = false;
    };

    AppSeams seams_;
    StartupOptions options_;
    std::filesystem::path iniFile_;
    std::shared_ptr<WriteErrorReport> writeErrorReport_;
};

} // namespace qarvo
