/*
 * Runs a chain of file operations through the window's own commands and checks each result on
 * disk, in the window or on the server. A step stores the dialog answers it needs in the runner,
 * calls a command, and hands then() a condition, the checks and the next step, so nothing blocks
 * while the window works. The order is fixed, because a step builds on the files, folders and
 * selection state that earlier ones left. The scenario stays alive through the shared pointer held
 * in the pending continuation, and a null next step finishes the run.
 */
#include "SelfTests/SelfTestScenario.h"

#include "App/AppDelegate.h"
#include "Dialogs/RCDialogController.h"
#include "Dialogs/RCDialogView.h"
#include "Platform/AtomicFile.h"
#include "SelfTests/WindowCapture.h"
#include "Session/ResumeOverlap.h"
#include "Shell/FileListPane.h"
#include "Shell/MainWindowController.h"

#include <QPlainTextEdit>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace qarvo {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {
// Gives nullopt when the file can't be opened, so a missing file stays distinct from an empty one.
// An empty file sets failbit on the string stream, but str() still returns "".
std::optional<std::string> readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The id is owned by the closure, since the answer sits in the runner's map after the step that
// made it has returned.
SelfTestRunner::Answer pressing(std::string id) {
    return [id = std::move(id)](RCDialogController&) { return id; };
}

// The text goes into the control before the id is returned, so it is already in the view when the
// dialog's outcome is known.
SelfTestRunner::Answer typing(std::string control, std::string text, std::string id) {
    return [control = std::move(control), text = std::move(text),
            id = std::move(id)](RCDialogController& dialog) {
        dialog.view()->setText(control, text);
        return id;
    };
}
} // namespace

// The shared pointer made here is a temporary; what keeps the scenario alive afterwards is the
// copy that then() puts in its continuation. An object not owned by a shared_ptr would throw in
// shared_from_this().
void SelfTestScenario::start(std::shared_ptr<SelfTestRunner> runner) {
    std::make_shared<SelfTestScenario>(std::move(runner))->makeFolder();
}

SelfTestScenario::SelfTestScenario(std::shared_ptr<SelfTestRunner> runner) : r_(std::move(runner)) {}

// The conditions and checks passed in capture a bare this, so the self held by the continuation is
// what keeps them valid. The checks run before the next step, because that step changes the very
// state they look at. Either argument may be empty: no checks goes straight on, and no next step
// finishes the run.
void SelfTestScenario::then(SelfTestRunner::Condition condition, std::chrono::seconds timeout,
                            const std::string& label, std::function<void()> checks, Step next) {
    r_->waitUntil(
        std::move(condition),
        [self = shared_from_this(), checks = std::move(checks), next] {
            if (checks) checks();
            if (next)
                (self.get()->*next)();
            else
                self->r_->finish();
        },
        timeout, label);
}

// Looks at the items the remote pane holds, not at the server, so a change shows here only after
// the pane has been refreshed. Names must match exactly.
bool SelfTestScenario::remoteHas(const std::string& name) const {
    const std::vector<FileItem>& items = r_->run.main.remote->items;
    return std::any_of(items.begin(), items.end(), [&](const FileItem& item) { return item.name == name; });
}

// Only the tail is compared, because the server decides what stands before it: both "selftest-123"
// and "/home/u/selftest-123" match "selftest-123". Without a client the answer is false, whatever
// path the state still holds.
bool SelfTestScenario::sessionFolderEndsWith(const std::string& name) const {
    const MainWindowController& main = r_->run.main;
    return main.client && main.sessionState.currentDirectory.ends_with(name);
}

void SelfTestScenario::setLocal(const fs::path& folder) {
    r_->run.main.setLocalDirectory(folder);
}

// Both files must have been read: comparing the optionals alone would let two missing files pass
// as equal.
void SelfTestScenario::sameContent(const fs::path& a, const fs::path& b, const std::string& label) {
    const std::optional<std::string> first = readBytes(a);
    const std::optional<std::string> second = readBytes(b);
    r_->check(first && second && *first == *second, label);
}

// Writes the paths as a quoted list for the check's label: {a, b"c} becomes ["a", "b\"c"], and an
// empty set becomes []. The set is sorted, so two trees can be compared side by side. The cast to
// unsigned char matters: where char is signed, the bytes of Japanese names are negative and would
// be escaped as control characters.
std::string SelfTestScenario::treeList(const std::set<std::string>& paths) {
    std::string text = "[";
    for (const std::string& path : paths) {
        if (text.size() > 1) text += ", ";
        text += '"';
        for (const char c : path) {
            if (c == '"' || c == '\\') {
                text += '\\';
                text += c;
            } else if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u{%x}",
                              static_cast<unsigned>(static_cast<unsigned char>(c)));
                text += escaped;
            } else {
                text += c;
            }
        }
        text += '"';
    }
    return text + "]";
}

// The answer must be in the map before the command runs, as the command asks for the name through
// the dialog. The command is given no side, so the remote pane is made the active one first.
void SelfTestScenario::makeFolder() {
    r_->answers["mkdir_dlg"] = typing("INP_INPSTR", r_->dirName, "IDOK");
    r_->run.main.activeRemote = true;
    CommandHandlers::call(r_->run.app.handlers().makeDirectory);
    then([this] { return r_->isIdle() && remoteHas(r_->dirName); }, 30s, "フォルダ作成",
         [this] { r_->pass("フォルダ作成 " + r_->dirName); }, &SelfTestScenario::enterFolder);
}

// The later steps use names relative to the session's folder, so the upload may start only once
// the session is inside the test folder.
void SelfTestScenario::enterFolder() {
    r_->run.main.changeRemoteDirectory(r_->dirName);
    then([this] { return r_->isIdle() && sessionFolderEndsWith(r_->dirName); }, 30s, "フォルダ移動", {},
         &SelfTestScenario::upload);
}

// The wait only counts items, three or more for the three names sent; which ones they are is left
// to the checks, so a wrong name gives a failed check and not just a timeout. The checks list the
// server through a separate session and don't rely on the pane.
void SelfTestScenario::upload() {
    r_->selectItems({"テキスト.txt", "サブ", "small.dat"}, false);
    CommandHandlers::call(r_->run.app.handlers().upload, r_->run.main.local->selectedItems(), false,
                          CommandHandlers::Folder{});
    then([this] { return r_->isIdle() && r_->run.main.remote->items.size() > 2; }, 60s, "アップロード",
         [this] {
             // Relative to where the check session starts, as the window's session made it.
             const std::string folder = r_->dirName;
             const std::vector<FileItem> top = r_->remoteListing(folder, true);
             const std::vector<FileItem> sub = r_->remoteListing(folder + "/サブ", true);
             // Returns a pointer into the vector it was given, valid only while top and sub live,
             // or null when the name is absent; the checks test it before reading through it.
             const auto find = [](const std::vector<FileItem>& items, const std::string& name) {
                 const auto found = std::find_if(items.begin(), items.end(),
                                                 [&](const FileItem& item) { return item.name == name; });
                 return found == items.end() ? nullptr : &*found;
             };
             const FileItem* subFolder = find(top, "サブ");
             r_->check(find(top, "テキスト.txt") && subFolder && subFolder->isDirectory &&
                           find(top, "small.dat"),
                       "アップロード: ファイルとフォルダがある");
             const FileItem* data = find(sub, "data.bin");
             r_->check(data && data->size == 300000, "アップロード: サブフォルダの中身 (300,000 バイト)");
             WindowCapture::window(&r_->run.main, r_->out / "after_upload.png");
         },
         &SelfTestScenario::uploadAgain);
}

// Sends two names that already exist. IDOK_ALL should settle the second with the first answer, so
// the count must be 1: 2 would mean a question for each file, 0 that none was asked. The answer
// stays in the map with a bare this, so this dialog must not come up once the scenario is gone.
void SelfTestScenario::uploadAgain() {
    questions_ = 0;
    r_->answers["up_exist_dlg"] = [this](RCDialogController& dialog) {
        ++questions_;
        dialog.view()->setCheck("UP_EXIST_IGNORE", true);
        return std::string("IDOK_ALL");
    };
    r_->selectItems({"テキスト.txt", "small.dat"}, false);
    CommandHandlers::call(r_->run.app.handlers().upload, r_->run.main.local->selectedItems(), false,
                          CommandHandlers::Folder{});
    then([this] { return r_->isIdle(); }, 30s, "同じ名前の確認 (アップロード)",
         [this] {
             r_->check(questions_ == 1,
                       "アップロードの確認は「以降全て」で 1 回だけ (" + std::to_string(questions_) + " 回)");
         },
         &SelfTestScenario::download);
}

// The local pane moves to local2 first, so the originals in local stay untouched and can be
// compared with what comes back.
void SelfTestScenario::download() {
    setLocal(r_->local2);
    r_->selectItems({"テキスト.txt", "サブ", "small.dat"}, true);
    CommandHandlers::call(r_->run.app.handlers().download, r_->run.main.remote->selectedItems(), false,
                          CommandHandlers::Folder{});
    then(
        [this] {
            // The overload with an error code gives false instead of throwing, since this is
            // polled while the file may not be there yet.
            std::error_code ignored;
            return r_->isIdle() && fs::exists(r_->local2 / "サブ" / "data.bin", ignored);
        },
        60s, "ダウンロード",
        [this] {
            const fs::path &up = r_->local, &down = r_->local2;
            sameContent(up / "サブ" / "data.bin", down / "サブ" / "data.bin", "ダウンロード: バイナリが同じ");
            sameContent(up / "small.dat", down / "small.dat", "ダウンロード: 小さいファイルが同じ");
            sameContent(up / "テキスト.txt", down / "テキスト.txt",
                        "ダウンロード: テキスト (アスキー転送で改行を戻す) が同じ");
            // A partial file of 100,000 bytes is left for the resume.
            if (const auto data = readBytes(down / "サブ" / "data.bin")) {
                // Truncating is possible only because the whole file is already in memory: 300,000
                // bytes are read and the first 100,000 written back.
                std::ofstream out(down / "サブ" / "data.bin", std::ios::binary | std::ios::trunc);
                out.write(data->data(),
                          static_cast<std::streamsize>(std::min<std::size_t>(data->size(), 100000)));
            }
        },
        &SelfTestScenario::enterSubFolder);
}

// Both sides enter サブ, so that the remote data.bin meets the partial local file of the same name
// and the dialog about an existing file comes up. The answer picks resuming there.
void SelfTestScenario::enterSubFolder() {
    r_->answers["down_exist_dlg"] = [](RCDialogController& dialog) {
        dialog.view()->setCheck("DOWN_EXIST_RESUME", true);
        return std::string("IDOK");
    };
    setLocal(r_->local2 / "サブ");
    r_->run.main.changeRemoteDirectory("サブ");
    then([this] { return r_->isIdle() && sessionFolderEndsWith("サブ"); }, 30s, "サブへ移動", {},
         &SelfTestScenario::resume);
}

// The wait is for idleness alone, since the file exists from the start; whether it grew to the
// full content is for the check to say.
void SelfTestScenario::resume() {
    r_->selectItems({"data.bin"}, true);
    CommandHandlers::call(r_->run.app.handlers().download, r_->run.main.remote->selectedItems(), false,
                          CommandHandlers::Folder{});
    then([this] { return r_->isIdle(); }, 60s, "レジューム",
         [this] {
             const fs::path received = r_->local2 / "サブ" / "data.bin";
             const std::optional<std::string> data = readBytes(received);
             const std::optional<std::string> original = readBytes(r_->local / "サブ" / "data.bin");
             // Equal files alone could come from a fresh download; over FTP the task log must show
             // the transfer starting at the partial file's end, less the last bytes it compares.
             // The protocol the session settled on: the automatic choice may have gone to SSH.
             const std::int64_t protocol = r_->run.main.sessionState.activeProtocol;
             // SFTP and SCP have no REST command to find in the log, so over SSH equal content
             // alone decides. Over FTP the offset is 100000 less the overlap: a window of 1000
             // bytes, say, would need "REST 99000".
             const bool overSSH =
                 protocol == HostSetting::protocolSFTP || protocol == HostSetting::protocolSCP;
             const bool resumed =
                 overSSH || r_->run.main.taskView->toPlainText().contains(QString::fromStdString(
                                "REST " + std::to_string(100000 - ResumeOverlap::window)));
             r_->check(data && original && *data == *original && resumed,
                       "レジューム: 続きを受け取って元と同じ (" + std::to_string(data ? data->size() : 0) +
                           " バイト)");
         },
         &SelfTestScenario::back);
}

// Returns the session to the test folder, where small.dat lies for the rename. The local pane
// stays in サブ until the mirror upload sets it.
void SelfTestScenario::back() {
    r_->run.main.changeRemoteDirectory("..");
    then([this] { return r_->isIdle(); }, 30s, "戻る", {}, &SelfTestScenario::rename);
}

// The wait already requires the new name in the pane, so there is nothing more to check. The
// renamed file is used again by the permissions step and by the mirror upload.
void SelfTestScenario::rename() {
    r_->answers["rename_dlg"] = typing("RENAME_NEW", "名前変更後.dat", "IDOK");
    r_->selectItems({"small.dat"}, true);
    CommandHandlers::call(r_->run.app.handlers().renameItems);
    then([this] { return r_->isIdle() && remoteHas("名前変更後.dat"); }, 30s, "名前変更",
         [this] { r_->pass("名前変更"); }, &SelfTestScenario::permissions);
}

// Reads the mode back from the server through a listing without MLSD, whose replies need not carry
// a Unix mode.
void SelfTestScenario::permissions() {
    r_->answers["chmod_dlg"] = typing("PERM_NOW", "600", "IDOK");
    r_->selectItems({"名前変更後.dat"}, true);
    CommandHandlers::call(r_->run.app.handlers().changePermissions);
    then([this] { return r_->isIdle(); }, 30s, "属性変更",
         [this] {
             const std::vector<FileItem> items = r_->remoteListing(r_->dirName, false);
             const auto found = std::find_if(items.begin(), items.end(), [](const FileItem& item) {
                 return item.name == "名前変更後.dat";
             });
             // Stays empty when the file is missing or its entry has no mode. An empty optional
             // never equals 0600, so both cases fail, and the label then shows なし.
             std::optional<std::int64_t> mode;
             if (found != items.end()) mode = found->permissions;
             // A 64-bit value has at most 22 octal digits, so 24 bytes hold it with its
             // terminator.
             char octal[24] = "なし";
             if (mode) std::snprintf(octal, sizeof octal, "%llo", static_cast<unsigned long long>(*mode));
             r_->check(mode == 0600, "属性変更 600 (" + std::string(octal) + ")");
         },
         &SelfTestScenario::mirrorUpload);
}

void SelfTestScenario::mirrorUpload() {
    try {
        AtomicFile::write(r_->local / "新規.txt", "新しいファイル\n");
    } catch (const std::exception&) {
        // Shows as a difference between the trees.
    }
    std::error_code ignored;
    fs::remove(r_->local / "small.dat", ignored);
    r_->answers["mirror_up_dlg"] = pressing("MIRRORUP_DISP");
    r_->answers["mirror_notify_dlg"] = pressing("IDOK");
    r_->answers["delete_dlg"] = pressing("DELETE_ALL");
    setLocal(r_->local);
    CommandHandlers::call(r_->run.app.handlers().mirrorUpload, true);
    then([this] { return r_->isIdle(); }, 60s, "ミラーリングアップロード",
         [this] {
             // Both trees are sets of relative paths, so this compares names and structure, not
             // contents.
             std::set<std::string> remote;
             r_->remoteTree(r_->dirName, "", remote);
             const std::set<std::string> local = SelfTestRunner::localTree(r_->local);
             r_->check(remote == local, "ミラーリングアップロード: ホストとローカルが同じ (" +
                                            treeList(remote) + " / " + treeList(local) + ")");
         },
         &SelfTestScenario::mirrorDownload);
}

// Mirrors into a new folder inside local2, so the files of the earlier download don't count in the
// comparison. The file that exists only locally must be gone afterwards, or the trees differ.
void SelfTestScenario::mirrorDownload() {
    const fs::path mirror = r_->local2 / "ミラー";
    std::error_code ignored;
    fs::create_directories(mirror, ignored);
    try {
        AtomicFile::write(mirror / "ローカルだけ.txt", "消える\n");
    } catch (const std::exception&) {
        // Shows as a difference between the trees.
    }
    r_->answers["mirror_down_dlg"] = pressing("MIRRORUP_DISP");
    r_->answers["mirrordown_notify_dlg"] = pressing("IDOK");
    setLocal(mirror);
    CommandHandlers::call(r_->run.app.handlers().mirrorDownload, true);
    // The folder's path is copied into the checks, because the local variable is gone when they
    // run.
    then([this] { return r_->isIdle(); }, 60s, "ミラーリングダウンロード",
         [this, mirror] {
             std::set<std::string> remote;
             r_->remoteTree(r_->dirName, "", remote);
             const std::set<std::string> local = SelfTestRunner::localTree(mirror);
             r_->check(remote == local,
                       "ミラーリングダウンロード: ローカルがホストと同じ (" + treeList(local) + ")");
             // Equal trees say nothing about content, so the binary file is also compared with the
             // original that was first uploaded.
             sameContent(r_->local / "サブ" / "data.bin", mirror / "サブ" / "data.bin",
                         "ミラーリングダウンロード: 中身が同じ");
         },
         &SelfTestScenario::up);
}

// The client is tested on its own because sessionFolderEndsWith is also false without one:
// negated, a lost connection would look like having left the folder.
void SelfTestScenario::up() {
    r_->answers["delete_dlg"] = pressing("DELETE_ALL");
    r_->run.main.changeRemoteDirectory("..");
    then([this] { return r_->isIdle() && r_->run.main.client && !sessionFolderEndsWith(r_->dirName); }, 30s,
         "上へ", {}, &SelfTestScenario::removeFolder);
}

// The folder can be selected only from its parent, which is why up() comes first. The null next
// step ends the run.
void SelfTestScenario::removeFolder() {
    r_->selectItems({r_->dirName}, true);
    CommandHandlers::call(r_->run.app.handlers().deleteItems);
    then([this] { return r_->isIdle() && !remoteHas(r_->dirName); }, 60s, "削除",
         [this] { r_->pass("フォルダごと削除"); }, nullptr);
}

} // namespace qarvo
