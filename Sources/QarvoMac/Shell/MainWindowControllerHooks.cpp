// What the window's own views ask of it: typed, chosen and clicked paths, the focus and selection
// of the panes, and the entries of the local list.
#include "Platform/AppPaths.h"
#include "Settings/OptionStore.h"
#include "Shell/FileListPane.h"
#include "Shell/LocalFolder.h"
#include "Shell/MainWindowController.h"
#include "Shell/PathComboBox.h"

namespace qarvo {

std::filesystem::path MainWindowController::expandHome(const std::string& text) {
    if (text == "~") return AppPaths::home();
    if (text.starts_with("~/")) return AppPaths::home() / text.substr(2);
    return text;
}

void MainWindowController::chooseDirectory(bool remoteSide) {
    if (remoteSide) {
        const auto path =
            inputDialog("chdir_dlg", rc.string("IDS_MSGJPN073"), client ? sessionState.currentDirectory : "");
        if (path && !path->empty()) changeRemoteDirectory(*path);
        return;
    }
    FileChooser::Request request;
    request.title = rc.string("IDS_MSGJPN185");
    request.directory = localDir;
    request.parent = this;
    const auto folder = seams.files->chooseFolder(request);
    if (folder) setLocalDirectory(*folder);
}

void MainWindowController::localPathEntered(const std::string& text) {
    setLocalDirectory(expandHome(text));
}

// A typed or chosen remote path runs after the connection's current work, busy or not.
void MainWindowController::remotePathEntered(const std::string& text) {
    changeRemoteDirectory(text);
}

void MainWindowController::pathChosen(PathComboBox* box, const std::string& text) {
    if (box == localPath)
        setLocalDirectory(text);
    else
        changeRemoteDirectory(text);
}

void MainWindowController::pathSelected(const std::string& path, bool remoteSide) {
    if (busy) return;
    if (!remoteSide) {
        setLocalDirectory(path);
        return;
    }
    if (path.empty()) return;
    changeRemoteDirectory(path);
}

void MainWindowController::activatePane(bool remoteSide) {
    activeRemote = remoteSide;
    updateStatusBar();
}

void MainWindowController::selectionChanged() {
    updateStatusBar();
    updateControls();
}

bool MainWindowController::remoteParentAllowed() const {
    return isConnected() && !sessionState.currentDirectory.empty() && sessionState.currentDirectory != "/";
}

FileItem MainWindowController::localItem(const std::filesystem::path& entry) {
    return LocalFolder::entry(entry);
}

} // namespace qarvo
