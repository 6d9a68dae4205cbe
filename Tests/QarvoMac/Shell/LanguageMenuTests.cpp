// The language submenu: the stored choice, the restart offer, the relaunch and the modal rules.
#include "Dialogs/ModalRun.h"
#include "QarvoMac/ScriptedSeams.h"
#include "Settings/AppLanguage.h"
#include "Shell/AppUpdater.h"
#include "Shell/LanguageMenu.h"
#include "Shell/ModalState.h"
#include "Shell/RelaunchWait.h"
#include "TempHome.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qarvo {
namespace {

// Members are built in declaration order: the temporary home comes first, then the scripted seams,
// then the menu owner that is given them. Quitting only raises a counter, so a restart can be
// tested without ending the test process.
class LanguageMenuTest : public ::testing::Test {
protected:
    // Marks are keyed by the languageValue property, not by the visible title, and the map sorts
    // them by key, so the comparison does not depend on menu order.
    std::map<QString, bool> checks() const {
        std::map<QString, bool> marks;
        for (QAction* action : menu->actions())
            marks[action->property("languageValue").toString()] = action->isChecked();
        return marks;
    }

    test::TempHome home;
    test::ScriptedSeams seams;
    int quits = 0;
    LanguageMenu language{seams.seams(), [this] { ++quits; }};
    // Built without a parent, so this pointer is the only owner; being declared last, the menu is
    // destroyed before the LanguageMenu that made it.
    std::unique_ptr<QMenu> menu{language.build(nullptr)};
};

TEST_F(LanguageMenuTest, ChoosingTheStoredValueAsksNothing) {
    EXPECT_EQ(checks(), (std::map<QString, bool>{{"auto", true}, {"ja", false}, {"en", false}}));
    // Triggering a checkable action can toggle its mark, so the marks are read again below:
    // picking the current entry must leave it checked.
    menu->actions()[0]->trigger();
    EXPECT_TRUE(seams.alerts->shown.empty());
    EXPECT_EQ(checks()["auto"], true);
}

TEST_F(LanguageMenuTest, ANewChoiceIsStoredAndLaterKeepsThisProcess) {
    // Scripted answers are button indexes: 0 is Restart and 1 is Later, in the order of the button
    // list checked below.
    seams.alerts->answers = {1};
    menu->actions()[1]->trigger();
    EXPECT_EQ(AppLanguage::setting(), "ja");
    EXPECT_EQ(checks(), (std::map<QString, bool>{{"auto", false}, {"ja", true}, {"en", false}}));
    ASSERT_EQ(seams.alerts->shown.size(), 1u);
    EXPECT_EQ(seams.alerts->shown[0].message, "Language changed");
    EXPECT_EQ(seams.alerts->shown[0].buttons, (std::vector<std::string>{"Restart", "Later"}));
    EXPECT_TRUE(seams.opener->started.empty());
    EXPECT_EQ(quits, 0);
}

TEST_F(LanguageMenuTest, RestartStartsTheProgramWithNoArgumentsAndQuits) {
    seams.alerts->answers = {0};
    language.choose("en");
    ASSERT_EQ(seams.opener->started.size(), 1u);
    const auto& started = seams.opener->started[0];
    EXPECT_EQ(started.program, QCoreApplication::applicationFilePath().toStdString());
    EXPECT_TRUE(started.arguments.empty());
    // The new process is told this one's id through the environment, which is what RelaunchWait
    // reads; the argument list stays empty.
    EXPECT_EQ(started.environment.at(LanguageMenu::waitVariable), std::to_string(::getpid()));
    EXPECT_EQ(quits, 1);
    // A helper that could not start still quits; the choice is kept for the next start.
    seams.opener->succeeds = false;
    seams.alerts->answers = {0};
    language.choose("ja");
    EXPECT_EQ(quits, 2);
}

// A choice made while the host list is modal is postponed: the run ends as rejected first, and the
// choice is carried out at the next clock step. Under another dialog the choice is dropped, not
// postponed.
TEST_F(LanguageMenuTest, UnderTheHostListItStopsThatRunFirstAndUnderOtherDialogsNothing) {
    QDialog hostList;
    ModalState::setHostListWindow(&hostList);
    QDialog other;
    int hostListResult = -1;
    // A zero timer fires inside the nested event loop of the modal run, so the choice is made
    // while the dialog is up.
    QTimer::singleShot(0, [&] {
        language.choose("ja");
        EXPECT_EQ(AppLanguage::setting(), "auto");
    });
    hostListResult = ModalRun::exec(hostList);
    EXPECT_EQ(hostListResult, QDialog::Rejected);
    ModalState::setHostListWindow(nullptr);
    // The answer is queued before the clock moves, because the postponed choice stores the value
    // and asks about the restart during that step.
    seams.alerts->answers = {1};
    seams.clock->advance(std::chrono::milliseconds(0));
    EXPECT_EQ(AppLanguage::setting(), "ja");

    // This dialog is not registered as the host list. It has to reject itself, since the ignored
    // choice does not end its loop.
    QTimer::singleShot(0, [&] {
        EXPECT_FALSE(LanguageMenu::enabledNow());
        language.choose("en");
        other.reject();
    });
    ModalRun::exec(other);
    // A whole second passes, so a choice that was wrongly postponed would have taken effect by
    // now.
    seams.clock->advance(std::chrono::seconds(1));
    EXPECT_EQ(AppLanguage::setting(), "ja");
    EXPECT_TRUE(LanguageMenu::enabledNow());
}

TEST(AppUpdater, WithoutAFeedTheCheckExplainsAndAutomaticChecksStayOff) {
    test::ScriptedSeams seams;
    AppUpdater updater(seams.seams());
    QMenu help("Help");
    const QList<QAction*> items = updater.makeMenuItems(&help);
    ASSERT_EQ(items.size(), 2);
    EXPECT_TRUE(items[0]->isEnabled());
    EXPECT_FALSE(items[1]->isEnabled());
    EXPECT_FALSE(items[1]->isChecked());
    // The check item stays enabled so that it can explain itself; no page is opened in its place.
    items[0]->trigger();
    ASSERT_EQ(seams.alerts->shown.size(), 1u);
    EXPECT_EQ(seams.alerts->shown[0].message, "Updates are not available in this build");
    EXPECT_TRUE(seams.opener->opened.empty());
}

TEST(RelaunchWait, WaitsUntilTheNamedProcessHasExited) {
    // Timed from before the fork: the child's 300 ms may be well under way by the time the wait starts.
    const auto start = std::chrono::steady_clock::now();
    // The child leaves with _exit, which skips exit handlers and the flushing of output buffers
    // copied from the test process.
    const pid_t child = ::fork();
    if (child == 0) {
        ::usleep(300000);
        ::_exit(0);
    }
    // Checked before the thread exists: waitpid with -1 would wait for any child.
    ASSERT_GT(child, 0);
    // Reaped by a thread of ours as the real old process would be by its parent.
    std::thread reaper([child] { ::waitpid(child, nullptr, 0); });
    ::setenv(LanguageMenu::waitVariable.c_str(), std::to_string(child).c_str(), 1);
    // The 20 ms passed here do not limit the wait, which must still last until the child is gone.
    RelaunchWait::waitIfAsked(std::chrono::milliseconds(20));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
    // The variable is cleared after use, so programs started later do not inherit it.
    EXPECT_EQ(std::getenv(LanguageMenu::waitVariable.c_str()), nullptr);
    reaper.join();
    // Without the variable, or with a value that is no process id, nothing waits.
    ::setenv(LanguageMenu::waitVariable.c_str(), "12ab", 1);
    // Reading only the leading digits would take 12 for a process id, so the whole value has to be
    // a number.
    RelaunchWait::waitIfAsked();
    EXPECT_FALSE(RelaunchWait::isRunning(-1));
}

} // namespace
} // namespace qarvo
