// The display options: how both panes look and which modes the tool strip shows as chosen.
#include "Dialogs/RCDialogView.h"
#include "FTP/FTPClient.h"
#include "Settings/OptionStore.h"
#include "Shell/FileListPane.h"
#include "Shell/FileTableView.h"
#include "Shell/MainWindowController.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <cmath>

namespace qarvo {

namespace {

// Any mode other than "A" or "I" shows as automatic.
const char* transferModeCommand(const std::string& mode) {
    return mode == "A" ? "MENU_TEXT" : mode == "I" ? "MENU_BINARY" : "MENU_AUTO";
}

// Codes without a case of their own, such as 0, 3 or 4, show as the SJIS entry.
const char* localCodeCommand(std::int64_t code) {
    switch (code) {
    case 1:
        return "MENU_L_KNJ_JIS";
    case 2:
        return "MENU_L_KNJ_EUC";
    case 5:
        return "MENU_L_KNJ_UTF8N";
    case 6:
        return "MENU_L_KNJ_UTF8BOM";
    default:
        return "MENU_L_KNJ_SJIS";
    }
}

} // namespace

// The chosen font is used only if it has a name, a positive size and an installed family.
// Otherwise the dialog font at size 11 is returned, so options naming a missing font still give a
// usable list.
QFont MainWindowController::listFontFor(const Options& options) {
    const QString family = QString::fromStdString(options.listFontName);
    if (family.isEmpty() || options.listFontSize <= 0 || !QFontDatabase::families().contains(family))
        return RCDialogView::dialogFont(11);
    QFont font = RCDialogView::dialogFont(options.listFontSize);
    font.setFamily(family);
    return font;
}

// Rounds the height up and adds two pixels, with 17 as the least: a height of 15.2 gives 18, while
// 12 gives 14 and is raised to 17.
int MainWindowController::rowHeightFor(const QFont& font) {
    return std::max(17, static_cast<int>(std::ceil(QFontMetricsF(font).height())) + 2);
}

void MainWindowController::applyDisplayOptions() {
    publishOptions();
    const Options& options = OptionStore::shared().options;
    // The queued call gets its own copy of the options, so later changes to the shared ones do not
    // reach it while it waits. Without a client there is no session to update.
    if (client) ftpQueue.async([session = client, copy = options] { session->setOptions(copy); });
    const QFont font = listFontFor(options);
    for (FileListPane* pane : {local, remote}) {
        pane->showDotFiles = options.dotFile;
        pane->filter = options.filterStr;
        pane->setReportMode(options.listReport);
        pane->setListFont(font, rowHeightFor(font));
    }
    local->fileSort = static_cast<int>(options.sortLocalFile);
    local->dirSort = static_cast<int>(options.sortLocalDir);
    remote->fileSort = static_cast<int>(options.sortRemoteFile);
    remote->dirSort = static_cast<int>(options.sortRemoteDir);
    // The panes are refreshed after the filter, the dot file setting and all four sorts are in
    // place, so the new rows follow every one of them.
    local->refresh();
    remote->refresh();
    toolbar->setState(transferModeCommand(options.transMode), true);
    toolbar->setState(options.listReport ? "MENU_REPORT" : "MENU_LIST", true);
    toolbar->setState(localCodeCommand(options.localKanjiCode), true);
    updateTitle();
}

// The opposite direction of applyDisplayOptions: the sorts the panes hold now are copied into the
// options, then saved and published. The panes need no refresh, as the values come from them.
void MainWindowController::saveSortOptions() {
    Options& options = OptionStore::shared().options;
    options.sortLocalFile = local->fileSort;
    options.sortLocalDir = local->dirSort;
    options.sortRemoteFile = remote->fileSort;
    options.sortRemoteDir = remote->dirSort;
    OptionStore::shared().save();
    publishOptions();
}

} // namespace qarvo
