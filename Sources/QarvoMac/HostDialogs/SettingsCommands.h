#pragma once
// The main window's settings-file commands: save and load the settings file, import WS_FTP sites,
// change the master password, export the hosts for FileZilla and WinSCP, and clear every setting.
// Each runs on the UI thread, asks through the dialog engine and the application's seams, and tells the user
// of every failure in an alert.
#include "HostDialogs/DialogEnvironment.h"
#include "HostDialogs/MainWindowHooks.h"

#include <filesystem>
#include <optional>
#include <string>

namespace qarvo {

class SettingsCommands {
public:
    // The user-defaults keys that clear all removes, in order.
    static const std::vector<std::string>& clearedDefaultsKeys();

    explicit SettingsCommands(MainWindowHooks& window,
                              const DialogEnvironment& environment = DialogEnvironment::standard());

    // True when no master password is set or the user typed it; false when they cancelled.
    bool verifyMasterPassword();

    void saveSettingsFile();
    void loadSettingsFile();
    void importWSFTPFile();
    void changeMasterPassword();
    void exportFileZillaFile();
    void exportWinSCPFile();
    void clearAllSettings();

private:
    std::string masterPassword() const;
    std::optional<std::string> askPassword(const std::string& templateName);
    std::optional<std::filesystem::path> openPanel(const std::string& title, const std::string& filter);
    std::optional<std::filesystem::path> savePanel(const std::string& title, const std::string& name,
                                                   const std::string& filter);
    // Asks whether the export carries the passwords (no unless the user says so) and warns when it does.
    bool askIncludePasswords();
    // Writes the file privately and in one step; a failure leaves the old file and is shown.
    bool writePrivateFile(const std::filesystem::path& file, const std::string& data);
    void alert(const std::string& message);
    void disconnectIfConnected();
    // A loaded file must not choose what "view" runs: new viewer programs are shown and asked for;
    // without a yes the user's own stay in `loaded`.
    void confirmViewerChanges(Options& loaded);

    MainWindowHooks& window_;
    DialogEnvironment env_;
};

} // namespace qarvo
