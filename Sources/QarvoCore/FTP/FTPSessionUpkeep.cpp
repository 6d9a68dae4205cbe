// Keeping a session usable: noticing a dropped control connection, reconnecting, and the idle
// keep-alive listing.
#include "FTP/FTPSession.h"
#include "Session/FTPError.h"
#include "Session/SessionMessages.h"
#include "Settings/AppLanguage.h"

#include <algorithm>

namespace qarvo {

void FTPSession::checkClosedAndReconnect() {
    if (controlStillUsable()) return;
    if (!sessionOpen()) throw FTPError(SessionMessages::notConnected.text());
    reconnect();
}

bool FTPSession::controlStillUsable() {
    if (!control_) return false;
    if (repliesPending()) drainPendingReplies();
    if (control_ && control_->isPeerClosed()) {
        closeControl();
    } else if (control_ && (lineWaiting() || control_->waitReadable(0))) {
        // Something the server sent on its own, such as a 421 before it drops an idle session.
        try {
            readReply();
        } catch (const FTPError& error) {
            if (error.kind() == FTPError::Kind::cancelled) throw;
        }
    }
    return control_ != nullptr;
}

void FTPSession::reconnect() {
    log(LogKind::info, L("\n再接続します.\n", "\nReconnect.\n"));
    const std::string folder = currentDirectory_;
    const std::string type = currentType_;
    closeControl();
    setPhase(Phase::reconnecting);
    try {
        connectFTP(sessionPassword_, true);
    } catch (const FTPError& error) {
        // A cancelled reconnection may be tried again by the next operation.
        setPhase(error.kind() == FTPError::Kind::cancelled ? Phase::lost : Phase::closed);
        throw;
    } catch (...) {
        setPhase(Phase::closed);
        throw;
    }
    setPhase(Phase::ready);
    // A new connection starts in the server's default type, and what comes next may depend on the
    // old one: proftpd, for one, refuses SIZE in ASCII mode.
    if (!type.empty()) setType(type);
    if (folderLost_) return;
    // A folder nobody named is reached again by the steps that led there.
    const bool returned = folder.empty() ? retrace(way_) : command("CWD " + folder).isComplete();
    if (returned) return updateCurrentDirectory();
    loseFolder(folder, folder.empty() ? L("再接続後に名前の分からない元のフォルダに戻れません.",
                                          "Cannot return to the unnamed folder after reconnecting.")
                                      : L("再接続後に元のフォルダ " + folder + " に戻れません.",
                                          "Cannot return to the folder " + folder + " after reconnecting."));
}

bool FTPSession::retrace(const FolderWay& way) {
    for (const FolderWay::Step& step : way.steps())
        if (!command(step.name == ".." ? "CDUP" : "CWD " + step.name).isComplete()) return false;
    return true;
}

void FTPSession::keepAlive() {
    if (!control_) return;
    resetCancel();
    setType("A");
    discardListing();
    lastDataConnectionTime_ = std::chrono::system_clock::now();
}

bool FTPSession::keepAliveIfNeeded(Date now) noexcept {
    if (setting.noopInterval <= 0 || !control_) return false;
    if (now - lastDataConnectionTime_ < std::chrono::seconds(setting.noopInterval)) return false;
    resetCancel();
    try {
        setType("A");
        discardListing();
    } catch (...) {
    }
    lastDataConnectionTime_ = std::chrono::system_clock::now();
    return true;
}

} // namespace qarvo
