#pragma once
// The options command: runs the options dialog over the main window, stores the options on OK,
// moves the settings between this machine's stores and the portable INI file when the storage
// box asks for it, and re-applies the options to the window.
#include "HostDialogs/DialogEnvironment.h"
#include "HostDialogs/MainWindowHooks.h"

#include <filesystem>

namespace qarvo {

class OptionsDialog;

class OptionsCommand {
public:
    // `iniFile` is where a switch to the INI file writes it.
    OptionsCommand(MainWindowHooks& window, const DialogEnvironment& environment,
                   std::filesystem::path iniFile);

    void showOptions();
    // What showOptions does after OK, given the confirmed dialog.
    void apply(OptionsDialog& dialog);

private:
    void switchStorage();

    MainWindowHooks& window_;
    DialogEnvironment env_;
    std::filesystem::path iniFile_;
};

} // namespace qarvo
