// Whether to go on with a server the system cannot vouch for: a TLS certificate (the user's list of
// always-trusted certificates, else the certificate question) and an ssh host key seen first.
#include "Commands/CertificatePanel.h"
#include "Commands/SessionQuestion.h"
#include "Dialogs/DialogWindow.h"
#include "Dialogs/ModalRun.h"
#include "Dialogs/RCDialogController.h"
#include "Platform/UserDefaults.h"
#include "Session/LogKind.h"
#include "Settings/AppLanguage.h"
#include "Shell/MainWindowController.h"

#include <QCheckBox>
#include <algorithm>
#include <cctype>

namespace qarvo {

namespace {

const std::string trustedKey = "TrustedCertificates";

// Nothing is cached here: each call reads UserDefaults again. A missing value, or one that is not
// an array, gives an empty list, so no certificate counts as registered.
std::vector<std::string> trustedCertificates() {
    std::vector<std::string> keys;
    const auto value = UserDefaults::shared().value(trustedKey);
    if (!value || !value->is_array()) return keys;
    for (const auto& entry : *value) {
        // One entry of another type voids the whole list, even the strings read before it; the
        // user is then asked about the certificate again.
        if (!entry.is_string()) return {};
        keys.push_back(entry.get<std::string>());
    }
    return keys;
}

bool isTrusted(const std::string& key) {
    const std::vector<std::string> keys = trustedCertificates();
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

std::string lowerCase(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // bytes above 127 can be where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string upperCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

} // namespace

// Builds the text that is stored and compared, so both parts get one fixed case: host "MyHost"
// with fingerprint "ab12" gives "myhost AB12". The host is part of the key, so a certificate
// accepted for one host is still questioned on another. A change of this form would make the
// entries already stored stop matching.
std::string MainWindowController::trustedCertificateKey(const std::string& host,
                                                        const Certificate& certificate) {
    return lowerCase(host) + " " + upperCase(certificate.sha256Hex());
}

// Adds the key only when it is not in the list yet, then stores the whole list again.
void MainWindowController::rememberTrustedCertificate(const std::string& key) {
    std::vector<std::string> keys = trustedCertificates();
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    UserDefaults::shared().set(trustedKey, keys);
}

// The returned handler holds a QPointer, not a bare pointer, so it can outlive the window. A
// registered key is settled at once and only logged; anything else becomes a question on the UI
// thread. The handler has to be called from another thread, since SessionQuestion stops the
// program otherwise.
TrustHandler MainWindowController::certificateTrustHandler() {
    return [window = QPointer(this), log = logFunction()](const std::string& host, const std::string&,
                                                          const std::vector<Certificate>& chain,
                                                          const std::optional<SocketAddress>& peer) {
        // Without a certificate there is nothing to identify the server by, so the answer is no.
        // The check also guards chain.front() here and in askCertificateTrust.
        if (chain.empty()) return false;
        const std::string key = trustedCertificateKey(host, chain.front());
        if (isTrusted(key)) {
            log(LogKind::info, L("常に信頼する証明書として登録済みのため、続行します.",
                                 "Continuing because this certificate is registered as always trusted."));
            return true;
        }
        // Capturing by reference works because ask waits until the body has run. If the window has
        // gone, the answer is the false given here, which refuses the server.
        return SessionQuestion::ask("a certificate", window, false, [&](MainWindowController& main) {
            return main.askCertificateTrust(host, chain, key, peer);
        });
    };
}

// Runs on the UI thread and needs a chain with at least one certificate, the server's own first.
// The key is the one the handler has already looked up, so what is remembered here is what the
// next connection compares.
bool MainWindowController::askCertificateTrust(const std::string& host, const std::vector<Certificate>& chain,
                                               const std::string& key,
                                               const std::optional<SocketAddress>& peer) {
    RCDialogController dialog("certerr_dlg");
    // Lets an automatic answer hold the certificate to a pinned fingerprint, or to a peer that the
    // connection itself shows to be this machine.
    dialog.setProperty(certificateFingerprintProperty, QString::fromStdString(chain.front().sha256Hex()));
    // An unknown peer address is passed on as an empty text.
    dialog.setProperty(certificatePeerProperty, QString::fromStdString(peer ? peer->addressString() : ""));
    QObject::connect(&dialog, &RCDialogController::otherButtonPressed, &dialog,
                     [&dialog, &chain](const std::string& id) {
                         // The handler gets the id of whichever button was pressed, so it picks
                         // out the one that shows the certificate chain.
                         if (id != "IDC_SHOWCERT") return;
                         CertificatePanel panel(chain, dialog.window());
                         ModalRun::exec(panel);
                     });
    QCheckBox* always = dialog.addCheckbox(QString::fromStdString(
        L("この証明書を常に信頼する (", "Always trust this certificate (") + host + ")"));
    // Any result other than IDYES refuses, and the checkbox is then not looked at: ticking it and
    // cancelling stores nothing.
    if (dialog.runModal(this) != "IDYES") return false;
    if (always->isChecked()) rememberTrustedCertificate(key);
    return true;
}

// Only builds the alert, without showing it. The order of the buttons matters: hostKeyPrompt takes
// index 0 as consent, so the trusting button has to stay first.
Alerts::Request MainWindowController::confirmHostKey(const std::string& text) {
    Alerts::Request request;
    request.message = L("このホストに初めて接続します", "First connection to this host");
    request.informativeText =
        L("ホストの鍵を確かめてください。信頼して接続すると、鍵を ~/.ssh/known_hosts に記録します。\n\n",
          "Check the host key. If you trust it and connect, the key is recorded in ~/.ssh/known_hosts.\n\n") +
        text;
    request.buttons = {L("信頼して接続", "Trust and Connect"), L("キャンセル", "Cancel")};
    return request;
}

// True only for the first button; any other result of show counts as a refusal.
bool MainWindowController::hostKeyPrompt(const std::string& text) {
    return seams.alerts->show(confirmHostKey(text)) == 0;
}

} // namespace qarvo
