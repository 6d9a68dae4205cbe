/*
 * Renders three dialogs, filled with sample values, into one PNG for the documentation. The script
 * is built first, then a password dialog, an entry form and a two-page property sheet are created
 * from it, and their windows are framed and joined side by side. The run's language picks the
 * script, the sample texts and the output name, so one run yields one language. No modal loop is
 * started.
 */
#include "Dialogs/CompiledTemplates.h"
#include "Dialogs/DialogWindow.h"
#include "Dialogs/PropertySheet.h"
#include "Dialogs/RCDialogController.h"
#include "Dialogs/RCDialogView.h"
#include "QarvoMac/WindowPictures.h"
#include "Settings/AppLanguage.h"
#include "TempDir.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QTabWidget>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace qarvo;

namespace {

// The script of the run's language as the program loads it, read from the source tree.
RCResource sourceScript() {
    const bool japanese = AppLanguage::isJapanese();
    const auto file = std::filesystem::path(QARVO_SOURCE_DIR) / "Sources" / "Resource" /
                      (japanese ? "qarvo.ja-JP.rc" : "qarvo.en-US.rc");
    RCResource script(test::readFile(file));
    // The compiled dialogs go in second, so they replace any dialog of the same name read from the
    // .rc file, while the rest of that file stays as loaded.
    const RCResource compiled(CompiledTemplates::text(japanese));
    for (const auto& [name, dialog] : compiled.dialogs)
        script.dialogs[name] = dialog;
    return script;
}

} // namespace

// Writes the pictures of docs/ when QARVO_DOC_PICTURES names the folder; run once per language.
TEST(DialogPictures, RenderBuiltDialogs) {
    const char* folder = std::getenv("QARVO_DOC_PICTURES");
    // The skip leaves the test body, so folder is never null below.
    if (!folder) GTEST_SKIP() << "QARVO_DOC_PICTURES is not set";
    const RCResource script = sourceScript();
    const bool japanese = AppLanguage::isJapanese();

    // An empty title leaves the caption to the template.
    RCDialogController password("masterpasswd_dlg", {}, script);
    password.view()->setText("INP_INPSTR", "correct horse");

    RCDialogController entry("netentry_dlg", {}, script);
    RCDialogView* form = entry.view();
    form->setText("NET_NAME", japanese ? "本社 VPN" : "Office VPN");
    form->control<QComboBox>("NET_TYPE")->addItems({"L2TP over IPSec", "IKEv2", "PPP"});
    form->control<QComboBox>("NET_DEVICE")->addItem(japanese ? "(なし)" : "(none)");
    form->control<QComboBox>("NET_DEVICE")->setCurrentIndex(0);
    form->setText("NET_ADDR_LABEL", japanese ? "サーバーのアドレス" : "Server address");
    form->setText("NET_ADDR", "vpn.example.net");
    form->setText("NET_USER", "hanako");
    form->setText("NET_PASS", "secret");
    form->setText("NET_SECRET", "shared");

    PropertySheet sheet(japanese ? "ホストの設定" : "Host Settings", {"hset_vpn_dlg", "hset_tunnel_dlg"}, 0,
                        QUrl(), script);
    // Brings the tunnel page, second in the list, to the front so the values set below are the
    // ones in the picture.
    sheet.tabs()->setCurrentIndex(1);
    RCDialogView* tunnel = sheet.page("hset_tunnel_dlg");
    tunnel->setCheck("HSET_TUNNEL", true);
    tunnel->setText("HSET_TUNNEL_HOST", "bastion.example.net");
    tunnel->setText("HSET_TUNNEL_PORT", "22");
    tunnel->setText("HSET_TUNNEL_USER", "hanako");
    tunnel->setText("HSET_TUNNEL_NOTE",
                    japanese ? "踏み台を経由して FTP と SFTP の接続を転送します。"
                             : "FTP and SFTP connections are forwarded through the jump host.");

    const QImage picture = test::sideBySide(
        {test::framed(password.window()), test::framed(entry.window()), test::framed(sheet.window())});
    // Separate names keep the second language's run from overwriting the first. Saving does not
    // create the folder, so a path that does not exist fails the assertion.
    const auto path = std::filesystem::path(folder) / (japanese ? "dialogs-ja.png" : "dialogs-en.png");
    ASSERT_TRUE(picture.save(QString::fromStdString(path.string())));
}
