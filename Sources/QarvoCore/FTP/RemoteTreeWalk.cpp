#include "FTP/RemoteTreeWalk.h"

#include "FTP/FTPClient.h"
#include "Platform/SafeName.h"
#include "Session/FTPError.h"
#include "Session/LogKind.h"
#include "Session/SessionMessages.h"
#include "Settings/AppLanguage.h"
#include "Text/FileItem.h"

namespace qarvo {

namespace {
bool isSlashPath(const std::string& folder) {
    return folder.starts_with("/");
}

std::string withoutTrailingSlash(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}
} // namespace

RemoteTreeWalk::RemoteTreeWalk(FTPClient& session, const Watch* watch)
    : session_(session), watch_(watch), fromUnnamedStart_(session.currentDirectory().empty()) {
    visited_.insert(reachedFolder());
}

void RemoteTreeWalk::countFolder() {
    if (!watch_) return;
    if (watch_->stopped && watch_->stopped())
        throw FTPError(SessionMessages::transferCancelled.text(), FTPError::Kind::cancelled);
    ++folders_;
    const auto now = std::chrono::steady_clock::now();
    if (watch_->progress && now - lastReport_ >= std::chrono::seconds(1)) {
        lastReport_ = now;
        watch_->progress(folders_);
    }
    if (folders_ % watch_->askEvery != 0 || !watch_->goOn || watch_->goOn(folders_)) return;
    const std::string count = std::to_string(folders_);
    throw FTPError(L("フォルダ " + count + " 個で止めました.", "Stopped after " + count + " folders."),
                   FTPError::Kind::cancelled);
}

bool RemoteTreeWalk::isFolder(const FileItem& item) {
    return item.isDirectory && !item.isLink;
}

bool RemoteTreeWalk::acceptsName(const std::string& name) {
    if (SafeName::isSingleComponent(name)) return true;
    note(L("名前が不正なため飛ばしました: ", "Skipped a name that is not a single path component: ") + name);
    return false;
}

std::string RemoteTreeWalk::childPath(const std::string& parent, const std::string& name) {
    return parent == "/" ? "/" + name : parent + "/" + name;
}

std::string RemoteTreeWalk::reachedFolder() const {
    return withoutTrailingSlash(session_.currentDirectory());
}

bool RemoteTreeWalk::tooDeep(const std::string& name) {
    if (parents_.size() < maximumDepth) return false;
    note(L("フォルダが深すぎるため入りません: ", "Not entering a folder nested too deep: ") + name);
    return true;
}

bool RemoteTreeWalk::enter(const std::string& name) {
    if (tooDeep(name)) return false;
    countFolder();
    const std::string parent = reachedFolder();
    FolderWay parentWay = session_.folderWay();
    session_.enterListedFolder(name);
    parents_.push_back({parent, std::move(parentWay)});
    if (!isSlashPath(parent)) return true;
    const std::string reached = reachedFolder();
    if (reached == childPath(parent, name) && visited_.insert(reached)) return true;
    // A link listed as a folder, or a server that resolves names: the folder lies outside the tree.
    leave();
    note(L("選んだフォルダの外に出るため入りません: ", "Not entering a folder outside the selection: ") +
         name + " -> " + reached);
    return false;
}

void RemoteTreeWalk::leave() {
    const Parent parent = parents_.back();
    parents_.pop_back();
    if (isSlashPath(parent.folder)) return session_.changeDirectory(parent.folder);
    if (parent.way.isUnnamed()) return climbTo(parent.way);
    session_.changeDirectory("..");
}

// A count of levels kept across a reconnection would climb from wherever the new connection
// stands: the session's own way, once a dropped connection is back, says how far above its folder
// `way` is, if at all. Where it is not (lost, elsewhere, or named since), no ".." surely leads
// back, so none is sent and the folder the walk started from is lost.
void RemoteTreeWalk::climbTo(const FolderWay& way) {
    session_.checkClosedAndReconnect();
    const FolderWay now = session_.folderWay();
    if (!now.extendsByListedFolders(way)) {
        session_.loseUnnamedFolder();
        throw FTPError(L("元のフォルダに戻れません.", "Cannot return to the folder the walk came from."),
                       FTPError::Kind::folderLost);
    }
    for (std::size_t levels = now.steps().size() - way.steps().size(); levels > 0; --levels)
        session_.changeDirectory("..");
}

void RemoteTreeWalk::leaveAfterFailure() noexcept {
    try {
        leave();
    } catch (const std::exception&) {
        // The first failure is the one the user sees.
    }
}

bool RemoteTreeWalk::enterPath(const std::string& path) {
    const bool byName = fromUnnamedStart_ && !isSlashPath(path);
    if (byName) {
        if (!enter(path.substr(path.rfind('/') + 1))) return false;
        enteredByName_.push_back(true);
        return true;
    }
    if (tooDeep(path)) return false;
    countFolder();
    session_.changeDirectory(path);
    const std::string reached = reachedFolder();
    // A folder that lists itself, or a link the server shows as a folder: walked once only. A
    // folder the server will not name is checked only against the cap.
    if (!reached.empty() && !visited_.insert(reached)) {
        note(L("一度入ったフォルダなので入りません: ", "Not entering a folder the walk has been in: ") +
             path + " -> " + reached);
        return false;
    }
    parents_.push_back({path, FolderWay::named(path)});
    enteredByName_.push_back(false);
    return true;
}

// A folder entered by name is left with "..", one entered by path only forgotten.
template <class Leave> void RemoteTreeWalk::stepBack(Leave leaveByName) {
    const bool byName = enteredByName_.back();
    enteredByName_.pop_back();
    if (byName)
        (this->*leaveByName)();
    else
        parents_.pop_back();
}

void RemoteTreeWalk::leavePath() {
    stepBack(&RemoteTreeWalk::leave);
}

void RemoteTreeWalk::climbBackAfterFailure() noexcept {
    while (!enteredByName_.empty())
        stepBack(&RemoteTreeWalk::leaveAfterFailure);
}

void RemoteTreeWalk::returnTo(FTPClient& client, const std::string& start) {
    if (!start.empty() && client.currentDirectory() != start) client.changeDirectory(start);
}

void RemoteTreeWalk::note(const std::string& text) {
    session_.log(LogKind::error, text);
}

} // namespace qarvo
