// Pictures of the session dialogs for the documentation: quick connect, the certificate question
// with its always-trust box, and the certificate panel.
#include "Commands/CertificatePanel.h"
#include "Dialogs/DialogWindow.h"
#include "Dialogs/RCDialogController.h"
#include "Dialogs/RCDialogView.h"
#include "QarvoMac/WindowPictures.h"
#include "Settings/AppLanguage.h"
#include "TempDir.h"
#include "TestCertificates.h"

#include <QComboBox>
#include <QImage>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace qarvo;

namespace {

std::vector<std::uint8_t> derOf(const std::filesystem::path& pem) {
    test::TempDir dir("qarvo-der");
    const auto der = dir.path() / "cert.der";
    const std::string command =
        "openssl x509 -in '" + pem.string() + "' -outform DER -out '" + der.string() + "'";
    if (std::system(command.c_str()) != 0) return {};
    const std::string bytes = test::readFile(der);
    return {bytes.begin(), bytes.end()};
}

} // namespace

// Writes the picture into the folder QARVO_DOC_PICTURES names; run once per language.
TEST(SessionDialogPictures, RenderSessionDialogs) {
    const char* folder = std::getenv("QARVO_DOC_PICTURES");
    if (!folder) GTEST_SKIP() << "QARVO_DOC_PICTURES is not set";
    const bool japanese = AppLanguage::isJapanese();

    RCDialogController quick("hostname_dlg");
    quick.view()->control<QComboBox>("QHOST_HOST")->setEditText("sftp://hanako@files.example.com:2222/srv");
    quick.view()->setCheck("QHOST_PASV", true);
    quick.view()->setEnabled("QHOST_FWALL", false);

    RCDialogController question("certerr_dlg");
    question.addCheckbox(QString::fromStdString(
        L("この証明書を常に信頼する (", "Always trust this certificate (") + "files.example.com)"));

    const Certificate certificate(derOf(test::TestCertificates::shared().selfSignedCert));
    ASSERT_FALSE(certificate.der().empty());
    CertificatePanel panel({certificate});
    panel.show();

    const QImage picture = test::sideBySide(
        {test::framed(quick.window()), test::framed(question.window()), test::framed(&panel)});
    const auto path =
        std::filesystem::path(folder) / (japanese ? "session-dialogs-ja.png" : "session-dialogs-en.png");
    ASSERT_TRUE(picture.save(QString::fromStdString(path.string())));
}
