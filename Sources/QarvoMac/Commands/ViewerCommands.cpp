/*
 * Writes the active pane's listing to a file and opens files outside the program. showDirInfo
 * hands its file to openInViewer as viewer 0, and openInViewer chooses between a configured
 * program and the desktop's own choice. Failures end up in the window's task log.
 */
#include "Commands/ViewerCommands.h"

#include "Commands/ListingFile.h"
#include "Platform/AppPaths.h"
#include "Platform/AtomicFile.h"
#include "Settings/OptionStore.h"
#include "Shell/FileListPane.h"
#include "Shell/MainWindowController.h"

#include <QUrl>

namespace qarvo {

void ViewerCommands::showDirInfo(MainWindowController& main) {
    const FileListPane& pane = main.activeRemote ? *main.remote : *main.local;
    // The file has to be complete before the viewer starts. An exception from the folder, the
    // write or the opening becomes a log line.
    try {
        // In the private folder, written whole and renamed into place: no one else's file is opened.
        const auto file = AppPaths::privateTempFolder() / ListingFile::fileName;
        AtomicFile::write(file, ListingFile::text(pane.shownItems()), 0600);
        openInViewer(main, file, 0);
    } catch (const std::exception& error) {
        main.appendTaskLog(error.what());
    }
}

void ViewerCommands::openInViewer(MainWindowController& main, const std::filesystem::path& file, int viewer) {
    // An index outside the list and a blank entry both give an empty name, which leads to the
    // desktop's application below.
    const std::vector<std::string>& viewers = OptionStore::shared().options.viewerName;
    const std::string name = viewer >= 0 && static_cast<std::size_t>(viewer) < viewers.size()
                                 ? viewers[static_cast<std::size_t>(viewer)]
                                 : "";
    Opener& opener = *main.seams.opener;
    if (!name.empty()) {
        // When a configured viewer does not start, that is logged and no other program is tried.
        if (!opener.startDetached(name, {file.string()}))
            main.appendTaskLog(main.rc.string("IDS_MSGJPN182", {name}));
        return;
    }
    // What nothing else opens is shown as text rather than not at all.
    const bool opened = viewer == 0 && !opener.applicationFor(file)
                            ? opener.openAsText(file)
                            : opener.openURL(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    if (!opened && viewer == 0) main.appendTaskLog(main.rc.string("IDS_NO_APPLICATION", {file.string()}));
}

} // namespace qarvo
