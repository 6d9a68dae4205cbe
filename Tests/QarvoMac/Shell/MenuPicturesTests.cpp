// Writes the pictures of the main window with a menu open, and of the About box, when
// QARVO_DOC_PICTURES names the folder; run once per language (under Xvfb for the real look).
#include "App/AppDelegate.h"
#include "Dialogs/DialogWindow.h"
#include "QarvoMac/ScriptedSeams.h"
#include "Settings/AppLanguage.h"
#include "Shell/AboutDialog.h"
#include "Shell/FileListPane.h"
#include "Shell/MainWindowController.h"
#include "TempHome.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <gtest/gtest.h>

namespace qarvo {
namespace {

// The window with the named menu of its bar open below its title, and the named submenu of it
// (if any) open beside its item, painted as one picture.
QImage windowWithMenu(MainWindowController& window, const QString& menuName, const QString& submenuName) {
    QMenuBar* bar = window.menuBar();
    QMenu* menu = window.findChild<QMenu*>(menuName);
    menu->popup(bar->mapToGlobal(bar->actionGeometry(menu->menuAction()).bottomLeft()));
    QApplication::processEvents();
    QImage picture = window.grab().toImage();
    QPainter painter(&picture);
    painter.drawPixmap(window.mapFromGlobal(menu->pos()), menu->grab());
    if (QMenu* submenu = submenuName.isEmpty() ? nullptr : menu->findChild<QMenu*>(submenuName)) {
        submenu->popup(menu->mapToGlobal(menu->actionGeometry(submenu->menuAction()).topRight()));
        QApplication::processEvents();
        painter.drawPixmap(window.mapFromGlobal(submenu->pos()), submenu->grab());
        submenu->hide();
    }
    menu->hide();
    return picture;
}

TEST(MenuPictures, RenderTheWindowWithItsMenusOpen) {
    const char* folder = std::getenv("QARVO_DOC_PICTURES");
    if (!folder) GTEST_SKIP() << "QARVO_DOC_PICTURES is not set";
    test::TempHome home;
    ::setenv("QARVO_NO_HOSTLIST", "", 1);
    ::setenv("QARVO_INI", (home.path() / "qarvo.ini").c_str(), 1);
    test::ScriptedSeams seams;
    AppDelegate delegate(seams.seams(), {});
    delegate.applicationDidFinishLaunching();
    MainWindowController& window = *delegate.main();
    window.resize(1000, 640);
    window.setLocalDirectory(QARVO_SOURCE_DIR);
    window.local->selectRows({2});
    const bool japanese = AppLanguage::isJapanese();
    const std::string suffix = japanese ? "-ja.png" : "-en.png";
    const struct {
        const char* menu;
        const char* submenu;
        std::string name;
    } shots[] = {
        {"command", "", "menu-command"}, {"option", "language", "menu-options"}, {"help", "", "menu-help"}};
    for (const auto& [menu, submenu, name] : shots) {
        const QImage picture = windowWithMenu(window, menu, submenu);
        ASSERT_TRUE(
            picture.save(QString::fromStdString((std::filesystem::path(folder) / (name + suffix)).string())));
    }
    const auto about = AboutDialog::make(seams.opener);
    about->window()->show();
    QApplication::processEvents();
    ASSERT_TRUE(about->window()->grab().save(
        QString::fromStdString((std::filesystem::path(folder) / ("about" + suffix)).string())));
    about->window()->hide();
    ::unsetenv("QARVO_NO_HOSTLIST");
    ::unsetenv("QARVO_INI");
}

} // namespace
} // namespace qarvo
