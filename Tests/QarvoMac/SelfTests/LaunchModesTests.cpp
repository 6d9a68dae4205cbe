// The start-up modes' shared mechanics: which hook takes the launch over, the server value, the
// result file and the step schedules.
#include "Dialogs/RCDialogController.h"
#include "QarvoMac/ScriptedSeams.h"
#include "QarvoMac/WindowTestSupport.h"
#include "SelfTests/LaunchModes.h"
#include "SelfTests/ResultFile.h"
#include "SelfTests/ServerValue.h"
#include "SelfTests/StepSchedule.h"
#include "Settings/HostStore.h"
#include "Settings/OptionStore.h"
#include "SettingsFiles/PortableSettings.h"
#include "Shell/AppDelegate.h"
#include "Shell/MainWindowController.h"
#include "TempHome.h"

#include <gtest/gtest.h>

namespace qarvo {
namespace {

using namespace std::chrono_literals;

// Sets variables for one test and takes every mode variable away afterwards.
class ModeVariables {
public:
    explicit ModeVariables(const std::map<std::string, std::string>& values) {
        for (const auto& [name, value] : values)
            ::setenv(name.c_str(), value.c_str(), 1);
    }
    ~ModeVariables() {
        for (const LaunchModes::Mode& mode : LaunchModes::table())
            ::unsetenv(mode.variable.c_str());
        for (const char* name : {"QARVO_SELFTEST_FTP", "QARVO_README_FTP", "QARVO_README_LOCAL"})
            ::unsetenv(name);
    }
};

class LaunchModesTest : public ::testing::Test {
protected:
    std::optional<RCDialogController::AutoAnswerScope> dialogAnswers;
    void SetUp() override {
        ::setenv("QARVO_INI", (home.path() / "qarvo.ini").c_str(), 1);
        ::setenv("QARVO_NO_HOSTLIST", "", 1);
        OptionStore::shared().options = Options{};
        HostStore::shared().nodes.clear();
        PortableSettings::setSaveSuppressed(false);
        // A dialog a mode opens is answered at once, so a launch never waits in a modal run.
        dialogAnswers.emplace(
            [](const std::string&, RCDialogController&) { return std::optional<std::string>("IDCANCEL"); });
    }
    void TearDown() override {
        dialogAnswers.reset();
        PortableSettings::setSaveSuppressed(false);
        ::unsetenv("QARVO_INI");
        ::unsetenv("QARVO_NO_HOSTLIST");
    }

    // The launch with the modes' hooks; what took it over, if anything.
    std::optional<std::string> launch() {
        delegate = std::make_unique<AppDelegate>(seams.seams(), std::vector<std::string>{});
        modes = std::make_unique<LaunchModes>(*delegate);
        delegate->applicationDidFinishLaunching();
        return modes->taken();
    }

    test::TempHome home;
    test::UIThreadHop hop;
    test::ScriptedSeams seams;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<LaunchModes> modes;
};

TEST_F(LaunchModesTest, TheFirstModeWhoseVariableIsSetTakesTheLaunchOver) {
    struct Case {
        std::map<std::string, std::string> variables;
        std::optional<std::string> taken;
        bool updateCheck;
    };
    const std::string log = (home.path() / "menu.log").string();
    const Case cases[] = {
        {{}, std::nullopt, true},
        {{{"QARVO_MENU_TEST", log}}, "runMenuTest", true},
        // The scenario self-test declines without its server, and the README shots without their
        // server and folder; the launch goes on, still without the update check.
        {{{"QARVO_SELFTEST", home.path().string()}}, std::nullopt, false},
        {{{"QARVO_SELFTEST", home.path().string()}, {"QARVO_SELFTEST_FTP", "127.0.0.1:21:user"}},
         std::nullopt,
         false},
        {{{"QARVO_README_SHOTS", home.path().string()}, {"QARVO_README_FTP", "127.0.0.1:21:u:p"}},
         std::nullopt,
         false},
        {{{"QARVO_SELFTEST", home.path().string()}, {"QARVO_MENU_TEST", log}}, "runMenuTest", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.taken.value_or("none") + " of " + std::to_string(c.variables.size()) + " variables");
        const ModeVariables variables(c.variables);
        PortableSettings::setSaveSuppressed(false);
        EXPECT_EQ(launch(), c.taken);
        EXPECT_EQ(LaunchModes::updateCheckAllowed(), c.updateCheck);
        EXPECT_TRUE(delegate->main()->isVisible());
        if (!c.taken) {
            // The normal launch: its start-up options wait for the next turn.
            EXPECT_EQ(seams.clock->pending(), 1u);
            EXPECT_FALSE(PortableSettings::saveSuppressed());
        }
        delegate.reset();
        modes.reset();
        seams = test::ScriptedSeams{};
    }
}

TEST(ServerValue, SplitsOnEveryColonAndDropsEmptyPieces) {
    struct Case {
        std::string text;
        std::size_t pieces;
        bool exactlyFour;
        bool firstFour;
        int port;
    };
    const Case cases[] = {
        {"127.0.0.1:2121:tester:secret", 4, true, true, 2121},
        {"127.0.0.1::2121:tester::secret:", 4, true, true, 2121},
        {"127.0.0.1:ftp:tester:secret", 4, true, true, 21},
        {"127.0.0.1:99999:tester:secret", 4, true, true, 21},
        {"127.0.0.1:2121:tester:sec:ret", 5, false, true, 2121},
        {"127.0.0.1:2121:tester", 3, false, false, 0},
        {"", 0, false, false, 0},
        {":::", 0, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ServerValue::pieces(c.text).size(), c.pieces);
        EXPECT_EQ(ServerValue::exactlyFour(c.text).has_value(), c.exactlyFour);
        const std::optional<ServerValue> value = ServerValue::firstFour(c.text);
        ASSERT_EQ(value.has_value(), c.firstFour);
        if (!value) continue;
        EXPECT_EQ(value->host, "127.0.0.1");
        EXPECT_EQ(value->port, c.port);
        EXPECT_EQ(value->user, "tester");
        EXPECT_EQ(value->password, c.pieces == 5 ? "sec" : "secret");
    }
}

TEST(ResultFile, IsRewrittenWholeAfterEveryLineAndEndsWithEnd) {
    test::TempDir folder;
    ResultFile result(folder / "result.txt");
    result.check(true, "接続");
    EXPECT_EQ(test::readFile(folder / "result.txt"), "OK 接続\n");
    EXPECT_FALSE(result.failed());
    result.taskDump("one\ntwo\n");
    result.check(false, "転送");
    result.end();
    EXPECT_EQ(test::readFile(folder / "result.txt"),
              "OK 接続\n--- タスクウインドウ ---\none\ntwo\n\nNG 転送\nEND\n");
    EXPECT_TRUE(result.failed());

    ResultFile nowhere(folder / "missing" / "result.txt");
    nowhere.append("NG nothing");
    nowhere.end();
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
    EXPECT_EQ(nowhere.lines().size(), 2u);
}

TEST(StepSchedule, DelaysTicksChainsAndBoundedPolls) {
    test::ManualClock clock;
    std::vector<std::string> ran;
    const auto at = [&](const std::string& name) {
        return [&, name] { ran.push_back(name + "@" + std::to_string(clock.now().count())); };
    };

    // A fixed list waits after each step returns; a ticker arms the next step before running one.
    StepSchedule::delayed(clock, {{400ms, at("a")}, {400ms, at("b")}});
    StepSchedule::ticker(clock, 1000ms, {at("t1"), at("t2")});
    clock.advance(3000ms);
    EXPECT_EQ(ran, (std::vector<std::string>{"a@400", "b@800", "t1@1000", "t2@2000"}));

    ran.clear();
    StepSchedule::chain(clock, 1000ms,
                        {[&](StepSchedule::Next next) {
                             at("c1")();
                             clock.after(500ms, next);
                         },
                         [&](StepSchedule::Next next) {
                             at("c2")();
                             next();
                         }},
                        at("end"));
    clock.advance(2000ms);
    EXPECT_EQ(ran, (std::vector<std::string>{"c1@4000", "c2@4500", "end@4500"}));

    // A condition that never holds is checked the bounded number of times, then given up.
    int checks = 0;
    std::optional<bool> reached;
    StepSchedule::poll(
        clock, [&] { return ++checks > 100; }, 500ms, 3, 500ms, [&](bool held) { reached = held; });
    clock.advance(10000ms);
    EXPECT_EQ(checks, 3);
    EXPECT_EQ(reached, false);
    checks = 0;
    StepSchedule::poll(
        clock, [&] { return ++checks == 2; }, 500ms, 3, 0ms, [&](bool held) { reached = held; });
    clock.advance(10000ms);
    EXPECT_EQ(checks, 2);
    EXPECT_EQ(reached, true);
}

} // namespace
} // namespace qarvo
