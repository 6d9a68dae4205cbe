/*
 * Builds a modal-style dialog with one tab for each certificate of the chain, in the order given,
 * and a close button. The constructor gets each tab's text from describe and its title from
 * tabTitle, and describe in turn has groupedDigest format the fingerprint. Everything is read from
 * the chain while the constructor runs, so the dialog keeps no reference to it.
 */
#include "Commands/CertificatePanel.h"

#include "Settings/AppLanguage.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qarvo {

namespace {

// The digest in pairs ("AB:CD:…"), the way certificate viewers print it.
std::string groupedDigest(const std::string& hex) {
    std::string grouped;
    // An odd digit at the end forms a group of its own, as substr stops at the end of the text:
    // "ab12f" becomes "AB:12:F".
    for (std::size_t at = 0; at < hex.size(); at += 2) {
        if (!grouped.empty()) grouped += ':';
        grouped += hex.substr(at, 2);
    }
    // The cast to unsigned char is needed because toupper is undefined for negative char values.
    for (char& c : grouped)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return grouped;
}

QString tabTitle(const Certificate& certificate, std::size_t index) {
    // The common name of the subject, printed as "CN = name" or "CN=name".
    const std::string subject = certificate.subject();
    for (const std::string& key : {std::string("CN = "), std::string("CN=")}) {
        const auto name = subject.find(key);
        if (name == std::string::npos) continue;
        const auto start = name + key.size();
        // For "CN = Example, O = X" start is 5 and the comma is at 12, so seven characters are
        // taken. With no comma the length is larger than the rest of the text, and substr takes
        // all of it.
        return QString::fromStdString(subject.substr(start, subject.find(',', start) - start));
    }
    // Without a common name the tab shows its place in the chain, counted from 1.
    return QString::number(index + 1);
}

} // namespace

std::string CertificatePanel::describe(const Certificate& certificate) {
    return L("サブジェクト: ", "Subject: ") + certificate.subject() + "\n" + L("発行者: ", "Issuer: ") +
           certificate.issuer() + "\n" + L("有効期間の開始: ", "Not valid before: ") +
           certificate.notBefore() + "\n" + L("有効期間の終了: ", "Not valid after: ") +
           certificate.notAfter() + "\n" + "SHA-256: " + groupedDigest(certificate.sha256Hex()) + "\n";
}

CertificatePanel::CertificatePanel(const std::vector<Certificate>& chain, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromStdString(L("証明書", "Certificate")));
    auto* tabs = new QTabWidget(this);
    for (std::size_t index = 0; index < chain.size(); ++index) {
        auto* text = new QPlainTextEdit(QString::fromStdString(describe(chain[index])));
        text->setReadOnly(true);
        text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        tabs->addTab(text, tabTitle(chain[index], index));
    }
    auto* buttons = new QDialogButtonBox(this);
    // The reject role makes the button box emit rejected, which the connection below turns into
    // closing the dialog.
    buttons->addButton(QString::fromStdString(L("閉じる", "Close")), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(buttons);
    resize(560, 300);
}

} // namespace qarvo
