// Writes the pictures of the main window with a menu open, and of the About box, when
// QARVO_DOC_PICTURES names the folder; run once per language (under Xvfb for the real look).
#include "Dialogs/DialogWindow.h"
#include "QarvoMac/ScriptedSeams.h"
#include "Settings/AppLanguage.h"
#include "Shell/AboutDialog.h"
#include "Shell/AppDelegate.h"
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

// The window with the named menu of its bar open below its title, painted as one picture.
QImage windowWithMenu(MainWindowController& window, const QString& menuName) {
    QMenuBar* bar = window.menuBar();
    QMenu* menu = window.findChild<QMenu*>(menuName);
    const QRect title = bar->actionGeometry(menu->menuAction());
    menu->popup(bar->mapToGlobal(title.bottomLeft()));
    QApplication::processEvents();
    QImage picture = window.grab().toImage();
    QPainter painter(&picture);
    const QPoint at = window.mapFromGlobal(menu->pos());
    painter.drawPixmap(at, menu->grab());
    QMenu* open = menu;
    // An open submenu is painted beside its menu.
    for (QAction* action : menu->actions())
        if (action->menu() && action->menu()->isVisible()) open = action->menu();
    if (open != menu) painter.drawPixmap(window.mapFromGlobal(open->pos()), open->grab());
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
    for (const auto& [menu, name] : {std::pair{"command", "menu-command"},
                                     std::pair{"option", "menu-options"}, std::pair{"help", "menu-help"}}) {
        const QImage picture = windowWithMenu(window, menu);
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
