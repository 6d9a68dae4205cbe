/*
 * Builds the host list, host settings and options dialogs with made-up data and saves pictures of
 * them as PNG files. Nothing is drawn unless an environment variable names the output folder. Each
 * dialog gets its stores, network and seams from test doubles or a temporary folder, is shown
 * briefly, grabbed and hidden again. Dialogs with tabs are photographed page by page and laid out
 * in one sheet.
 */
#include "Dialogs/DialogWindow.h"
#include "Dialogs/PropertySheet.h"
#include "Dialogs/RCDialogView.h"
#include "HostDialogs/HostListDialog.h"
#include "HostDialogs/HostSettingsDialog.h"
#include "HostDialogs/OptionsDialog.h"
#include "HostTrees.h"
#include "Platform/UserDefaults.h"
#include "Recorders.h"
#include "Settings/AppLanguage.h"
#include "TempDir.h"

#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QTabWidget>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace qarvo;
using namespace qarvo::test;

namespace {

QImage shot(QWidget* window) {
    window->show();
    // Lets the pending layout and show events run first, so the picture has the window's final
    // size.
    QApplication::processEvents();
    const QImage image = window->grab().toImage();
    window->hide();
    return image;
}

// The pictures in rows of `columns`, on a plain background.
QImage grid(const std::vector<QImage>& images, int columns) {
    const int gap = 16;
    int cellWidth = 0, cellHeight = 0;
    for (const QImage& image : images) {
        cellWidth = std::max(cellWidth, image.width());
        cellHeight = std::max(cellHeight, image.height());
    }
    // Rounds up, so a part-filled last row gets its space: 7 pictures in 3 columns give (7 + 2) /
    // 3 = 3 rows.
    const int rows = (static_cast<int>(images.size()) + columns - 1) / columns;
    // One gap before the first cell and one after each: 3 columns of 100 pixels make 16 + 3 * 116
    // = 364. The number of columns must not be 0.
    QImage sheet(gap + columns * (cellWidth + gap), gap + rows * (cellHeight + gap), QImage::Format_RGB32);
    sheet.fill(QColor(0x70, 0x80, 0x90));
    QPainter painter(&sheet);
    for (std::size_t k = 0; k < images.size(); ++k) {
        const int column = static_cast<int>(k) % columns, row = static_cast<int>(k) / columns;
        // All cells have the size of the largest picture; smaller ones sit at the top left of
        // theirs.
        painter.drawImage(gap + column * (cellWidth + gap), gap + row * (cellHeight + gap), images[k]);
    }
    return sheet;
}

// Switches through the tabs from left to right and leaves the last one selected.
std::vector<QImage> everyTab(PropertySheet& sheet) {
    std::vector<QImage> pages;
    for (int tab = 0; tab < sheet.tabs()->count(); ++tab) {
        sheet.tabs()->setCurrentIndex(tab);
        pages.push_back(shot(sheet.window()));
    }
    return pages;
}

// Writes the pictures of docs/ when QARVO_DOC_PICTURES names the folder; run once per language,
// under a real display server (xvfb-run) so that fonts and styles are those a user sees.
TEST(HostDialogPictures, RenderHostListHostSettingsAndOptions) {
    const char* folder = std::getenv("QARVO_DOC_PICTURES");
    if (!folder) GTEST_SKIP() << "QARVO_DOC_PICTURES is not set";
    const bool japanese = AppLanguage::isJapanese();
    const std::string suffix = japanese ? "-ja.png" : "-en.png";
    // A failed assertion returns only from this lambda, so the test is marked as failed but goes
    // on with the remaining pictures.
    const auto save = [&](const QImage& image, const std::string& name) {
        ASSERT_TRUE(
            image.save(QString::fromStdString((std::filesystem::path(folder) / (name + suffix)).string())));
    };
    TempDir dir("qarvo-pictures");
    HostStore hosts(dir.path());
    OptionStore options(dir.path());
    ScriptedSeams seams;
    FakeNetwork network;
    network.dialup = {japanese ? "自宅のモデム" : "Home modem"};
    network.vpn = {japanese ? "本社 VPN" : "Office VPN", "Lab"};
    const DialogEnvironment environment{hosts, options, seams.seams(), network};

    // Square brackets hold the children of the name before them, so the staging host sits two
    // folders deep.
    hosts.nodes =
        tree(japanese ? "社内サーバー[ファイル置き場 ビルド機 検証[ステージング]] 公開ミラー 自宅のNAS"
                      : "Office[Files Build Testing[Staging]] Public-mirror Home-NAS");
    // Must be stored before the list dialog is built. It is removed again below so that the shared
    // defaults do not carry this host into other tests.
    UserDefaults::shared().set(HostListDialog::lastHostKey,
                               idOf(hosts.nodes, japanese ? "ステージング" : "Staging"));
    HostListDialog list(true, environment);
    save(shot(list.controller().window()), "host-list");
    UserDefaults::shared().remove(HostListDialog::lastHostKey);

    HostSetting host = namedHost(japanese ? "ファイル置き場" : "Files");
    host.hostAdrs = "files.example.net";
    host.userName = "hanako";
    host.remoteInitDir = "/srv/share";
    host.localInitDir = "~/Documents";
    host.vpn = true;
    // Taken from the fake network's own list, so the chosen entry is one that exists there.
    host.vpnEntry = network.vpn.front();
    host.tunnel = true;
    host.tunnelHost = "bastion.example.net";
    host.tunnelUser = "hanako";
    host.kanjiCode = KanjiCode::utf8n;
    host.nameKanjiCode = KanjiCode::utf8n;
    HostSettingsDialog settings(host, "secret", false, environment);
    save(grid(everyTab(settings.sheet()), 3), "host-settings");

    Options o;
    // Falls back to the first installed family, because the preferred one may be missing on the
    // machine.
    o.listFontName = QFontDatabase::hasFamily("DejaVu Sans")
                         ? "DejaVu Sans"
                         : QFontDatabase::families().front().toStdString();
    o.listFontSize = 12;
    // Patterns and their permissions alternate in one flat list, so entries have to be added in
    // pairs.
    o.defAttrList = {"*.cgi", "755", "*.sh", "700"};
    o.viewerName = {"/usr/bin/less", "", ""};
    OptionsDialog optionsDialog(o, seams.seams());
    save(grid(everyTab(optionsDialog.sheet()), 3), "options");
}

} // namespace
