#include "Dialogs/DialogWindow.h"
#include "Dialogs/RCDialogController.h"
#include "Dialogs/RCDialogView.h"
#include "Dialogs/StringList.h"
#include "NetworkDialogTest.h"
#include "NetworkDialogs/NetworkEntryDialog.h"
#include "NetworkDialogs/NetworkManagerDialog.h"
#include "QarvoMac/ScriptedSeams.h"
#include "QarvoMac/WindowPictures.h"
#include "Settings/AppLanguage.h"

#include <QItemSelectionModel>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace qarvo;

// Writes docs/network-dialogs-*.png when QARVO_DOC_PICTURES names the folder; run once per language.
TEST(NetworkDialogPictures, ManagerAndEntry) {
    const char* folder = std::getenv("QARVO_DOC_PICTURES");
    if (!folder) GTEST_SKIP() << "QARVO_DOC_PICTURES is not set";
    const bool japanese = AppLanguage::isJapanese();
    test::NetworkStoreWorld world;
    test::ScriptedSeams scripted;
    using Entry = NetworkServiceEditor::Entry;
    using Kind = NetworkServiceEditor::Kind;
    auto prefs = NetworkServiceEditor::authorizedPreferences();
    const auto office = NetworkServiceEditor::save(Entry{.name = japanese ? "本社 VPN" : "Head office",
                                                         .kind = Kind::l2tp,
                                                         .address = "vpn.example.net"},
                                                   *prefs, true);
    NetworkServiceEditor::save(Entry{.name = japanese ? "支社 (Cisco)" : "Branch (Cisco)",
                                     .kind = Kind::ipsec,
                                     .address = "10.0.0.1"},
                               *prefs, true);
    world.addForeignVPN(japanese ? "検証用 IKEv2" : "Lab IKEv2");
    world.setState(office, "Connected");

    NetworkManagerDialog manager(NetworkConnection::Category::vpn, scripted.seams());
    manager.refresh();
    manager.list()->view()->selectionModel()->select(
        manager.list()->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);

    NetworkEntryDialog entry(NetworkConnection::Category::vpn, std::nullopt, {},
                             Entry{.name = japanese ? "自宅から本社へ" : "Home to office",
                                   .kind = Kind::l2tp,
                                   .address = "vpn.example.net",
                                   .user = "hanako",
                                   .password = "secret",
                                   .secret = "shared",
                                   .group = "sales"},
                             scripted.seams());

    const QImage picture = test::sideBySide(
        {test::framed(manager.controller().window()), test::framed(entry.controller().window())});
    const auto path =
        std::filesystem::path(folder) / (japanese ? "network-dialogs-ja.png" : "network-dialogs-en.png");
    ASSERT_TRUE(picture.save(QString::fromStdString(path.string())));
}
