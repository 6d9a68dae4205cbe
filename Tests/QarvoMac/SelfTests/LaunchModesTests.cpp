// The start-up modes' shared mechanics: which hook takes the launch over, the server value, the
// result file and the step schedules.
#include "App/AppDelegate.h"
#include "Dialogs/RCDialogController.h"
#include "QarvoMac/ScriptedSeams.h"
#include "QarvoMac/WindowTestSupport.h"
#include "SelfTests/DragDropSelfTest.h"
#include "SelfTests/LaunchModes.h"
#include "SelfTests/ResultFile.h"
#include "SelfTests/ServerValue.h"
#include "SelfTests/StepSchedule.h"
#include "Settings/HostStore.h"
#include "Settings/OptionStore.h"
#include "SettingsFiles/PortableSettings.h"
#include "Shell/MainWindowController.h"
#include "TempHome.h"

#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace qarvo {
namespace {

using namespace std::chrono_literals;

// Sets variables for one test and takes every mode variable away afterwards.
class ModeVariables {
public:
    // The last argument of setenv makes a given value replace one already in the environment. The
    // old value is not kept, which is why the destructor unsets instead of restoring.
    explicit ModeVariables(const std::map<std::string, std::string>& values) {
        for (const auto& [name, value] : values)
            ::setenv(name.c_str(), value.c_str(), 1);
    }
    // Reading the names from the modes' own table means a mode added there is cleared here too,
    // even when the test never set its variable.
    ~ModeVariables() {
        for (const LaunchModes::Mode& mode : LaunchModes::table())
            ::unsetenv(mode.variable.c_str());
        // These variables only carry servers and folders for the modes and are named by hand.
        // Another one of this kind has to be added here, or its value stays set for the next case
        // and can change which mode takes over.
        for (const char* name :
             {"QARVO_SELFTEST_FTP", "QARVO_README_FTP", "QARVO_README_LOCAL", "QARVO_DND_TEST_FTP"})
            ::unsetenv(name);
    }
};

// The one entry of the folder whose name starts so; empty when there is none or more than one.
std::filesystem::path onlyEntryStartingWith(const std::filesystem::path& folder, const std::string& prefix) {
    // All matches are gathered before deciding, so a folder left behind by an earlier case shows
    // up as a failure instead of being picked by chance.
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(prefix)) found.push_back(entry.path());
    // With the empty path, a caller's root / "finder" is only the relative path "finder", so its
    // directory check fails in place of an exception here.
    return found.size() == 1 ? found.front() : std::filesystem::path();
}

// Builds a fresh application around scripted seams for each launch. Environment variables, the
// option and host stores and the save suppression belong to the whole process, so SetUp and
// TearDown put them into a known state around each test. A test that launches more than once does
// the same between its rounds by resetting the delegate, the modes and the seams itself.
class LaunchModesTest : public ::testing::Test {
protected:
    // Optional so that the scope can begin in SetUp and end in TearDown, while the fixture's other
    // members still exist.
    std::optional<RCDialogController::AutoAnswerScope> dialogAnswers;
    void SetUp() override {
        ::setenv("QARVO_INI", (home.path() / "qarvo.ini").c_str(), 1);
        ::setenv("QARVO_NO_HOSTLIST", "", 1);
        // Sample files of the modes go below the test's own folder.
        ::setenv("TMPDIR", home.path().c_str(), 1);
        // The stores are shared by the process, so options or hosts left by an earlier test would
        // otherwise reach this launch.
        OptionStore::shared().options = Options{};
        HostStore::shared().nodes.clear();
        PortableSettings::setSaveSuppressed(false);
        // A dialog a mode opens is answered at once, so a launch never waits in a modal run.
        dialogAnswers.emplace(
            [](const std::string&, RCDialogController&) { return std::optional<std::string>("IDCANCEL"); });
    }
    void TearDown() override {
        dialogAnswers.reset();
        // A launch that was taken over can leave saving suppressed, as the drag and drop test
        // below expects. Later tests in the process must not inherit that.
        PortableSettings::setSaveSuppressed(false);
        ::unsetenv("QARVO_INI");
        ::unsetenv("QARVO_NO_HOSTLIST");
        ::unsetenv("TMPDIR");
    }

    // The launch with the modes' hooks; what took it over, if anything.
    std::optional<std::string> launch() {
        // The order matters: the modes are built on the finished delegate and must be in place
        // before applicationDidFinishLaunching, because that call is where a mode can take over.
        // Only after it does taken() give the answer for this launch.
        delegate = std::make_unique<AppDelegate>(seams.seams(), std::vector<std::string>{});
        modes = std::make_unique<LaunchModes>(*delegate);
        delegate->applicationDidFinishLaunching();
        return modes->taken();
    }

    // Members are destroyed in reverse order: the modes go before the delegate they were built on,
    // the delegate before its seams, and the home folder outlives them all.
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
        // Kept apart from the taken mode because the two differ: QARVO_SELFTEST alone turns the
        // update check off although nothing takes over.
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
        {{{"QARVO_DND_TEST", log}}, "runDragDropSelfTest", true},
        // Both would take over; the menu test comes first in the table.
        {{{"QARVO_DND_TEST", log}, {"QARVO_MENU_TEST", log}}, "runMenuTest", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.taken.value_or("none") + " of " + std::to_string(c.variables.size()) + " variables");
        // Has to live until the end of the round, since both the launch and updateCheckAllowed()
        // are checked while the variables are set.
        const ModeVariables variables(c.variables);
        // The case before may have suppressed saving, which would spoil the check for a launch
        // that nobody took over.
        PortableSettings::setSaveSuppressed(false);
        EXPECT_EQ(launch(), c.taken);
        EXPECT_EQ(LaunchModes::updateCheckAllowed(), c.updateCheck);
        EXPECT_TRUE(delegate->main()->isVisible());
        if (!c.taken) {
            // The normal launch: its start-up options wait for the next turn.
            EXPECT_EQ(seams.clock->pending(), 1u);
            EXPECT_FALSE(PortableSettings::saveSuppressed());
        }
        // The application goes before its seams are replaced, and the new seams give the next case
        // a clock with nothing pending, which the count of exactly one above relies on.
        delegate.reset();
        modes.reset();
        seams = test::ScriptedSeams{};
    }
}

TEST_F(LaunchModesTest, DragDropSelfTestWithoutAServerChecksTheLocalDropsAndEndsNG) {
    // No built-in account: a missing or short server value ends the run after the local drops,
    // and so does a server that never answers, once the connection wait is over.
    const std::filesystem::path result = home.path() / "dnd.txt";
    // The text says that no connection could be made because QARVO_DND_TEST_FTP holds no
    // host:port:user:password. The third case below gets the short form without that hint, as its
    // value is complete.
    const std::string noServer = "NG 接続できなかった (QARVO_DND_TEST_FTP に host:port:user:password がない)";
    // The second value has only three pieces and is treated like a missing one. The third has all
    // four, so it gets as far as connecting and ends through the wait.
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {std::nullopt, noServer},
        {"127.0.0.1:2121:tester", noServer},
        {"127.0.0.1:1:tester:secret", "NG 接続できなかった"},
    };
    for (const auto& [server, failure] : cases) {
        SCOPED_TRACE(server.value_or("no server"));
        std::map<std::string, std::string> variables = {{"QARVO_DND_TEST", result.string()}};
        // Without a server the variable is left out altogether instead of being set to an empty
        // text.
        if (server) variables.emplace("QARVO_DND_TEST_FTP", *server);
        const ModeVariables set(variables);
        // Another local user's folder under the name a run of this process would once have used.
        const std::filesystem::path planted = home.path() / ("dnd-" + std::to_string(::getpid()));
        // The name begins with "dnd-" and not "qarvo-dnd-", so the search below does not count it.
        // Its file must still hold "theirs" after the run has cleaned up.
        test::writeFile(planted / "finder" / "planted.txt", "theirs");
        ASSERT_EQ(launch(), "runDragDropSelfTest");
        // Looked up before the clock moves, because the run removes its folder at the end.
        const std::filesystem::path root = onlyEntryStartingWith(home.path(), "qarvo-dnd-");
        EXPECT_TRUE(std::filesystem::is_directory(root / "finder"));
        // Exactly 0700: the run's folder is open to its owner and to nobody else.
        EXPECT_EQ(std::filesystem::status(root).permissions(), std::filesystem::perms::owner_all);
        // The clock is scripted, so the 40 seconds pass at once. They have to cover the local
        // drops and the whole connection wait of the third case.
        seams.clock->advance(40s);
        // The run's folder is gone by now, so canonical() would throw. weakly_canonical() resolves
        // links in the part of the path that still exists and appends the rest, which gives the
        // form the result lines use.
        const std::string finder = std::filesystem::weakly_canonical(root / "finder").string();
        // Dropping a folder moves the list into that folder, while dropping a file moves it to the
        // folder holding the file, hence the longer path in the first line only. The op=4 there is
        // the number of the generic operation.
        EXPECT_EQ(test::readFile(result),
                  "OK Finder のフォルダをローカルの一覧へ → そのフォルダへ移る (op=4 dir=" + finder +
                      "/dnd-" + std::to_string(::getpid()) + "-フォルダ)\n" +
                      "OK Finder のファイルをローカルの一覧へ → ファイルのあるフォルダへ移る (dir=" + finder +
                      ")\n" + failure + "\nEND\n");
        EXPECT_FALSE(std::filesystem::exists(root));
        EXPECT_EQ(test::readFile(planted / "finder" / "planted.txt"), "theirs");
        std::filesystem::remove_all(planted);
        EXPECT_TRUE(PortableSettings::saveSuppressed());
        // An NG line has to reach the exit status too, so a caller notices the failure without
        // reading the result file.
        EXPECT_NE(modes->exitStatus(), 0);
        delegate.reset();
        modes.reset();
        seams = test::ScriptedSeams{};
    }
}

TEST(DragDropSelfTest, NamesDropOperationsWithTheNumbersOfItsLines) {
    // The numbers appear in the result lines, as in op=4, so they are fixed values and not
    // positions in the enumeration.
    EXPECT_EQ(DragDropSelfTest::operationNumber(PaneDragDrop::Operation::none), 0);
    EXPECT_EQ(DragDropSelfTest::operationNumber(PaneDragDrop::Operation::copy), 1);
    EXPECT_EQ(DragDropSelfTest::operationNumber(PaneDragDrop::Operation::generic), 4);
    EXPECT_EQ(DragDropSelfTest::operationNumber(PaneDragDrop::Operation::move), 16);
}

TEST(ServerValue, APasswordFileCountsOnlyWhenNobodyElseCanReadIt) {
    test::TempDir folder;
    const std::filesystem::path file = folder / "server";
    {
        // The inner block closes the stream, so the text is on disk before the file is read.
        std::ofstream out(file);
        out << "127.0.0.1:2121:tester:secret\nsecond line\n";
    }
    ::unsetenv("QARVO_TEST_SERVER");
    ::setenv("QARVO_TEST_SERVER_FILE", file.c_str(), 1);
    // Mode 0440: one group read bit is enough for the file to be passed over as if no value had
    // been given.
    std::filesystem::permissions(file,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    EXPECT_EQ(ServerValue::secretVariable("QARVO_TEST_SERVER"), std::nullopt);
    std::filesystem::permissions(file,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // Only the first line counts, without its line break; "second line" is ignored.
    EXPECT_EQ(ServerValue::secretVariable("QARVO_TEST_SERVER"), "127.0.0.1:2121:tester:secret");
    ::setenv("QARVO_TEST_SERVER", "given", 1);
    // The file is still named and readable here, so this shows that the variable itself goes
    // before the file.
    EXPECT_EQ(ServerValue::secretVariable("QARVO_TEST_SERVER"), "given");
    ::unsetenv("QARVO_TEST_SERVER");
    ::unsetenv("QARVO_TEST_SERVER_FILE");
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
        // In "sec:ret" the colon separates like any other, so firstFour keeps "sec" and drops the
        // fifth piece, while exactlyFour refuses the whole value.
        EXPECT_EQ(value->password, c.pieces == 5 ? "sec" : "secret");
    }
}

TEST(ResultFile, IsRewrittenWholeAfterEveryLineAndEndsWithEnd) {
    test::TempDir folder;
    ResultFile result(folder / "result.txt");
    result.check(true, "接続");
    // Read before end() is called: a run that stops halfway still leaves the lines it had reached.
    EXPECT_EQ(test::readFile(folder / "result.txt"), "OK 接続\n");
    EXPECT_FALSE(result.failed());
    // The dump already ends with a line break and gets another one, which is the blank line before
    // "NG 転送" in the expected text.
    result.taskDump("one\ntwo\n");
    result.check(false, "転送");
    result.end();
    EXPECT_EQ(test::readFile(folder / "result.txt"),
              "OK 接続\n--- タスクウインドウ ---\none\ntwo\n\nNG 転送\nEND\n");
    EXPECT_TRUE(result.failed());

    // The parent folder does not exist and is not created. The failed write raises nothing, and
    // the lines are still kept in memory, the closing END included, which makes two.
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
        // The name is copied because the parameter is gone by the time a step runs; the clock is
        // read at that moment, so each entry shows when its step really ran.
        return [&, name] { ran.push_back(name + "@" + std::to_string(clock.now().count())); };
    };

    // A fixed list waits after each step returns; a ticker arms the next step before running one.
    StepSchedule::delayed(clock, {{400ms, at("a")}, {400ms, at("b")}});
    StepSchedule::ticker(clock, 1000ms, {at("t1"), at("t2")});
    clock.advance(3000ms);
    // Step b runs 400 ms after a, at 800, and not 400 ms after the start. The clock now stands at
    // 3000, from which the chain below counts.
    EXPECT_EQ(ran, (std::vector<std::string>{"a@400", "b@800", "t1@1000", "t2@2000"}));

    ran.clear();
    StepSchedule::chain(clock, 1000ms,
                        {[&](StepSchedule::Next next) {
                             at("c1")();
                             // A chain goes on only when a step calls next. c1 runs at 3000 + 1000
                             // = 4000 and passes next to the clock, so c2 follows at 4500; c2
                             // calls it directly, so the end runs at 4500 as well.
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
    // Empty until the poll reports, so a callback that never came is told apart from one that gave
    // up with false.
    std::optional<bool> reached;
    StepSchedule::poll(
        clock, [&] { return ++checks > 100; }, 500ms, 3, 500ms, [&](bool held) { reached = held; });
    // Far longer than three intervals of 500 ms, so a check beyond the limit would show in the
    // count.
    clock.advance(10000ms);
    EXPECT_EQ(checks, 3);
    EXPECT_EQ(reached, false);
    checks = 0;
    // The condition holds on the second check only. A count of 2 shows that polling stops as soon
    // as it holds, and the result changes from the false left by the first poll to true.
    StepSchedule::poll(
        clock, [&] { return ++checks == 2; }, 500ms, 3, 0ms, [&](bool held) { reached = held; });
    clock.advance(10000ms);
    EXPECT_EQ(checks, 2);
    EXPECT_EQ(reached, true);
}

} // namespace
} // namespace qarvo
