/*
 * Plays the file manager's side of drag and drop against the real main window and writes an OK or
 * NG line for each expectation. Sample files are dropped on the local list, then uploaded to a
 * test server, dragged back out into another folder and compared with the originals. The steps
 * form a chain in which each one calls next when its work has settled, and later steps rely on the
 * folder and listing that earlier ones left behind. A failed connection skips the rest and goes
 * straight to finish, which disconnects, deletes the samples and gives the verdict.
 */
#include "SelfTests/DragDropSelfTest.h"

#include "App/AppDelegate.h"
#include "App/PaneDragController.h"
#include "FTP/FTPClient.h"
#include "Platform/AtomicFile.h"
#include "SelfTests/WindowCapture.h"
#include "SelfTests/WindowWaits.h"
#include "SettingsFiles/PortableSettings.h"
#include "Shell/DirectSaveProperty.h"
#include "Shell/FileListPane.h"
#include "Shell/FileTableView.h"
#include "Shell/MainWindowController.h"
#include "Shell/PathComboBox.h"
#include "Shell/RemoteDragData.h"

#include <QMimeData>
#include <QPlainTextEdit>
#include <QUrl>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace qarvo {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {
// Compared whole with what comes back from the server, so a changed encoding or line ending fails
// the check as surely as a missing file.
const std::string fileText = "Finder からのファイル\n";
const std::string innerText = "フォルダの中\n";

// An absent or unreadable file gives nullopt and an empty one gives an empty string, so callers
// can tell them apart. Binary mode keeps the bytes as stored.
std::optional<std::string> readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool named(const std::vector<FileItem>& items, const std::string& name) {
    return std::any_of(items.begin(), items.end(), [&](const FileItem& item) { return item.name == name; });
}

// The row counts the parent entry as well, since it indexes the full item list: with "..", "a" and
// "b", the name "b" is row 2. A missing name gives -1.
int rowNamed(const std::vector<FileItem>& items, const std::string& name) {
    const auto found =
        std::find_if(items.begin(), items.end(), [&](const FileItem& item) { return item.name == name; });
    return found == items.end() ? -1 : static_cast<int>(found - items.begin());
}
} // namespace

// Later paths are built from earlier members, and members are initialized in declaration order, so
// root, finder and folder must be declared before what uses them. With the tag dnd-123 the folder
// becomes finder/dnd-123-フォルダ, and the inner file gets its uniqueness from that folder.
DragDropSelfTest::Samples::Samples(const fs::path& privateFolder, const std::string& tag)
    : root(privateFolder), finder(root / "finder"), file(finder / (tag + "-ファイル.txt")),
      folder(finder / (tag + "-フォルダ")), inner(folder / "中身.txt"), drop(root / "drop") {}

void DragDropSelfTest::Samples::make() const {
    std::error_code ignored;
    // Creating the nested folder also creates its parent, where the single sample file goes, so
    // both must come before the writes.
    fs::create_directories(folder, ignored);
    fs::create_directories(drop, ignored);
    for (const auto& [path, text] : {std::pair{file, fileText}, std::pair{inner, innerText}}) {
        try {
            AtomicFile::write(path, text);
        } catch (const std::exception&) {
            // A sample that cannot be made shows as failed checks further on.
        }
    }
}

bool DragDropSelfTest::start(ModeRun& run) {
    const std::optional<std::string> path = ModeRun::variable("QARVO_DND_TEST");
    if (!path) return false;
    PortableSettings::setSaveSuppressed(true);
    std::optional<ServerValue> server;
    if (const auto value = ServerValue::secretVariable("QARVO_DND_TEST_FTP"))
        server = ServerValue::firstFour(*value);
    auto test = std::make_shared<DragDropSelfTest>(run, *path, std::move(server));
    // The samples must exist before the chain starts, as its first step already drops one of them.
    test->samples_.make();
    // Every step holds the shared pointer, which keeps the test alive through the waits between
    // steps. finish runs when the last step calls next, or earlier if connect gives up.
    StepSchedule::chain(run.clock, 1s, test->steps(), [test] { test->finish(); });
    // Each wait is bounded on its own; this bounds their sum.
    run.limit(240s, [test] { test->result_.append("NG 時間切れ"); });
    return true;
}

// The process number keeps runs that share a server apart and lets cleanServer recognize its own
// leftovers. samples_ reads tag_, so tag_ has to be declared first.
DragDropSelfTest::DragDropSelfTest(ModeRun& run, fs::path resultPath, std::optional<ServerValue> server)
    : run_(run), result_(std::move(resultPath)), server_(std::move(server)),
      tag_("dnd-" + std::to_string(::getpid())), samples_(ModeRun::privateFolder("qarvo-dnd-"), tag_) {}

// Plain numbers for the checks and the report: the local drops expect 4, the drop on the host
// expects 1, and a refused drop counts as 0.
int DragDropSelfTest::operationNumber(PaneDragDrop::Operation operation) {
    switch (operation) {
    case PaneDragDrop::Operation::copy:
        return 1;
    case PaneDragDrop::Operation::generic:
        return 4;
    case PaneDragDrop::Operation::move:
        return 16;
    case PaneDragDrop::Operation::none:
        break;
    }
    return 0;
}

// The order matters. The local drops need no server; checkParentEntries enters the uploaded folder
// and busyPictureAndUp leaves it again; pathBoxes ends at the top, where dragOutOfHost and
// cleanServer look up names. shared_from_this requires that a shared pointer already owns the
// test.
std::vector<StepSchedule::ChainStep> DragDropSelfTest::steps() {
    const auto step = [self = shared_from_this()](void (DragDropSelfTest::*member)(StepSchedule::Next)) {
        return [self, member](StepSchedule::Next next) { ((*self).*member)(std::move(next)); };
    };
    return {
        step(&DragDropSelfTest::dropFolderOnLocal), step(&DragDropSelfTest::dropFileOnLocal),
        step(&DragDropSelfTest::connect),           step(&DragDropSelfTest::dropOnHost),
        step(&DragDropSelfTest::checkUploads),      step(&DragDropSelfTest::checkParentEntries),
        step(&DragDropSelfTest::busyPictureAndUp),  step(&DragDropSelfTest::pathBoxes),
        step(&DragDropSelfTest::dragOutOfHost),     step(&DragDropSelfTest::waitForPromisedFiles),
        step(&DragDropSelfTest::readReceivedFiles), step(&DragDropSelfTest::cleanServer),
    };
}

void DragDropSelfTest::finish() {
    // Guards against ending the run a second time, for instance when the time limit has already
    // closed it.
    if (run_.finished()) return;
    CommandHandlers::call(run_.app.handlers().disconnect);
    std::error_code ignored;
    // The root holds both the originals and the downloads, so one removal clears them. It comes
    // after the comparisons, which still need the received files.
    fs::remove_all(samples_.root, ignored);
    result_.end();
    run_.terminate(result_.failed() ? ModeRun::Verdict::ng : ModeRun::Verdict::ok);
}

// Finds the controller by side among the window's children, and gives nullptr if none serves that
// side; callers check for this.
PaneDragController* DragDropSelfTest::controllerOf(const FileListPane& pane) const {
    const PaneDragDrop::Side side = pane.isRemote ? PaneDragDrop::Side::remote : PaneDragDrop::Side::local;
    for (PaneDragController* controller : run_.main.findChildren<PaneDragController*>())
        if (controller->side() == side) return controller;
    return nullptr;
}

// Follows the two phases of a real drop: the controller first judges the data, then accept carries
// it out. A missing controller or a refusal returns an empty result, so the caller's check fails
// and nothing is moved or uploaded.
DragDropSelfTest::Drop DragDropSelfTest::fakeDrop(const std::vector<fs::path>& files, FileListPane& pane) {
    // A drop from the file manager: file URLs and none of the application's own types.
    QMimeData data;
    QList<QUrl> urls;
    for (const fs::path& file : files)
        urls << QUrl::fromLocalFile(QString::fromStdString(file.string()));
    data.setUrls(urls);
    PaneDragController* controller = controllerOf(pane);
    if (!controller) return {};
    // Held above the first row, as a drop between rows.
    const PaneDragDrop::Verdict verdict = controller->verdict(data, {0, false});
    if (verdict.operation == PaneDragDrop::Operation::none) return {};
    return {operationNumber(verdict.operation),
            PaneDragDrop::accept(controller->side(), data, -1, pane.items, controller->paneHandlers())};
}

// Both paths are resolved first, because a temporary folder may be reached through a symbolic link
// and the same place would then compare as different.
bool DragDropSelfTest::localDirIs(const fs::path& folder) const {
    std::error_code ignored;
    return fs::weakly_canonical(run_.main.localDir, ignored) == fs::weakly_canonical(folder, ignored);
}

std::vector<std::string> DragDropSelfTest::remoteNames() const {
    std::vector<std::string> names;
    for (const FileItem& item : run_.main.remote->items)
        names.push_back(item.name);
    return names;
}

bool DragDropSelfTest::remoteHas(const std::string& name) const {
    return named(run_.main.remote->items, name);
}

bool DragDropSelfTest::firstIsParent(const FileListPane& pane) const {
    return !pane.items.empty() && pane.items.front().name == "..";
}

void DragDropSelfTest::untilIdle(StepSchedule::Next next) {
    WindowWaits::untilIdle(run_.clock, run_.main, std::move(next));
}

// The suffix is added to the whole result path: with result.txt, the busy picture becomes
// result.txt.busy.png beside it.
void DragDropSelfTest::picture(const std::string& suffix) {
    WindowCapture::window(&run_.main, result_.path().string() + suffix);
}

void DragDropSelfTest::dropFolderOnLocal(StepSchedule::Next next) {
    const Drop drop = fakeDrop({samples_.folder}, *run_.main.local);
    result_.check(drop.operation == 4 && drop.taken && localDirIs(samples_.folder),
                  "Finder のフォルダをローカルの一覧へ → そのフォルダへ移る (op=" +
                      std::to_string(drop.operation) + " dir=" + run_.main.localDir.string() + ")");
    next();
}

// The previous step left the list inside the sample folder, so arriving in its parent proves that
// this drop caused a move.
void DragDropSelfTest::dropFileOnLocal(StepSchedule::Next next) {
    const Drop drop = fakeDrop({samples_.file}, *run_.main.local);
    result_.check(drop.operation == 4 && drop.taken && localDirIs(samples_.finder),
                  "Finder のファイルをローカルの一覧へ → ファイルのあるフォルダへ移る (dir=" +
                      run_.main.localDir.string() + ")");
    next();
}

void DragDropSelfTest::connect(StepSchedule::Next next) {
    if (!server_) {
        // No built-in account: without a server value there is nothing to log in to.
        result_.append("NG 接続できなかった (QARVO_DND_TEST_FTP に host:port:user:password がない)");
        // Ends the test without calling next: the remaining steps all work on a host listing. The
        // NG line just written makes the verdict a failure.
        finish();
        return;
    }
    HostSetting host;
    host.hostName = "D&D 試験";
    host.hostAdrs = server_->host;
    host.userName = server_->user;
    host.port = server_->port;
    // Plain FTP, as the server value names a plain account: never a silent fall back from TLS.
    host.useFTPES = false;
    host.useFTPIS = false;
    host.sshProtocol = HostSetting::protocolFTP;
    CommandHandlers::call(run_.app.handlers().connect, host, server_->password,
                          CommandHandlers::Completion{});
    // Looks every half second, up to 62 times, so about 31 s are allowed for the login.
    StepSchedule::poll(
        run_.clock, [this] { return WindowWaits::connected(run_.main); }, 500ms, 62, 0ms,
        [self = shared_from_this(), next = std::move(next)](bool connected) {
            if (!connected) {
                self->result_.append("NG 接続できなかった");
                self->finish();
                return;
            }
            self->result_.append("OK 接続 " + self->server_->host + ":" +
                                 std::to_string(self->server_->port));
            next();
        });
}

void DragDropSelfTest::dropOnHost(StepSchedule::Next next) {
    const Drop drop = fakeDrop({samples_.file, samples_.folder}, *run_.main.remote);
    result_.check(
        drop.operation == 1 && drop.taken,
        "Finder のファイルとフォルダをホストの一覧へ落とせる (op=" + std::to_string(drop.operation) + ")");
    // Two waits are needed: the first lets the uploads finish, the second lets the fresh listing
    // arrive. checkUploads reads that listing, and an earlier reload could miss files still on
    // their way.
    untilIdle([self = shared_from_this(), next = std::move(next)] {
        self->run_.main.reloadRemoteList();
        self->untilIdle(next);
    });
}

void DragDropSelfTest::checkUploads(StepSchedule::Next next) {
    result_.check(remoteHas(samples_.file.filename().string()), "ファイルがアップロードされた");
    result_.check(remoteHas(samples_.folder.filename().string()), "フォルダがアップロードされた");
    next();
}

// Starts at the top of the host, where no parent entry is expected, then enters the uploaded
// folder, where one is. The host stays in that folder for the next step.
void DragDropSelfTest::checkParentEntries(StepSchedule::Next next) {
    MainWindowController& main = run_.main;
    result_.check(firstIsParent(*main.local), "ローカルの一覧の先頭に「..」");
    result_.check(!firstIsParent(*main.remote), "ホストのいちばん上では「..」を出さない");
    main.changeDirectory(true, samples_.folder.filename().string());
    untilIdle([self = shared_from_this(), next = std::move(next)] {
        FileListPane& remote = *self->run_.main.remote;
        self->result_.check(self->firstIsParent(remote), "ホストのフォルダの中では先頭に「..」");
        // The parent entry is part of items but must be absent from shownItems and selectedItems;
        // otherwise a delete or download of everything would reach the folder above.
        self->result_.check(!named(remote.shownItems(), ".."), "「..」はファイルの操作の対象にならない");
        remote.table->selectAll();
        self->result_.check(!named(remote.selectedItems(), ".."), "すべて選択しても「..」は選ばれない");
        remote.table->clearSelection();
        next();
    });
}

void DragDropSelfTest::busyPictureAndUp(StepSchedule::Next next) {
    run_.main.setBusy(true);
    // The busy indicator shows 0.2 s after the flag is set.
    run_.clock.after(600ms, [self = shared_from_this(), next = std::move(next)] {
        MainWindowController& main = self->run_.main;
        self->picture(".busy.png");
        // The flag was set by hand, so it must be cleared by hand before the wait for an idle
        // window below.
        main.setBusy(false);
        // Inside the folder the first item is the parent entry, as the step before checked.
        // Opening it should bring back a listing that contains the sample folder, which is what
        // the check looks for.
        if (!main.remote->items.empty()) main.openItem(main.remote->items.front(), true);
        self->untilIdle([self, next] {
            self->result_.check(self->remoteHas(self->samples_.folder.filename().string()),
                                "「..」で一つ上へ戻る");
            next();
        });
    });
}

// Calls the path boxes' callbacks directly, as a chosen path would. An unset callback is skipped,
// and the check after it then shows that nothing moved.
void DragDropSelfTest::pathBoxes(StepSchedule::Next next) {
    MainWindowController& main = run_.main;
    if (main.localPath->onSelectPath) main.localPath->onSelectPath(samples_.root.string());
    result_.check(localDirIs(samples_.root),
                  "ローカルのパスのフォルダ名で移る (" + main.localDir.string() + ")");
    // Goes down a level first, so that choosing "/" has a visible effect: the sample folder is
    // listed at the top but not inside itself.
    main.changeDirectory(true, samples_.folder.filename().string());
    untilIdle([self = shared_from_this(), next = std::move(next)] {
        MainWindowController& main = self->run_.main;
        if (main.remotePath->onSelectPath) main.remotePath->onSelectPath("/");
        self->untilIdle([self, next] {
            self->result_.check(self->remoteHas(self->samples_.folder.filename().string()),
                                "ホストのパスの「/」で一番上へ");
            self->picture(".path.png");
            next();
        });
    });
}

// Needs both samples in the current host listing. If a row or the controller is missing, it
// reports NG and still calls next, so that the samples on the server are cleaned up.
void DragDropSelfTest::dragOutOfHost(StepSchedule::Next next) {
    FileListPane& remote = *run_.main.remote;
    const int fileRow = rowNamed(remote.items, samples_.file.filename().string());
    const int folderRow = rowNamed(remote.items, samples_.folder.filename().string());
    PaneDragController* controller = controllerOf(remote);
    // The data a drag of the two rows carries, as the pane's own drag controller builds it.
    const std::unique_ptr<QMimeData> data(
        fileRow < 0 || folderRow < 0 || !controller ? nullptr : controller->dragData({fileRow, folderRow}));
    if (!data) {
        result_.append("NG ホストの一覧からドラッグを始められない");
        next();
        return;
    }
    // A file manager takes remote rows as a promise through the X Direct Save target; without X11
    // there is none to offer.
    std::vector<std::string> types;
    for (const QString& type : data->formats())
        types.push_back(type.toStdString());
    result_.check(data->hasFormat(DirectSaveProperty::mimeType()),
                  "ホストの一覧からのドラッグはファイルの約束 (types=" + ResultFile::quoted(types) + ")");
    // The file manager's part: it names a file in its folder, and the answer keeps the promise.
    if (auto* promise = qobject_cast<RemoteDragData*>(data.get()))
        promise->answer(
            QUrl::fromLocalFile(
                QString::fromStdString((samples_.drop / promise->proposedName().toStdString()).string()))
                .toEncoded());
    // The pause lets the transfer begin; an idle check made at once could pass before the window
    // has become busy.
    run_.clock.after(1s, [self = shared_from_this(), next = std::move(next)] { self->untilIdle(next); });
}

void DragDropSelfTest::waitForPromisedFiles(StepSchedule::Next next) {
    const fs::path file = samples_.drop / samples_.file.filename();
    const fs::path inner = samples_.drop / samples_.folder.filename() / "中身.txt";
    // Looks for both files every half second, up to 41 times, then allows another half second for
    // the contents to settle. The outcome is dropped because readReceivedFiles reports a missing
    // file itself.
    StepSchedule::poll(
        run_.clock,
        [file, inner] {
            std::error_code ignored;
            return fs::exists(file, ignored) && fs::exists(inner, ignored);
        },
        500ms, 41, 500ms, [next = std::move(next)](bool) { next(); });
}

void DragDropSelfTest::readReceivedFiles(StepSchedule::Next next) {
    const fs::path file = samples_.drop / samples_.file.filename();
    const fs::path inner = samples_.drop / samples_.folder.filename() / "中身.txt";
    // A file that could not be read is nullopt and differs from the expected text, so one
    // comparison covers both a missing and an altered download.
    result_.check(readText(file) == fileText,
                  "ファイルを Finder へ落とすとダウンロード (" + file.string() + ")");
    const std::optional<std::string> received = readText(inner);
    result_.check(received == innerText, "フォルダを Finder へ落とすと中身ごとダウンロード");
    // The task view's text is added when the inner file is absent, where the transfer messages may
    // tell why; a file with wrong contents does not trigger it.
    if (!received) result_.taskDump(run_.main.taskView->toPlainText().toStdString());
    next();
}

void DragDropSelfTest::cleanServer(StepSchedule::Next next) {
    MainWindowController& main = run_.main;
    // Without a session there is nothing to delete, but the chain must still go on to finish.
    if (!main.client) {
        next();
        return;
    }
    const std::string file = samples_.file.filename().string();
    const std::string folder = samples_.folder.filename().string();
    main.runFTP(
        [file, folder](FTPClient& session) {
            // Each removal is tried on its own; the listing afterwards shows what is left.
            const auto attempt = [](const std::function<void()>& removal) {
                try {
                    removal();
                } catch (const std::exception&) {
                }
            };
            // The folder has to be emptied before it can be removed. The names are relative, so
            // this relies on the session being at the top of the host, where pathBoxes left it.
            attempt([&] { session.deleteFile(folder + "/中身.txt"); });
            attempt([&] { session.removeDirectory(folder); });
            attempt([&] { session.deleteFile(file); });
        },
        [self = shared_from_this(), next = std::move(next)](bool) {
            self->run_.main.reloadRemoteList();
            self->untilIdle([self, next] {
                std::vector<std::string> left;
                for (const std::string& name : self->remoteNames())
                    if (name.starts_with(self->tag_)) left.push_back(name);
                self->result_.check(left.empty(),
                                    "ホストの試験用ファイルを消した " + ResultFile::quoted(left));
                next();
            });
        });
}

} // namespace qarvo
