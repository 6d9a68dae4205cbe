// Dialogs over the main window as a user meets them on an X screen of the test's own under a window
// manager (openbox), the pointer and keys from outside the program (xdotool through XTest) after the
// focus has been in another program: a dialog minimised with its main window comes back as it was
// left and its answer holds, and a double click on the window it blocks, or that window's restore
// from a taskbar, gives it the keyboard back; a minimise from the title bar's button stays one.
#include "QarvoMac/ScreenInput.h"
#include "QarvoMac/ScreenUser.h"
#include "QarvoMac/WindowTestSupport.h"
#include "Shell/FileListPane.h"
#include "Shell/FileTableView.h"
#include "Shell/MainWindowController.h"
#include "Shell/ModalState.h"
#include "Transfers/NameDialog.h"
#include "Transfers/TransferQuestions.h"

#include <QApplication>
#include <QWindow>
#include <gtest/gtest.h>

using namespace qarvo;
using namespace qarvo::test;

namespace {

class DialogRunsByHand : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ScreenInput::available()) << "needs an X server and xdotool";
        static WindowManager windowManager;
        window.move(80, 80);
        window.resize(900, 600);
        window.show();
        ASSERT_TRUE(waitUntil([&] { return window.isVisible(); }));
        waitUntil([] { return false; }, 300); // the window manager frames it
        elsewhere.focus();
    }

    static bool dialogOnScreen() {
        QWidget* dialog = ModalState::innermost();
        return dialog && dialog->isVisible() && dialog->windowHandle() && dialog->windowHandle()->isExposed();
    }

    // The window manager minimises the main window (as its title bar's button does), which takes the
    // dialog over it along, then brings it back.
    void minimiseAndRestore(ScreenUser& user) {
        const QString id = QString::number(user.onUI([&] { return window.winId(); }));
        ScreenInput::xdotool({"windowminimize", id});
        user.waitUntil([&] { return window.isMinimized() && !dialogOnScreen(); },
                       "the window did not go with its dialog");
        ScreenInput::pause(300);
        ScreenInput::xdotool({"windowactivate", id});
        user.waitUntil([&] { return !window.isMinimized() && dialogOnScreen(); },
                       "no dialog came back with the window");
        ScreenInput::pause(300);
    }

    // Holds once the dialog is the active window, as the window manager told the program.
    static void waitForTheKeyboard(ScreenUser& user) {
        user.waitUntil([] { return QApplication::activeWindow() == ModalState::innermost(); },
                       "the dialog did not get the keyboard back");
    }

    // Restores the minimised window from the window list and types into its dialog, which takes the
    // keys and Return.
    void restoreAndTypeIntoTheDialog(ScreenUser& user) {
        const QString id = QString::number(user.onUI([&] { return window.winId(); }));
        ScreenInput::xdotool({"windowactivate", id});
        user.waitUntil([&] { return !window.isMinimized() && dialogOnScreen(); },
                       "no dialog came back with the window");
        waitForTheKeyboard(user);
        ScreenInput::type("xyz");
        ScreenInput::keys({"Return"});
        user.waitForGone("UPDOWNAS_NEW");
    }

    NameDialog::Answer askName(const std::string& proposed) {
        return NameDialog::ask(&window, "Download As", "remote.txt", proposed, false);
    }

    MainWindowController window;
    ElsewhereWindow elsewhere;
};

TEST_F(DialogRunsByHand, DialogsMinimisedWithTheirWindowComeBackAsLeftAndTheirAnswersHold) {
    NameDialog::Answer name;
    ScreenUser::act(
        [&](ScreenUser& user) {
            user.waitFor("UPDOWNAS_NEW");
            user.fill("UPDOWNAS_NEW", "typed.txt");
            minimiseAndRestore(user);
            EXPECT_EQ(user.text("UPDOWNAS_NEW"), "typed.txt");
            user.click("IDOK");
        },
        [&] { name = askName("remote.txt"); });
    EXPECT_EQ(name.outcome, NameDialog::Outcome::confirmed);
    EXPECT_EQ(name.name, "typed.txt");

    // A transfer's question, whose ending without an answer would mean Stop All.
    using Choice = TransferWindow::ErrorAnswer::Choice;
    TransferWindow::ErrorAnswer failed{Choice::stopAll, false};
    ScreenUser::act(
        [&](ScreenUser& user) {
            user.waitFor("DOWN_EXIST_RESUME");
            // On its mark: a radio button takes clicks on its mark and title only.
            user.clickAt(user.onUI([] {
                QWidget* resume = ScreenUser::find("DOWN_EXIST_RESUME");
                return resume->mapToGlobal(QPoint(8, resume->height() / 2));
            }));
            minimiseAndRestore(user);
            user.click("IDOK");
        },
        [&] {
            failed = TransferQuestions::askTransferError(&window,
                                                         {.command = TransPacket::Command::retr,
                                                          .remote = "/pub/big.iso",
                                                          .local = std::filesystem::path("/tmp/big.iso")},
                                                         "426 Connection closed; transfer aborted.");
        });
    EXPECT_EQ(failed.choice, Choice::resume);
    EXPECT_FALSE(failed.forAll);
}

TEST_F(DialogRunsByHand, ADoubleClickOnTheBlockedWindowGivesTheKeyboardBackToTheDialog) {
    NameDialog::Answer name;
    ScreenUser::act(
        [&](ScreenUser& user) {
            user.waitFor("UPDOWNAS_NEW");
            user.fill("UPDOWNAS_NEW", "abc");
            user.onUI([&] {
                elsewhere.focus();
                return true;
            });
            const QPoint list =
                user.onUI([&] { return ScreenInput::centreOf(*window.local->table->viewport()); });
            user.doubleClickAt(list);
            ScreenInput::type("xyz");
            EXPECT_EQ(user.text("UPDOWNAS_NEW"), "abcxyz") << "the typed keys went to the dialog";
            user.click("IDOK");
        },
        [&] { name = askName("remote.txt"); });
    EXPECT_EQ(name.outcome, NameDialog::Outcome::confirmed);
    EXPECT_EQ(name.name, "abcxyz");
}

// A taskbar (or the window list) restores the main window by activating it: the window manager
// makes the main window the active one, and the program gives the keyboard back to the dialog, so
// typed keys and Return land there.
TEST_F(DialogRunsByHand, ARestoredWindowGivesTheKeyboardBackToTheDialog) {
    NameDialog::Answer name;
    ScreenUser::act(
        [&](ScreenUser& user) {
            user.waitFor("UPDOWNAS_NEW");
            user.fill("UPDOWNAS_NEW", "abc");
            const QString id = QString::number(user.onUI([&] { return window.winId(); }));
            ScreenInput::xdotool({"windowminimize", id});
            user.waitUntil([&] { return window.isMinimized(); }, "the window was not minimised");
            user.onUI([&] {
                elsewhere.focus();
                return true;
            });
            restoreAndTypeIntoTheDialog(user);
        },
        [&] { name = askName("remote.txt"); });
    EXPECT_EQ(name.outcome, NameDialog::Outcome::confirmed);
    EXPECT_EQ(name.name, "abcxyz");
}

// A press and release on the minimise button of the main window's title bar (the window manager
// activates the window at the press, and the program gives the keyboard back to the dialog) keeps
// the window and its dialog minimised; a restore from the window list then gives the keys to the
// dialog.
TEST_F(DialogRunsByHand, AMinimiseFromTheTitleBarStaysAMinimise) {
    NameDialog::Answer name;
    bool stayedMinimised = false;
    ScreenUser::act(
        [&](ScreenUser& user) {
            user.waitFor("UPDOWNAS_NEW");
            user.fill("UPDOWNAS_NEW", "abc");
            const auto button = user.onUI([&] { return ScreenInput::minimiseButtonOf(window); });
            if (!button) throw std::runtime_error("no minimise button on the window's title bar");
            user.clickAt(*button);
            user.waitUntil([&] { return window.isMinimized() && !dialogOnScreen(); },
                           "the title bar's button did not minimise the window with its dialog, or it came "
                           "back at once");
            ScreenInput::pause(3000);
            stayedMinimised = user.onUI([&] { return window.isMinimized() && !dialogOnScreen(); });
            restoreAndTypeIntoTheDialog(user);
        },
        [&] { name = askName("remote.txt"); });
    EXPECT_TRUE(stayedMinimised) << "the window came back by itself after its minimise";
    EXPECT_EQ(name.outcome, NameDialog::Outcome::confirmed);
    EXPECT_EQ(name.name, "abcxyz");
}

} // namespace
