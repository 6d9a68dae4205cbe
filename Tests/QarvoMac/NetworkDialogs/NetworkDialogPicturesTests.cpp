/*
 * Draws the network dialogs with made-up entries and saves them as PNG pictures; both tests skip
 * themselves unless an environment variable names the output folder. The first test fills a
 * temporary JSON store, builds the manager and entry dialogs over it and joins two framed window
 * images side by side. The second puts two entry dialogs on an X screen against a mocked
 * NetworkManager and grabs that part of the screen. In both, the services or devices are set up
 * before the dialogs that show them are built, and the current language picks the sample names and
 * the file name.
 */
#include "Dialogs/DialogWindow.h"
#include "Dialogs/RCDialogController.h"
#include "Dialogs/RCDialogView.h"
#include "Dialogs/StringList.h"
#include "NetworkDialogTest.h"
#include "NetworkDialogs/NetworkEntryDialog.h"
#include "NetworkDialogs/NetworkManagerDialog.h"
#include "NetworkManagerMock.h"
#include "QarvoMac/ScriptedSeams.h"
#include "QarvoMac/WindowPictures.h"
#include "Settings/AppLanguage.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QScreen>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace qarvo;

// Writes docs/network-dialogs-*.png when QARVO_DOC_PICTURES names the folder; run once per language.
TEST(NetworkDialogPictures, ManagerAndEntry) {
    const char* folder = std::getenv("QARVO_DOC_PICTURES");
    if (!folder) GTEST_SKIP() << "QARVO_DOC_PICTURES is not set";
    const bool japanese = AppLanguage::isJapanese();
    // The constructor points QARVO_NETWORK_STORE at a file in a temporary folder, so this object
    // has to exist before the preferences are opened and the entries saved.
    test::NetworkStoreWorld world;
    test::ScriptedSeams scripted;
    using Entry = NetworkServiceEditor::Entry;
    using Kind = NetworkServiceEditor::Kind;
    auto prefs = NetworkServiceEditor::authorizedPreferences();
    // The identifier that save returns is kept because setState below files the connection state
    // under it.
    const auto office = NetworkServiceEditor::save(Entry{.name = japanese ? "本社 VPN" : "Head office",
                                                         .kind = Kind::l2tp,
                                                         .address = "vpn.example.net"},
                                                   *prefs, true);
    NetworkServiceEditor::save(Entry{.name = japanese ? "支社 (Cisco)" : "Branch (Cisco)",
                                     .kind = Kind::ipsec,
                                     .address = "10.0.0.1"},
                               *prefs, true);
    world.addForeignVPN(japanese ? "検証用 IKEv2" : "Lab IKEv2");
    // This must come before the refresh, which is what brings the state into the list. The other
    // two services get no state of their own.
    world.setState(office, "Connected");

    NetworkManagerDialog manager(NetworkConnection::Category::vpn, scripted.seams());
    manager.refresh();
    // One whole row is selected so that the picture shows the manager with a current entry.
    manager.list()->view()->selectionModel()->select(
        manager.list()->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);

    // The nullopt means that no existing entry is being edited; the values given here prefill a
    // new one.
    NetworkEntryDialog entry(NetworkConnection::Category::vpn, std::nullopt, {},
                             Entry{.name = japanese ? "自宅から本社へ" : "Home to office",
                                   .kind = Kind::l2tp,
                                   .address = "vpn.example.net",
                                   .user = "hanako",
                                   .password = "secret",
                                   .secret = "shared"},
                             scripted.seams());

    const QImage picture = test::sideBySide(
        {test::framed(manager.controller().window()), test::framed(entry.controller().window())});
    const auto path =
        std::filesystem::path(folder) / (japanese ? "network-dialogs-ja.png" : "network-dialogs-en.png");
    ASSERT_TRUE(picture.save(QString::fromStdString(path.string())));
}

// Writes docs/network-entry-*.png when QARVO_DOC_PICTURES names the folder: the entry dialog of a
// new modem entry on a mobile-broadband modem and of a new IKEv2 entry that becomes a NetworkManager
// VPN, as real windows on the X screen with the window manager's frames (run under xvfb-run with a
// window manager; once per language).
TEST(NetworkDialogPictures, ModemAndIKEv2Entries) {
    const char* folder = std::getenv("QARVO_DOC_PICTURES");
    if (!folder) GTEST_SKIP() << "QARVO_DOC_PICTURES is not set";
    // The picture is cut out of the screen itself, so on another Qt platform the test skips
    // instead of failing.
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X screen";
    ::unsetenv("QARVO_NETWORK_STORE");
    test::NetworkManagerMock nm;
    ASSERT_TRUE(nm.running());
    // The devices and the plug-in are registered before the dialogs exist, since the device list
    // and the text for IKEv2 depend on them.
    nm.addModem("ttyUSB0", 4);
    nm.addBluetooth("00:1A:7D:DA:71:13", "Pixel", 1);
    nm.installStrongSwan();
    const bool japanese = AppLanguage::isJapanese();
    test::ScriptedSeams scripted;
    using Entry = NetworkServiceEditor::Entry;
    using Kind = NetworkServiceEditor::Kind;
    NetworkEntryDialog modem(NetworkConnection::Category::dialup, std::nullopt, {},
                             Entry{.name = japanese ? "モバイル回線" : "Mobile data",
                                   .kind = Kind::modem,
                                   .address = "internet",
                                   .user = "web",
                                   .password = "secret"},
                             scripted.seams());
    auto* device = modem.controller().view()->control<QComboBox>("NET_DEVICE");
    device->setCurrentIndex(0);
    NetworkEntryDialog ikev2(NetworkConnection::Category::vpn, std::nullopt, {},
                             Entry{.name = japanese ? "研究室 VPN" : "Lab VPN",
                                   .kind = Kind::ikev2,
                                   .address = "vpn.example.org",
                                   .user = "hanako",
                                   .secret = "a shared secret of some length",
                                   .group = "gw.example.org"},
                             scripted.seams());

    QWidget* left = modem.controller().window();
    QWidget* right = ikev2.controller().window();
    left->move(40, 40);
    left->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(left));
    // The left window must be exposed first, because its frame decides this position. With a left
    // frame 400 pixels wide at x = 40, right() is 439 and the second window goes to x = 479.
    right->move(left->frameGeometry().right() + 40, 40);
    right->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(right));
    // The window manager frames and places the windows after they are mapped.
    QTest::qWait(1000);
    // The frames are read after the wait, when their sizes have settled. The negative left and top
    // values move those edges outwards, so frames starting at 40 give a picture starting at 20,
    // with a 20-pixel margin all round.
    const QRect both = left->frameGeometry().united(right->frameGeometry()).adjusted(-20, -20, 20, 20);
    // Window 0 stands for the whole screen, which brings in the frames drawn by the window
    // manager; grabbing the widgets themselves would leave them out.
    const QPixmap picture =
        QGuiApplication::primaryScreen()->grabWindow(0, both.x(), both.y(), both.width(), both.height());
    const auto path =
        std::filesystem::path(folder) / (japanese ? "network-entry-ja.png" : "network-entry-en.png");
    ASSERT_TRUE(picture.save(QString::fromStdString(path.string())));
    left->hide();
    right->hide();
}
