// The main window's frame across runs, on the test's X server with a window manager: maximised with
// a double click on its title bar (xdotool through XTest), it comes back maximised, and back to its
// normal frame from there; a saved frame as large as the screen comes back with its title bar and
// borders within the screen.
#include "Platform/UserDefaults.h"
#include "QarvoMac/ScreenInput.h"
#include "QarvoMac/WindowTestSupport.h"
#include "Settings/OptionStore.h"

#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>
#include <memory>

using namespace qarvo;
using namespace qarvo::test;

namespace {

std::string text(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

class WindowFrameByHand : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ScreenInput::available()) << "needs an X server and xdotool";
        static WindowManager windowManager;
        ASSERT_TRUE(WindowManager::running()) << "needs a window manager (openbox)";
        OptionStore::shared().options.saveWinPos = true;
    }
    void TearDown() override {
        OptionStore::shared().options = saved;
        UserDefaults::shared().remove("MainWindowFrame");
        UserDefaults::shared().remove("MainWindowMaximized");
    }

    // A new window as the program makes one at start, shown and framed by the window manager.
    std::unique_ptr<MainWindowController> start() {
        auto window = std::make_unique<MainWindowController>();
        window->show();
        EXPECT_TRUE(waitUntil(
            [&] { return window->isVisible() && window->frameGeometry() != window->geometry(); }, 5000));
        waitUntil([] { return false; }, 600);
        return window;
    }
    // Double-clicks the middle of the window's title bar.
    static void doubleClickTitle(const QWidget& window) {
        const QRect frame = window.frameGeometry();
        ScreenInput::doubleClick(QPoint(frame.center().x(), (frame.top() + window.geometry().top()) / 2));
    }
    static QRect available(const QWidget& window) { return window.screen()->availableGeometry(); }

    UIThreadHop hop;
    Options saved = OptionStore::shared().options;
};

TEST_F(WindowFrameByHand, AWindowQuitMaximisedComesBackMaximisedOverItsNormalFrame) {
    QRect normal;
    {
        auto window = start();
        window->resize(700, 450);
        window->move(120, 90);
        waitUntil([] { return false; }, 400);
        normal = window->geometry();
        doubleClickTitle(*window);
        ASSERT_TRUE(waitUntil([&] { return window->isMaximized(); }, 5000));
        window->saveWindowState();
    }
    auto window = start();
    EXPECT_TRUE(waitUntil([&] { return window->isMaximized(); }, 3000));
    EXPECT_TRUE(available(*window).contains(window->frameGeometry())) << text(window->frameGeometry());
    doubleClickTitle(*window);
    ASSERT_TRUE(waitUntil([&] { return !window->isMaximized(); }, 5000));
    waitUntil([] { return false; }, 400);
    EXPECT_EQ(window->geometry().size(), normal.size()) << text(window->geometry());
    EXPECT_TRUE(available(*window).contains(window->frameGeometry())) << text(window->frameGeometry());
}

TEST_F(WindowFrameByHand, AFrameAsLargeAsTheScreenComesBackWithinIt) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    UserDefaults::shared().set("MainWindowFrame", "{{0, 0}, {" + std::to_string(screen.width()) + ", " +
                                                      std::to_string(screen.height()) + "}}");
    auto window = start();
    EXPECT_TRUE(waitUntil([&] { return available(*window).contains(window->frameGeometry()); }, 3000))
        << text(window->frameGeometry()) << " on " << text(available(*window));
    EXPECT_FALSE(window->isMaximized());
}

} // namespace
