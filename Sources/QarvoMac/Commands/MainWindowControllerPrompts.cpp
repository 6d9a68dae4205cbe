// The questions a login asks the user (passwords, user name, account, ssh's other questions), the
// one-time-password notice, and the callbacks that carry them from a session's thread to the window.
#include "Commands/SessionQuestion.h"
#include "Dialogs/RCDialogController.h"
#include "Dialogs/RCDialogView.h"
#include "FTP/FTPClient.h"
#include "Settings/AppLanguage.h"
#include "Shell/MainWindowController.h"

#include <QAbstractButton>
#include <utility>

namespace qarvo {

namespace {

std::string captionOf(const RCResource& script, const std::string& templateName) {
    const auto found = script.dialogs.find(templateName);
    return found == script.dialogs.end() ? std::string() : found->second.caption;
}

// The question before something goes out unencrypted. The confirming button comes first, as in
// every alert, so Escape and closing the alert both answer "Cancel". Application-modal: a transfer
// worker may ask while a transfer panel is in front.
Alerts::Request unencryptedQuestion(std::string message, std::string informativeText, std::string confirm) {
    Alerts::Request request;
    request.style = Alerts::Style::warning;
    request.message = std::move(message);
    request.informativeText = std::move(informativeText);
    request.buttons = {std::move(confirm), L("キャンセル", "Cancel")};
    return request;
}

} // namespace

std::optional<std::string> MainWindowController::passwordPrompt(bool retry) {
    const std::string name = retry ? "re_passwd_dlg" : "passwd_dlg";
    return inputDialog(name, captionOf(rc, name), "");
}

std::optional<std::string> MainWindowController::accountPrompt() {
    return inputDialog("account_dlg", captionOf(rc, "account_dlg"), "");
}

std::optional<std::pair<std::string, bool>> MainWindowController::userNamePrompt() {
    RCDialogController dialog("username_dlg");
    if (dialog.runModal(this) != "IDOK") return std::nullopt;
    const auto* box = qobject_cast<const QAbstractButton*>(dialog.view()->control("INP_ANONYMOUS"));
    const bool anonymous = box && box->isCheckable() && box->isChecked();
    return std::pair(dialog.view()->text("INP_INPSTR"), anonymous);
}

std::optional<std::string> MainWindowController::sshTextPrompt(const std::string& prompt) {
    std::string answer;
    Alerts::Request request;
    request.message = prompt;
    request.buttons = {"OK", L("キャンセル", "Cancel")};
    request.secureText = &answer;
    // Application-modal, not over the window: ssh may ask while a transfer panel is in front.
    if (seams.alerts->show(request) != 0) return std::nullopt;
    return answer;
}

Alerts::Request MainWindowController::confirmPlainLogin(const std::string& host) {
    return unencryptedQuestion(
        L("サーバー " + host + " は暗号化に応じません",
          "The server " + host + " did not agree to encryption"),
        L("パスワードを暗号化せずに送ってログインしますか? 途中の第三者に読まれるおそれがあります.",
          "Send the password unencrypted and log in? Anyone on the way can read it."),
        L("暗号化せずにログイン", "Log In Unencrypted"));
}

bool MainWindowController::plainLoginPrompt(const std::string& host) {
    return seams.alerts->show(confirmPlainLogin(host)) == 0;
}

Alerts::Request MainWindowController::confirmClearData(const std::string& host) {
    return unencryptedQuestion(
        L("サーバー " + host + " はデータの暗号化に応じません",
          "The server " + host + " did not agree to encrypt the data"),
        L("一覧とファイルを暗号化せずに送受信しますか? 途中の第三者に読まれるおそれがあります.",
          "Send and receive listings and files unencrypted? Anyone on the way can read them."),
        L("暗号化せずに続ける", "Continue Unencrypted"));
}

bool MainWindowController::clearDataPrompt(const std::string& host) {
    return seams.alerts->show(confirmClearData(host)) == 0;
}

void MainWindowController::otpSequenceLowNotice() {
    RCDialogController dialog("otp_notify_dlg");
    dialog.runModal(this);
}

void MainWindowController::installSessionCallbacks(FTPClient& session) {
    const QPointer<MainWindowController> window(this);
    session.onOTPSequenceLow = [window] {
        MainThread::runAsync([window] {
            if (window) {
                window->otpSequenceLowNotice();
            } else {
                RCDialogController("otp_notify_dlg").runModal(nullptr);
            }
        });
    };
    session.log = logFunction();
    session.trustHandler = certificateTrustHandler();
    session.askPassword = [window](bool retry) {
        return SessionQuestion::ask(
            "a password", window, std::optional<std::string>(),
            [retry](MainWindowController& main) { return main.passwordPrompt(retry); });
    };
    session.askUserName = [window] {
        return SessionQuestion::ask("a user name", window, std::optional<std::pair<std::string, bool>>(),
                                    [](MainWindowController& main) { return main.userNamePrompt(); });
    };
    session.askSSHHostKey = [window](const std::string& text) {
        return SessionQuestion::ask("a host key", window, false,
                                    [&text](MainWindowController& main) { return main.hostKeyPrompt(text); });
    };
    session.askSSHText = [window](const std::string& prompt) {
        return SessionQuestion::ask(
            "an ssh question", window, std::optional<std::string>(),
            [&prompt](MainWindowController& main) { return main.sshTextPrompt(prompt); });
    };
    session.askAccount = [window] {
        return SessionQuestion::ask("an account", window, std::optional<std::string>(),
                                    [](MainWindowController& main) { return main.accountPrompt(); });
    };
    // The core never sends a password in clear on a host that also allows TLS without this yes.
    session.askPlainLogin = [window](const std::string& host) {
        return SessionQuestion::ask(
            "an unencrypted login", window, false,
            [&host](MainWindowController& main) { return main.plainLoginPrompt(host); });
    };
    // Nor sends listings and files in clear on a TLS session without this one.
    session.askClearData = [window](const std::string& host) {
        return SessionQuestion::ask("unencrypted data", window, false, [&host](MainWindowController& main) {
            return main.clearDataPrompt(host);
        });
    };
}

} // namespace qarvo
