/*
 * Tests an FTP connection through an SSH jump host by working the application's own windows. The
 * settings dialog is opened and filled in by a timer while it runs modally; the resulting host is
 * then connected, with one timer loop answering questions and another watching for the connection.
 * Both outcomes lead to disconnect() and then end(), which checks that the tunnel is closed and
 * reports the verdict. The timers hold shared pointers to the test, which keep it alive between
 * steps.
 */
#include "SelfTests/TunnelSelfTest.h"

#include "App/AppDelegate.h"
#include "Dialogs/DialogWindow.h"
#include "Dialogs/PropertySheet.h"
#include "Dialogs/RCDialogView.h"
#include "FTP/FTPClient.h"
#include "HostDialogs/HostSettingsDialog.h"
#include "SelfTests/SelfTestRunner.h"
#include "SelfTests/WindowCapture.h"
#include "SelfTests/WindowWaits.h"
#include "Settings/AppLanguage.h"
#include "SettingsFiles/PortableSettings.h"
#include "Shell/FileListPane.h"
#include "Shell/MainWindowController.h"
#include "Shell/ModalState.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <algorithm>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace qarvo {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {
// The text must match exactly. A null window gives a null button, so a page that was not found can
// be passed straight in.
QAbstractButton* findButton(QWidget* window, const QString& title) {
    if (!window) return nullptr;
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
        if (button->text() == title) return button;
    return nullptr;
}

// The button that Return presses in a question: a message box's default, or a dialog's default.
QAbstractButton* returnButton(QWidget* window) {
    if (auto* box = qobject_cast<QMessageBox*>(window); box && box->defaultButton())
        return box->defaultButton();
    for (QPushButton* button : window->findChildren<QPushButton*>())
        if (button->isDefault() ||
            DialogWindow::keyEquivalent(button) == DialogWindow::KeyEquivalent::returnKey)
            return button;
    return nullptr;
}

std::string lower(std::string text) {
    // The unsigned char matters for UTF-8 labels: their bytes above 127 would be negative as plain
    // char, which tolower does not allow.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

} // namespace

bool TunnelSelfTest::start(ModeRun& run) {
    const std::optional<std::string> path = ModeRun::variable("QARVO_TUNNEL_TEST");
    if (!path) return false;
    // Set before any dialog opens, so the test host does not end up in the user's saved settings.
    PortableSettings::setSaveSuppressed(true);
    std::optional<ServerValue> jump, ftp;
    if (const auto value = ServerValue::secretVariable("QARVO_TUNNEL_TEST_JUMP"))
        jump = ServerValue::firstFour(*value);
    if (const auto value = ServerValue::secretVariable("QARVO_TUNNEL_TEST_FTP"))
        ftp = ServerValue::firstFour(*value);
    if (!jump || !ftp) {
        // No built-in accounts: without both servers there is nothing to connect to.
        run.clock.after(1s, [&run, path = *path] {
            ResultFile result(path);
            result.append(
                "NG 踏み台と FTP のサーバーの指定がない (QARVO_TUNNEL_TEST_JUMP, QARVO_TUNNEL_TEST_FTP に "
                "host:port:user:password)");
            result.end();
            run.terminate(ModeRun::Verdict::ng);
        });
        return true;
    }
    // Only the presence of the direct variable counts, not its value.
    auto test = std::make_shared<TunnelSelfTest>(run, *path, *jump, *ftp,
                                                 ModeRun::variable("QARVO_TUNNEL_TEST_DIRECT").has_value());
    // The constructor has already made the folder. This has to come before the connection, so that
    // the jump host's key is looked up and kept in the test's own file, which end() deletes with
    // the folder.
    ModeRun::usePrivateKnownHosts(test->folder_ / "known_hosts");
    run.clock.after(1s, [test] { test->body(); });
    run.limit(120s, [test] { test->result_.append("NG 時間切れ"); });
    return true;
}

TunnelSelfTest::TunnelSelfTest(ModeRun& run, std::string resultPath, ServerValue jump, ServerValue ftp,
                               bool direct)
    : run_(run), result_(std::move(resultPath)), jump_(std::move(jump)), ftp_(std::move(ftp)),
      direct_(direct), folder_(ModeRun::privateFolder("qarvo-tunnel-")) {}

// Tells whether something still listens on the socket. A socket file whose listener is gone
// refuses the connection, so a file left behind does not count as open.
bool TunnelSelfTest::canConnectLocalSocket(const std::string& path) {
    sockaddr_un address{};
    // The path needs room for its closing zero: a 108-byte sun_path takes at most 107 bytes. The
    // zero itself comes from the empty initialiser above.
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    address.sun_family = AF_UNIX;
    std::copy(path.begin(), path.end(), address.sun_path);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// Both parts must be in the label, whatever their case: for user Test on host Gate it has to
// contain "password" and "test@gate". A password question for another account does not match.
bool TunnelSelfTest::isJumpPasswordPrompt(const std::string& label, const ServerValue& jump) {
    const std::string text = lower(label);
    return text.find("password") != std::string::npos &&
           text.find(lower(jump.user + "@" + jump.host)) != std::string::npos;
}

void TunnelSelfTest::body() {
    HostSetting host;
    host.hostName = "トンネル試験";
    host.hostAdrs = ftp_.host;
    host.port = ftp_.port;
    host.userName = ftp_.user;
    host.useFTPES = false;
    host.useFTPIS = false;
    host.sshProtocol = HostSetting::protocolFTP;
    dialog_ = std::make_unique<HostSettingsDialog>(host, ftp_.password, false);
    // Armed before run(), which blocks in the dialog's modal loop. The timer fires inside that
    // loop, fills in the page and clicks OK, which lets run() return.
    run_.clock.after(1s, [self = shared_from_this()] { self->driveTunnelPage(); });
    const std::optional<HostSettingsDialog::Result> result = dialog_->run(&run_.main);
    if (!result) {
        result_.append("NG ホストの設定が OK で閉じなかった");
        run_.terminate(ModeRun::Verdict::ng);
        return;
    }
    HostSetting chosen = result->first;
    const std::vector<std::string> pieces =
        ServerValue::pieces(ModeRun::variable("QARVO_TUNNEL_TEST_JUMP").value_or(""));
    // The port is compared as text with the second piece of the variable: if "2222" was typed, the
    // setting must hold 2222. A value without a second piece fails the check.
    const bool portTyped = pieces.size() > 1 && std::to_string(chosen.tunnelPort) == pieces[1];
    result_.check(chosen.tunnel && chosen.tunnelHost == jump_.host && portTyped &&
                      chosen.tunnelUser == jump_.user && chosen.usesTunnel(),
                  "画面の値がホストの設定に入った (" + chosen.tunnelHost + ":" +
                      std::to_string(chosen.tunnelPort) + " " + chosen.tunnelUser + ")");
    if (direct_) {
        result_.append("(トンネルなしで直接つなぐ)");
        // Switched off only after the check above, so a direct run tests the settings page in the
        // same way.
        chosen.tunnel = false;
    }
    // Started before the connect call, so that a question opened during the call is answered too.
    run_.clock.after(300ms, [self = shared_from_this()] { self->answerPrompts(); });
    CommandHandlers::call(run_.app.handlers().connect, chosen, result->second, CommandHandlers::Completion{});
    run_.clock.after(1s, [self = shared_from_this()] { self->poll(); });
}

void TunnelSelfTest::driveTunnelPage() {
    QTabWidget* tabs = dialog_->sheet().tabs();
    RCDialogView* page = dialog_->page("hset_tunnel_dlg");
    if (!page) return;
    // Tabs are chosen by position, 5 for the tunnel page and 7 for the protocol buttons. Inserting
    // or moving a tab means changing these numbers.
    tabs->setCurrentIndex(5);
    result_.check(!page->isEnabled("HSET_TUNNEL_HOST"), "チェックがオフなら踏み台の欄は使えない");
    page->setCheck("HSET_TUNNEL", true);
    // The signal is sent by hand after setCheck, so the page reacts as it would to a user and
    // enables the fields.
    emit page->changed("HSET_TUNNEL");
    result_.check(page->isEnabled("HSET_TUNNEL_HOST"), "チェックをオンにすると踏み台の欄が使える");
    const std::vector<std::string> typed =
        ServerValue::pieces(ModeRun::variable("QARVO_TUNNEL_TEST_JUMP").value_or(""));
    // The fields are filled before the switch to SFTP and back, so body() also finds out whether
    // the values survive it.
    page->setText("HSET_TUNNEL_HOST", jump_.host);
    page->setText("HSET_TUNNEL_PORT", typed.size() > 1 ? typed[1] : "");
    page->setText("HSET_TUNNEL_USER", jump_.user);
    QWidget* crypt = dialog_->page("hset_crypt_dlg");
    QAbstractButton* sftp = findButton(crypt, "SFTP (SSH)");
    QAbstractButton* ftp = findButton(crypt, "FTP / FTPS");
    tabs->setCurrentIndex(7);
    if (sftp) sftp->click();
    result_.check(!page->isEnabled("HSET_TUNNEL"), "SFTP にするとトンネルは使えない");
    if (ftp) ftp->click();
    tabs->setCurrentIndex(5);
    result_.check(page->isEnabled("HSET_TUNNEL") && page->isEnabled("HSET_TUNNEL_HOST"),
                  "FTP に戻すとまた使える");
    QWidget* window = dialog_->sheet().window();
    // The picture has to come before the click on OK, which closes the dialog.
    WindowCapture::window(window, result_.path().string() + ".tab.png");
    if (QAbstractButton* ok = findButton(window, "OK")) ok->click();
}

// Looks at the innermost modal window every 300 ms until stopped_ is set. A question is identified
// by the joined text of its labels.
void TunnelSelfTest::answerPrompts() {
    if (stopped_) return;
    QWidget* modal = ModalState::innermost();
    if (modal && modal != dialog_->sheet().window()) {
        QStringList labels;
        for (QLabel* label : modal->findChildren<QLabel*>())
            if (!label->text().isEmpty()) labels << label->text();
        const std::string label = labels.join(' ').toStdString();
        QLineEdit* secure = nullptr;
        for (QLineEdit* field : modal->findChildren<QLineEdit*>())
            if (!secure && field->echoMode() != QLineEdit::Normal) secure = field;
        // A known password question is recorded once but answered each time it appears. A question
        // without a password field is handled only the first time its text is seen.
        const bool known = std::find(questions_.begin(), questions_.end(), label) != questions_.end();
        if (secure) {
            // Only the jump host's own password question gets the password.
            if (!known) questions_.push_back(label);
            if (isJumpPasswordPrompt(label, jump_)) {
                secure->setText(QString::fromStdString(jump_.password));
                if (QAbstractButton* ok = findButton(modal, "OK")) ok->click();
            }
        } else if (QAbstractButton* button = returnButton(modal); button && !known) {
            // A question such as the jump host's key: its default answer trusts, so it is given
            // only for a jump host on this machine or one whose key the tester pinned.
            questions_.push_back(label);
            // The question is already recorded at this point, so one that is not trusted stays
            // open, is skipped in later rounds and is still quoted in the result.
            if (SelfTestRunner::hostKeyTrusted(label, ModeRun::variable("QARVO_TUNNEL_TEST_HOSTKEY")))
                button->click();
        }
    }
    run_.clock.after(300ms, [self = shared_from_this()] { self->answerPrompts(); });
}

void TunnelSelfTest::poll() {
    ++polls_;
    MainWindowController& main = run_.main;
    if (WindowWaits::connected(main)) {
        const bool asked = std::any_of(questions_.begin(), questions_.end(), [](const std::string& question) {
            return lower(question).find("password") != std::string::npos;
        });
        // A direct run passes only if nothing at all was asked; a tunnelled one needs at least one
        // question that mentions a password.
        result_.check(direct_ ? questions_.empty() : asked,
                      "踏み台のパスワードを画面で聞かれた: " + ResultFile::quoted(questions_));
        std::vector<std::string> names;
        for (const FileItem& item : main.remote->shownItems())
            names.push_back(item.name);
        const auto has = [&](const std::string& name) {
            return std::find(names.begin(), names.end(), name) != names.end();
        };
        // The test FTP server must offer these two entries in its start folder. The Japanese name
        // also shows that the listing was decoded properly.
        result_.check(has("big.bin") && has("日本語フォルダ"),
                      "トンネルの中の FTP の一覧: " + ResultFile::quoted(names));
        const bool tunnelLine = main.taskView->toPlainText().contains(
            QString::fromStdString(L("SSH トンネルを開きました", "SSH tunnel opened")));
        // Passes when exactly one of the two is true: the tunnel line appears in a tunnelled run,
        // or the run is direct and the line is absent.
        result_.check(tunnelLine != direct_, "タスクウインドウにトンネルの表示 (直接なら出ない)");
        WindowCapture::window(&main, result_.path().string() + ".main.png");
        disconnect();
        return;
    }
    // Gives up at the 61st poll, about a minute in and well within the 120 s limit. From the sixth
    // poll it also stops once there is no client and the window is not busy; the first five polls
    // leave time for the attempt to begin.
    if (polls_ > 60 || (!main.client && polls_ >= 6 && !main.busy)) {
        result_.append("NG 接続できなかった (聞かれたこと: " + ResultFile::quoted(questions_) + ")");
        disconnect();
        return;
    }
    run_.clock.after(1s, [self = shared_from_this()] { self->poll(); });
}

void TunnelSelfTest::disconnect() {
    // Ends the answering loop: its next round returns without arming another timer and lets go of
    // the test.
    stopped_ = true;
    result_.taskDump(run_.main.taskView->toPlainText().toStdString());
    // Read before the disconnect, because the client that knows the path may be gone afterwards.
    // The copy is handed to end(), which runs 2 s later to give the tunnel time to close.
    std::string socket = run_.main.client ? run_.main.client->tunnelSocketForTest() : std::string();
    CommandHandlers::call(run_.app.handlers().disconnect);
    run_.clock.after(2s, [self = shared_from_this(), socket = std::move(socket)] { self->end(socket); });
}

void TunnelSelfTest::end(const std::string& socket) {
    // Without a socket path only a direct run passes, so a tunnelled run that did not connect
    // fails here as well. With a path, the run must be tunnelled and the socket must no longer
    // accept a connection.
    const bool ok = socket.empty() ? direct_ : !direct_ && !canConnectLocalSocket(socket);
    result_.check(ok, "切断するとトンネルも閉じた (" + socket + ")");
    std::error_code ignored;
    // An error in removing the folder is ignored, so that it does not change the verdict.
    fs::remove_all(folder_, ignored);
    result_.end();
    run_.terminate(result_.failed() ? ModeRun::Verdict::ng : ModeRun::Verdict::ok);
}

} // namespace qarvo
