// The task log, the window title, the enabled state of the tool strips, the status bar and the
// busy indicator.
#include "FTP/FTPClient.h"
#include "Platform/FormatSize.h"
#include "Platform/MainThread.h"
#include "Platform/SaturatingSum.h"
#include "Session/LogKind.h"
#include "Settings/OptionStore.h"
#include "Shell/FileListPane.h"
#include "Shell/MainWindowController.h"
#include "Shell/PathComboBox.h"
#include "Shell/SizeTotalText.h"
#include "Shell/StatusBar.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QStorageInfo>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <chrono>
#include <numeric>

namespace qarvo {

namespace {

// How long one turn of the UI thread may spend appending lines of other threads.
constexpr auto drainSlice = std::chrono::milliseconds(10);
// The clock is read only between batches, so a slice can overrun drainSlice by the time one batch
// takes. A larger batch makes that overrun longer.
constexpr std::size_t drainBatch = 64;

// A command "LIST" is shown as ">LIST" and a debug text "x" as "## x"; other kinds stay unmarked.
std::string logLine(LogKind kind, const std::string& text) {
    return kind == LogKind::command ? ">" + text : kind == LogKind::debug ? "## " + text : text;
}

// The window is tested inside the posted call, since it may be destroyed between the posting and
// the run.
void scheduleDrain(QPointer<MainWindowController> window) {
    MainThread::runAsync([window] {
        if (window) window->drainTaskLogSlice();
    });
}

// Drops a carriage return only where a line feed follows, then adds one line feed: "a\r\nb"
// becomes "a\nb\n". A lone carriage return stays, and text that already ends in a line feed gets a
// second one, which shows as an empty line.
std::string withLineEnd(std::string text) {
    std::string result;
    result.reserve(text.size() + 1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        result += text[i];
    }
    result += '\n';
    return result;
}

} // namespace

// Lines already buffered by other threads are written first, so the log keeps the order in which
// things were reported. It changes the text view directly and so belongs on the UI thread.
void MainWindowController::appendTaskLog(const std::string& text) {
    drainTaskLog();
    appendLines({text});
}

// All lines go in as one insertion, so trimming and scrolling happen once per batch. The cursor is
// a separate one on the document, which leaves the view's own cursor out of it. Trimming must come
// before the scroll, as it changes the maximum.
void MainWindowController::appendLines(const std::vector<std::string>& lines) {
    std::string joined;
    for (const std::string& line : lines)
        joined += withLineEnd(line);
    const QString text = QString::fromUtf8(joined.data(), static_cast<qsizetype>(joined.size()));
    QTextCursor cursor(taskView->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    forgetOldestLogLines();
    taskView->verticalScrollBar()->setValue(taskView->verticalScrollBar()->maximum());
    // The dump gets the full text of each batch; trimming the view takes nothing away from it.
    if (logDump_) logDump_->append(text);
}

void MainWindowController::forgetOldestLogLines() {
    QTextDocument* document = taskView->document();
    // Trimming waits until the log is a quarter over its limit, so the cut is made once in a while
    // and not for each new line. With a limit of 1000, 1250 blocks are left alone and 1251 are cut
    // back to 1000.
    if (document->blockCount() <= keptLogLines + keptLogLines / 4) return;
    QTextCursor cursor(document);
    // A new cursor is anchored at position 0, so this selects everything before the first kept
    // block. Blocks count from 0: with 1251 blocks and a limit of 1000, block 251 is the first to
    // stay.
    cursor.setPosition(document->findBlockByNumber(document->blockCount() - keptLogLines).position(),
                       QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    // The banner went with them.
    copyrightLength = 0;
}

void MainWindowController::logFromAnyThread(LogKind kind, const std::string& text) {
    logFunction()(kind, text);
}

// The returned function captures the buffer and a guarded window pointer, not this, and touches no
// widget. It only pushes the line; the view is filled later by drainTaskLogSlice() on the main
// thread.
std::function<void(LogKind, const std::string&)> MainWindowController::logFunction() {
    return [buffer = logBuffer_, window = QPointer(this)](LogKind kind, const std::string& text) {
        // Unwanted debug lines are dropped here, before they take up room in the buffer.
        // publishOptions() sets the flag.
        if (kind == LogKind::debug && !buffer->debugLines) return;
        if (buffer->push(logLine(kind, text))) scheduleDrain(window);
    };
}

// Takes everything in one go without a time limit, because appendTaskLog() needs the buffer
// emptied before it adds its own line.
void MainWindowController::drainTaskLog() {
    const auto lines = logBuffer_->takeAll();
    if (!lines.empty()) appendLines(lines);
}

void MainWindowController::drainTaskLogSlice() {
    const auto start = std::chrono::steady_clock::now();
    bool more = true;
    while (more && std::chrono::steady_clock::now() - start < drainSlice) {
        // take() also reports through more whether lines are left, which ends the loop or leads to
        // another slice below.
        const auto lines = logBuffer_->take(drainBatch, more);
        if (!lines.empty()) appendLines(lines);
    }
    // A 1 ms timer rather than a posted call (a zero timer is one too), so input and other timers
    // get their turn between slices.
    if (more) QTimer::singleShot(1, Qt::PreciseTimer, this, &MainWindowController::drainTaskLogSlice);
}

void MainWindowController::removeBanner() {
    // characterCount() includes the final paragraph mark, hence the minus one. The test keeps the
    // selection from reaching past the end of the text.
    if (copyrightLength > 0 && taskView->document()->characterCount() - 1 >= copyrightLength) {
        QTextCursor cursor(taskView->document());
        cursor.setPosition(0);
        cursor.setPosition(copyrightLength, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    // Zero means there is no banner, so a second call does nothing.
    copyrightLength = 0;
}

void MainWindowController::writeStartupBanner() {
    appendTaskLog(rc.string("IDS_COPYRIGHT", {"5.8", "Windows"}));
    appendTaskLog("Qarvo Ver.0.1 Mac, for Linux. Free software for file transfer; use it at your own risk.");
    // The length is measured from the start of the document, so whatever stood in the log before
    // the banner would count as part of it and be removed with it.
    copyrightLength = taskView->document()->characterCount() - 1;
}

// The lock covers only the copying of the pointer. The Options object itself is const, so a caller
// can go on reading its snapshot while publishOptions() puts a new one in place.
std::shared_ptr<const Options> MainWindowController::optionsSnapshot() const {
    std::lock_guard lock(optionsMutex_);
    return optionsSnapshot_;
}

// Changes to the stored options reach users of optionsSnapshot() only after this call. The copy is
// made before the lock is taken, so other threads wait only for the pointer swap.
void MainWindowController::publishOptions() {
    auto snapshot = std::make_shared<const Options>(OptionStore::shared().options);
    logBuffer_->debugLines = snapshot->debugConsole;
    std::lock_guard lock(optionsMutex_);
    optionsSnapshot_ = std::move(snapshot);
}

void MainWindowController::updateTitle() {
    const std::string& filter = OptionStore::shared().options.filterStr;
    if (currentHost && isConnected())
        setWindowTitle(QString::fromStdString(currentHost->displayName() + " (" + filter + ") - Qarvo Mac"));
    else
        setWindowTitle(QString::fromStdString("Qarvo Mac (" + filter + ")"));
}

void MainWindowController::updateControls() {
    const bool connected = isConnected();
    const bool remoteSelection = !remote->selectedItems().empty();
    const bool localSelection = !local->selectedItems().empty();
    const bool activeSelection = activeRemote ? remoteSelection : localSelection;
    // The local pane can be used at any time, the remote one only while connected. With the remote
    // pane active and no connection, delete, rename and new folder are off even if items are still
    // selected.
    const bool activeUsable = !activeRemote || connected;
    // MENU_ABORT is the one rule that being busy switches on. It also stays on while transfers are
    // pending.
    const std::pair<const char*, bool> rules[] = {
        {"MENU_CONNECT", !busy},
        {"MENU_QUICK", !busy},
        {"MENU_DISCONNECT", !busy && connected},
        {"MENU_DOWNLOAD", !busy && connected && remoteSelection},
        {"MENU_UPLOAD", !busy && connected && localSelection},
        {"MENU_MIRROR_UPLOAD", !busy && connected},
        {"MENU_DELETE", !busy && activeSelection && activeUsable},
        {"MENU_RENAME", !busy && activeSelection && activeUsable},
        {"MENU_MKDIR", !busy && activeUsable},
        {"MENU_REFRESH", !busy},
        {"MENU_ABORT", busy || pendingTransfers > 0},
        {"MENU_REMOTE_UPDIR", !busy && connected},
        {"MENU_REMOTE_CHDIR", !busy && connected},
        {"MENU_LOCAL_UPDIR", !busy},
        {"MENU_LOCAL_CHDIR", !busy},
    };
    // Each rule goes to all three strips, so the table need not say which strip holds a command.
    for (const auto& [command, enabled] : rules)
        for (ToolStrip* strip : {toolbar, localBar, remoteBar})
            strip->setEnabled(command, enabled);
    updateKanjiControls();
    // Depends on the connection alone: a remote path may be entered while other work is running.
    remotePath->setBoxEnabled(connected);
}

void MainWindowController::updateKanjiControls() {
    const Options& options = OptionStore::shared().options;
    const bool binary = options.transMode == "I";
    const KanjiCode localCode = [&] {
        // A stored value that matches no known code falls back to Shift JIS.
        const auto code = KanjiCodes::fromRaw(options.localKanjiCode);
        return code ? *code : KanjiCode::sjis;
    }();
    const auto& rows = kanjiMenuTable();
    const auto hostRow = std::find_if(rows.begin(), rows.end(),
                                      [&](const KanjiRow& row) { return row.code == hostKanjiCode; });
    const auto localRow =
        std::find_if(rows.begin(), rows.end(), [&](const KanjiRow& row) { return row.code == localCode; });
    toolbar->setState(hostRow != rows.end() ? hostRow->hostCommand : "MENU_KNJ_NONE", true);
    toolbar->setState(localRow != rows.end() ? localRow->localCommand : "MENU_L_KNJ_SJIS", true);
    toolbar->setState("MENU_KANACNV", kanaCnv);

    for (const KanjiRow& row : rows) {
        toolbar->setEnabled(row.hostCommand, !binary);
        // A local code only matters if the host side is converted at all, so these entries are
        // also off when the host code is noConversion.
        toolbar->setEnabled(row.localCommand, !binary && hostKanjiCode != KanjiCode::noConversion);
    }
    toolbar->setEnabled("MENU_KNJ_NONE", !binary);
    const auto japanese = [](KanjiCode code) {
        return code == KanjiCode::sjis || code == KanjiCode::jis || code == KanjiCode::euc;
    };
    // Kana conversion needs a Japanese code on both sides: Shift JIS with EUC allows it, while a
    // host set to noConversion does not.
    toolbar->setEnabled("MENU_KANACNV", !binary && japanese(hostKanjiCode) && japanese(localCode));

    // The session's codes are set in a job on ftpQueue, not on this thread. The values are
    // captured by copy, so the job applies what was chosen at the time of this call.
    if (client)
        ftpQueue.async([session = client, host = hostKanjiCode, localCode, kana = kanaCnv] {
            session->hostTextCode = host;
            session->localTextCode = localCode;
            session->textKanaCnv = kana;
        });
}

void MainWindowController::updateStatusBar() {
    status->setField(0, isConnected() ? rc.string(sessionState.secure ? "IDS_SECURE" : "IDS_NOTSECURE") : "");
    status->setField(1, rc.string(activeRemote ? "IDS_MSGJPN246" : "IDS_MSGJPN245"));
    const auto selected = (activeRemote ? remote : local)->selectedItems();
    const std::int64_t total = std::accumulate(
        selected.begin(), selected.end(), std::int64_t{0}, [](std::int64_t sum, const FileItem& item) {
            // Folders and items with a negative size add nothing to the total but still count as
            // selected: a file of 100 bytes, a folder and a file of size -1 show as 3 items and
            // 100 bytes. The sum saturates instead of overflowing.
            return item.isDirectory || item.size < 0 ? sum : saturatingSum(sum, item.size);
        });
    status->setField(
        2, rc.string("IDS_MSGJPN247", {static_cast<long long>(selected.size()), sizeTotalText(rc, total)}));
    status->setField(3, freeSpaceText());
    status->setField(4, rc.string("IDS_MSGJPN249", {pendingTransfers}));
}

// Finding the volume reads the mount table: done when the folder changes or at most once a
// second, not for every transfer report that updates the bar.
const std::string& MainWindowController::freeSpaceText() {
    const auto now = std::chrono::steady_clock::now();
    if (freeSpace_.folder == localDir && now - freeSpace_.read < std::chrono::seconds(1))
        return freeSpace_.text;
    const QStorageInfo volume(QString::fromStdString(localDir.string()));
    const bool readable = volume.isValid() && volume.isReady() && volume.bytesAvailable() >= 0;
    freeSpace_ = {localDir, now,
                  rc.string("IDS_MSGJPN248", {readable ? formatSize(volume.bytesAvailable()) : "??"})};
    return freeSpace_.text;
}

// The controls are updated on every call, even without a change, since they also depend on the
// connection and selection. The indicator is touched only on a change, so a repeated setBusy(true)
// does not restart its timer.
void MainWindowController::setBusy(bool value) {
    const bool changed = value != busy;
    busy = value;
    updateControls();
    if (changed) updateBusyIndicator();
}

// Becoming busy only starts the timer and shows nothing yet. Becoming idle stops it and hides both
// indicators at once.
void MainWindowController::updateBusyIndicator() {
    busyIndicatorTimer_.stop();
    if (busy) {
        busyIndicatorTimer_.start();
        return;
    }
    remote->setBusy(false);
    status->showBusy(false);
}

void MainWindowController::showBusyIndicator() {
    // A call that comes after the work has ended must not bring the indicator back.
    if (!busy) return;
    remote->setBusy(true);
    status->showBusy(true);
}

} // namespace qarvo
