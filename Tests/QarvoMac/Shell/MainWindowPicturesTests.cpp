// The pictures of the main window in docs/, grabbed from the real window showing a real listing.
#include "FTPTestSession.h"
#include "QarvoMac/WindowTestSupport.h"
#include "Settings/AppLanguage.h"
#include "Shell/FileListPane.h"
#include "Shell/FileTableView.h"
#include "Shell/MainView.h"
#include "TempDir.h"
#include "VsftpdServer.h"

#include <QApplication>
#include <QPixmap>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace qarvo;
using namespace qarvo::test;

namespace {

void fillLocalFolder(const TempDir& folder) {
    writeFile(folder / "notes.txt", "Meeting notes\n");
    writeFile(folder / "photo.jpg", std::string(183'211, 'x'));
    writeFile(folder / "report.pdf", std::string(1'204'332, 'x'));
    writeFile(folder / "index.html", "<html></html>\n");
    writeFile(folder / "資料.txt", "日本語のファイル\n");
    // A sparse 1 GiB file: the widest size the columns must show whole.
    writeFile(folder / "disk-image.iso", "");
    std::filesystem::resize_file(folder / "disk-image.iso", 1ULL << 30);
    std::filesystem::create_directories(folder / "Projects");
    std::filesystem::create_directories(folder / "写真");
}

void fillServer(const VsftpdServer& server) {
    server.putUserFile("public_html/index.html", "<html><body>Hello</body></html>\n");
    server.putUserFile("public_html/style.css", "body { margin: 0 }\n");
    server.putUserFile("backup/site-2026-12.tar.gz", std::string(2'311'403, 'x'));
    server.putUserFile("README.txt", "Welcome\n");
    server.putUserFile("release-notes.md", std::string(12'840, 'x'));
    server.putUserFile("ダウンロード/説明書.pdf", std::string(523'001, 'x'));
    server.putUserFile("logo.png", std::string(48'128, 'x'));
    std::filesystem::resize_file(server.putUserFile("full-2026-12.img", ""), 1ULL << 30);
}

} // namespace

// Writes docs/main-window-<language>.png when QARVO_DOC_PICTURES names the folder; run under Xvfb,
// once with QARVO_LANG=en and once with QARVO_LANG=ja.
TEST(MainWindowPictures, WindowWithARealListing) {
    const char* folder = std::getenv("QARVO_DOC_PICTURES");
    if (!folder) GTEST_SKIP() << "QARVO_DOC_PICTURES is not set";
    if (!VsftpdServer::available()) GTEST_SKIP() << "vsftpd needs root";
    UIThreadHop hop;
    VsftpdServer server;
    fillServer(server);
    TempDir localFolder("Documents");
    fillLocalFolder(localFolder);

    // The window as a new user first meets it: its default size, splitters and column widths.
    MainWindowController window;
    window.show();
    window.setLocalDirectory(localFolder.path());
    ASSERT_TRUE(
        attachSession(window, vsftpdHost(server, VsftpdServer::Security::plain), VsftpdServer::password()));
    window.remote->selectRows({3});
    window.activatePane(true);
    waitUntil([] { return false; }, 400);

    const auto name = std::string("main-window-") + (AppLanguage::isJapanese() ? "ja" : "en") + ".png";
    const QPixmap picture = window.grab();
    ASSERT_TRUE(picture.save(QString::fromStdString((std::filesystem::path(folder) / name).string())));
}
