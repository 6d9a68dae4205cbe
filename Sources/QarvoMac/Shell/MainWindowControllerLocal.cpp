// The local folder list, folder changes from the panes, item opening and the one-line input dialog.
#include "Dialogs/RCDialogController.h"
#include "Dialogs/RCDialogView.h"
#include "FTP/FTPClient.h"
#include "Platform/AppPaths.h"
#include "Platform/SafeName.h"
#include "Settings/AppLanguage.h"
#include "Settings/OptionStore.h"
#include "Shell/FileListOrder.h"
#include "Shell/FileListPane.h"
#include "Shell/LocalFolder.h"
#include "Shell/MainWindowController.h"
#include "Shell/PathComboBox.h"

#include <QApplication>
#include <QPointer>
#include <QUrl>
#include <sys/stat.h>

namespace qarvo {

namespace {

QUrl fileURL(const std::filesystem::path& path) {
    return QUrl::fromLocalFile(QString::fromLocal8Bit(path.c_str()));
}

// stat() follows links, so a link to a folder counts as one. A missing or unreadable path makes
// stat() fail, which gives false rather than an exception.
bool isFolder(const std::filesystem::path& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string displayText(const std::filesystem::path& path) {
    return QString::fromUtf8(path.c_str()).toStdString();
}

} // namespace

void MainWindowController::refreshLocalList() {
    auto listing = LocalFolder::read(localDir);
    // A failed read is only logged. The pane still takes whatever items came back, and the path
    // box and status bar still move to localDir.
    if (listing.problem)
        appendTaskLog(L("ローカルのフォルダを読めません: ", "Cannot read the local folder ") +
                      displayText(localDir) + " (" + *listing.problem + ")");
    if (OptionStore::shared().options.dispDrives)
        for (FileItem& drive : LocalFolder::volumes())
            listing.items.push_back(std::move(drive));
    local->localIconBase = localDir;
    local->allItems = std::move(listing.items);
    local->refresh();
    localPath->setText(localDir.string());
    localPath->remember(localDir.string());
    updateStatusBar();
}

// A path that is not a folder gives a beep and false, with localDir and the list left as they
// were. On success the list is read again even if the folder is the same, so this also works as a
// reload.
bool MainWindowController::setLocalDirectory(const std::filesystem::path& folder) {
    if (!isFolder(folder)) {
        QApplication::beep();
        return false;
    }
    // The clean-up is purely textual and does not look at the disk: "/a/b/../c/" becomes "/a/c/".
    localDir = std::filesystem::path(folder).lexically_normal();
    // Normalising keeps a trailing slash, and parent_path() of "/a/c/" is "/a/c", so only the
    // slash goes. The size test spares the root "/", which must stay as it is.
    if (localDir.string().size() > 1 && localDir.string().ends_with("/")) localDir = localDir.parent_path();
    refreshLocalList();
    return true;
}

// The order of the cases matters. Drives come first because they open by fullPath, not by name;
// folders come next, whatever dclickOpen says. Files are then opened or transferred depending on
// that option.
void MainWindowController::openItem(const FileItem& item, bool remoteSide) {
    const bool open = OptionStore::shared().options.dclickOpen;
    if (!remoteSide && item.isDrive && item.fullPath) {
        setLocalDirectory(*item.fullPath);
    } else if (item.isDirectory) {
        // A link's ".." leads to its target's parent: only a listed folder is gone back from by name.
        changeDirectory(remoteSide, item.name, !item.isLink);
    } else if (open && remoteSide) {
        // Stands before the test of operations because opening a remote file does not use those
        // handlers.
        openRemoteFile(item);
    } else if (!operations) {
        return;
    } else if (!open) {
        // This one item, whatever else is selected.
        const CommandHandlers::Items one = {item};
        if (remoteSide)
            CommandHandlers::call(operations->download, one, false, CommandHandlers::Folder{});
        else
            CommandHandlers::call(operations->upload, one, false, CommandHandlers::Folder{});
    } else if (SafeName::isSingleComponent(item.name)) {
        // The name is joined to localDir, so it has to be a single path component. Other names are
        // passed over without a message.
        CommandHandlers::call(operations->openInViewer, localDir / item.name, 0);
    }
}

// Downloads the file into a folder below the private temp folder and hands it to openDownloaded()
// once the transfer has succeeded. The remote name becomes the local file name, which is why it is
// checked first.
void MainWindowController::openRemoteFile(const FileItem& item) {
    if (!SafeName::isSingleComponent(item.name)) {
        appendTaskLog(L("このファイル名はローカルでは使えません: ", "This name cannot be used locally: ") +
                      item.name);
        return;
    }
    std::filesystem::path target;
    try {
        // create_directories() accepts a folder that already exists. Real failures throw, and the
        // handler below logs them and gives up before any transfer starts.
        const auto folder = AppPaths::privateTempFolder() / "file";
        std::filesystem::create_directories(folder);
        target = folder / item.name;
    } catch (const std::exception& error) {
        appendTaskLog(error.what());
        return;
    }
    // The job gets its own copy, so options changed while it waits or runs do not affect this
    // download.
    const Options options = *optionsSnapshot();
    runFTP(
        [name = item.name, target, options](FTPClient& session) {
            // "A" forces text mode and "I" forces binary; with any other value isAscii() decides
            // by the file name.
            const bool ascii =
                options.transMode == "A" || (options.transMode != "I" && options.isAscii(name));
            session.download(name, target, ascii, 0, [](std::int64_t) {});
        },
        [window = QPointer(this), target](bool success) {
            // The window may be gone by the time the transfer ends, so the guarded pointer is
            // tested before use.
            if (success && window) window->openDownloaded(target);
        });
}

void MainWindowController::openDownloaded(const std::filesystem::path& file) {
    if (seams.opener->runsAsProgram(file) && !agreesToRun(file)) return;
    seams.opener->openURL(fileURL(file));
}

// With no application for the file there is nothing to ask: the reason is logged and false keeps
// openDownloaded() from going on.
bool MainWindowController::agreesToRun(const std::filesystem::path& file) {
    const std::optional<std::string> application = seams.opener->applicationFor(file);
    if (!application) {
        appendTaskLog(rc.string("IDS_NO_APPLICATION", {displayText(file)}));
        return false;
    }
    const std::string name = displayText(file.filename());
    Alerts::Request question;
    question.style = Alerts::Style::warning;
    question.message =
        L("「" + name + "」はプログラムとして実行されます", "\"" + name + "\" runs as a program");
    question.informativeText =
        L("開くと " + *application +
              " が起動し、サーバからのこのファイルをあなたの権限で実行します。開きますか?",
          "Opening it starts " + *application +
              ", which runs this file from the server with your rights. Open it?");
    question.buttons = {L("開く", "Open"), L("キャンセル", "Cancel")};
    question.parent = this;
    // Only answer 0 agrees, which relies on "Open" being the first entry in buttons. Keep the two
    // in step.
    return seams.alerts->show(question) == 0;
}

// Returns no value unless the dialog ends with IDOK. An empty field confirmed with OK gives an
// empty string instead, so callers that need text must test for both, as chooseDirectory() does.
std::optional<std::string> MainWindowController::inputDialog(const std::string& templateName,
                                                             const std::optional<std::string>& title,
                                                             const std::string& text) {
    RCDialogController dialog(templateName, title);
    dialog.view()->setText("INP_INPSTR", text);
    if (QWidget* field = dialog.view()->control("INP_INPSTR")) field->setFocus();
    if (dialog.runModal(this) != "IDOK") return std::nullopt;
    return dialog.view()->text("INP_INPSTR");
}

} // namespace qarvo
