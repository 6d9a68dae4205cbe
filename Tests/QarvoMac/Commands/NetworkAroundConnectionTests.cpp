// Dial-up and VPN services around a connection, over a scripted service tool: what is asked, what
// the task log says, what is started and stopped, the errors that end a connect, and the VPN the
// window remembers; then the quit road stopping the VPN the window started.
#include "App/AppDelegate.h"
#include "Dialogs/RCDialogController.h"
#include "ManualWaitClock.h"
#include "NetworkDialogs/NetworkCommands.h"
#include "QarvoMac/ScriptedSeams.h"
#include "QarvoMac/WindowTestSupport.h"
#include "ScriptedServiceTool.h"
#include "Session/FTPError.h"
#include "Settings/HostStore.h"
#include "Settings/OptionStore.h"
#include "Shell/CommandHandlers.h"
#include "TempHome.h"

#include <QPlainTextEdit>
#include <atomic>
#include <gtest/gtest.h>

namespace qarvo {
namespace {

using test::ScriptedServiceTool;
using Lines = std::vector<std::string>;

// Runs the window's dial-up and VPN steps over a scripted service tool and compares the dialogs,
// log lines, errors and tool calls with what each case expects. NetworkAroundConnection takes a
// table of cases: check() puts one step on the FTP queue while the UI thread answers dialogs, and
// waiting is measured on a test clock. NetworkQuitRoad starts and ends an AppDelegate and looks at
// which services were stopped. The link between the two is startedVPN, which a connect sets and
// the quit compares with the host's VPN.
const std::string workID = "0C6B3A0D-2D4F-4C5B-9E10-5A1F3C2B7D01";
const std::string otherID = "7A1E9D3C-5B2F-4E8A-9C4D-1F2E3D4C5B6A";
const std::string homeID = "11111111-2222-3333-4444-555555555555";
const std::string officeID = "66666666-7777-8888-9999-AAAAAAAAAAAA";

// One line of the tool's listing for this service. Lines are joined with + to make a listing that
// shows two services at once.
std::string work(const std::string& status) {
    return ScriptedServiceTool::line(status, workID, "L2TP", "Work");
}
std::string other(const std::string& status) {
    return ScriptedServiceTool::line(status, otherID, "IPSec", "Other");
}
std::string home(const std::string& status) {
    return ScriptedServiceTool::line(status, homeID, "PPPoE", "Home");
}
std::string office(const std::string& status) {
    return ScriptedServiceTool::line(status, officeID, "PPPoE", "Office");
}

// What check() runs: the first two call the window directly, as a connect does, while stopVPN goes
// through the handler that NetworkCommands installs.
enum class Step { dialUp, vpn, stopVPN };

// The settings of the step's service; "Earlier" in `startedVPN` shows whether the step replaced it.
struct Case {
    const char* what;
    Step step;
    std::string entry;
    bool always = false;
    bool notify = false;
    // One listing for each time the tool is asked. The last one has to serve for all later
    // questions too: the stuck VPN is asked about for 90 seconds with only two listings.
    std::vector<std::string> listings;
    // Given to every dialog the step opens. Cases that expect no dialog keep the default.
    std::string answer = "IDCANCEL";
    // Expected:
    Lines asked = {};
    // The message of the FTPError that ended the step; empty when the step must end without one.
    std::string error = {};
    // The exact new lines of the task log in their order, without blank ones. An empty list means
    // the step must write nothing.
    Lines lines = {};
    std::optional<std::string> startedVPN = "Earlier";
    // Service ids, not names: the tool is told to start and stop by id.
    std::vector<std::string> started = {};
    std::vector<std::string> stopped = {};
    // Time that must pass on the test clock, at least. Zero asks for nothing.
    double leastSeconds = 0;
};

HostSetting hostFor(const Case& c) {
    HostSetting host;
    // Both services are switched on, but only the one under test gets an entry. The other keeps an
    // empty name, for which the tool is not even asked. A stopVPN case takes its name straight
    // from the case instead.
    host.dialup = host.vpn = true;
    if (c.step == Step::dialUp) {
        host.dialEntry = c.entry;
        host.dialupAlways = c.always;
        host.dialupNotify = c.notify;
    } else {
        host.vpnEntry = c.entry;
        host.vpnAlways = c.always;
        host.vpnNotify = c.notify;
    }
    return host;
}

// Picks the services a verb was used on, in the order of the calls. Only calls of three words
// count, with the verb second and the id third, so questions for a listing fall out.
std::vector<std::string> idsOf(const ScriptedServiceTool& tool, const std::string& verb) {
    std::vector<std::string> ids;
    for (const auto& call : tool.calls())
        if (call.size() == 3 && call[1] == verb) ids.push_back(call[2]);
    return ids;
}

class NetworkAroundConnection : public ::testing::Test {
protected:
    std::optional<RCDialogController::AutoAnswerScope> dialogAnswers;
    // The scope is the first member and would otherwise be destroyed last, after the window.
    // Ending it here takes the answers away while the window still exists.
    void TearDown() override { dialogAnswers.reset(); }

    // Returns only what was logged since the last call, using logSeen as the place already read.
    // Waiting lines have to be moved into the view first, or they would turn up in the next case.
    Lines newLogLines() {
        window.drainTaskLog();
        const std::string text = window.taskView->toPlainText().toStdString();
        Lines lines;
        // substr() throws when it starts beyond the end, so the start is held to the length in
        // case the log has become shorter.
        std::istringstream stream(text.substr(std::min(logSeen, text.size())));
        for (std::string line; std::getline(stream, line);)
            if (!line.empty()) lines.push_back(line);
        logSeen = text.size();
        return lines;
    }

    // Runs the step on the connection queue, as the connect does, while the UI thread answers.
    void check(const Case& c) {
        SCOPED_TRACE(c.what);
        ScriptedServiceTool tool(c.listings);
        test::ManualWaitClock clock;
        window.serviceClock = &clock;
        window.startedVPN = "Earlier";
        // The result is thrown away on purpose: this marks everything earlier cases wrote as read.
        newLogLines();
        Lines asked;
        dialogAnswers.emplace([&](const std::string& name, RCDialogController&) {
            asked.push_back(name);
            return std::optional<std::string>(c.answer);
        });
        CommandHandlers handlers;
        // Fills in handlers.disconnectVPN, which the stopVPN step calls below.
        NetworkCommands::install(handlers, window);
        const HostSetting host = hostFor(c);
        const double begin = clock.now();
        std::string error;
        std::atomic<bool> done = false;
        window.ftpQueue.async([&] {
            try {
                if (c.step == Step::dialUp) window.dialUpForHost(host);
                if (c.step == Step::vpn) window.connectVPNForHost(host);
                if (c.step == Step::stopVPN) handlers.disconnectVPN(c.entry);
            } catch (const FTPError& failure) {
                error = failure.message();
            }
            // Has to stay the last statement. The UI thread reads error as soon as it sees this
            // flag, and the atomic store is what makes the finished text visible to it.
            done = true;
        });
        // The stand-in is started once for every second of the test clock: slow on a busy machine.
        ASSERT_TRUE(test::waitUntil([&] { return done.load(); }, 120000));
        // The record of a started VPN was posted before the step ended.
        QCoreApplication::processEvents();
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(newLogLines(), c.lines);
        EXPECT_EQ(window.startedVPN, c.startedVPN);
        EXPECT_EQ(idsOf(tool, "start"), c.started);
        EXPECT_EQ(idsOf(tool, "stop"), c.stopped);
        EXPECT_GE(clock.now() - begin, c.leastSeconds);
        // The test clock ends with this call, and the window holds just a pointer to it.
        window.serviceClock = &WaitClock::system();
    }

    // Declared before the window, so it is there when the window is built and goes after it.
    test::UIThreadHop hop;
    MainWindowController window;
    std::size_t logSeen = 0;
};

// A replacement takes several listings. For Home over Office, the first shows Office up, so the
// dialog asks; after Yes Office is stopped, the second shows both down, Home is started, and the
// third shows it up. That gives one stop, one start and the two log lines in that order.
TEST_F(NetworkAroundConnection, ServicesAroundAConnect) {
    // These two notices come from the string table and change with the language, while the VPN
    // texts in the table below are written out.
    const std::string dialling = window.rc.string("IDS_MSGJPN221");
    const std::string hangingUp = window.rc.string("IDS_MSGJPN220");
    // Two settings decide what happens when another service is up. Without always the connect goes
    // over it and nothing is asked, even with notify on. Always with notify asks first, and any
    // answer other than Yes leaves the other service up. Always alone replaces it at once. The
    // remembered VPN changes only where Work was started and came up; a failed start, a VPN that
    // was up already and any dial-up leave "Earlier" in place.
    const std::vector<Case> cases = {
        {.what = "no dial-up entry: nothing is asked of the tool",
         .step = Step::dialUp,
         .entry = "",
         .listings = {home("Connected")}},
        {.what = "no VPN entry: nothing is asked of the tool",
         .step = Step::vpn,
         .entry = "",
         .listings = {work("Connected")}},
        {.what = "a phonebook entry that names no service",
         .step = Step::dialUp,
         .entry = "Nowhere",
         .listings = {home("Disconnected")},
         .error = "The phonebook entry \"Nowhere\" was not found. Check the Dialup tab in Host Settings."},
        {.what = "dial-up that starts and drops",
         .step = Step::dialUp,
         .entry = "Home",
         .listings = {home("Disconnected"), home("Connecting"), home("Disconnected")},
         .error = "Could not dial \"Home\".",
         .lines = {dialling},
         .started = {homeID}},
        {.what = "another dial-up replaced after Yes, notices from the string table",
         .step = Step::dialUp,
         .entry = "Home",
         .always = true,
         .notify = true,
         .listings = {home("Disconnected") + office("Connected"),
                      home("Disconnected") + office("Disconnected"), home("Connected")},
         .answer = "IDOK",
         .asked = {"rasreconnect_dlg"},
         .lines = {hangingUp, dialling},
         .started = {homeID},
         .stopped = {officeID}},
        {.what = "dial-up is never remembered as a started VPN",
         .step = Step::dialUp,
         .entry = "Home",
         .listings = {home("Disconnected"), home("Connected")},
         .lines = {dialling},
         .started = {homeID}},
        {.what = "a VPN that names no service",
         .step = Step::vpn,
         .entry = "Nowhere",
         .listings = {work("Disconnected")},
         .error = "The VPN \"Nowhere\" was not found. Check the system's network connections."},
        {.what = "a VPN stuck connecting fails after 90 seconds",
         .step = Step::vpn,
         .entry = "Work",
         .listings = {work("Disconnected"), work("Connecting")},
         .error = "Could not connect to the VPN \"Work\".",
         .lines = {"Connecting to the VPN \"Work\"."},
         .started = {workID},
         .leastSeconds = 90},
        {.what = "another VPN up and not always: the connect goes over it",
         .step = Step::vpn,
         .entry = "Work",
         .notify = true,
         .listings = {work("Disconnected") + other("Connected")}},
        {.what = "Keep Connection leaves the other VPN up",
         .step = Step::vpn,
         .entry = "Work",
         .always = true,
         .notify = true,
         .listings = {work("Disconnected") + other("Connected")},
         .answer = "IDCANCEL",
         .asked = {"vpnreconnect_dlg"}},
        {.what = "Yes replaces the other VPN and remembers the new one",
         .step = Step::vpn,
         .entry = "Work",
         .always = true,
         .notify = true,
         .listings = {work("Disconnected") + other("Connected"), work("Disconnected") + other("Disconnected"),
                      work("Connecting"), work("Connected")},
         .answer = "IDOK",
         .asked = {"vpnreconnect_dlg"},
         .lines = {"Disconnecting the VPN.", "Connecting to the VPN \"Work\"."},
         .startedVPN = "Work",
         .started = {workID},
         .stopped = {otherID}},
        {.what = "always without notify replaces without asking",
         .step = Step::vpn,
         .entry = "Work",
         .always = true,
         .listings = {work("Disconnected") + other("Connecting"), work("Connected") + other("Disconnected")},
         .lines = {"Disconnecting the VPN.", "Connecting to the VPN \"Work\"."},
         .startedVPN = "Work",
         .started = {workID},
         .stopped = {otherID}},
        {.what = "the VPN already up is neither asked about nor remembered",
         .step = Step::vpn,
         .entry = "Work",
         .always = true,
         .notify = true,
         .listings = {work("Connected")}},
        {.what = "stopping a VPN that is not active writes nothing",
         .step = Step::stopVPN,
         .entry = "Work",
         .listings = {work("Disconnected") + other("Connected")}},
        {.what = "stopping an active VPN names it once and waits for it",
         .step = Step::stopVPN,
         .entry = "Work",
         .listings = {work("Connected") + other("Connected"), work("Disconnected") + other("Connected")},
         .lines = {"Disconnecting the VPN \"Work\"."},
         .stopped = {workID}},
    };
    // All cases share one window. check() sets the remembered VPN, the clock and the place in the
    // log anew, so the cases do not depend on their order.
    for (const Case& c : cases)
        check(c);
}

// The quit road: the VPN this window started for the connected host is stopped; an already-up
// VPN or a host that keeps its VPN is left alone; dial-up is hung up when the options say so.
class NetworkQuitRoad : public ::testing::Test {
protected:
    std::optional<RCDialogController::AutoAnswerScope> dialogAnswers;
    void SetUp() override {
        ::setenv("QARVO_INI", (homeFolder.path() / "qarvo.ini").c_str(), 1);
        ::setenv("QARVO_NO_HOSTLIST", "", 1);
        // Options and hosts are shared by the whole program, so what an earlier test left there
        // must go before the delegate starts.
        OptionStore::shared().options = Options{};
        HostStore::shared().nodes.clear();
        // Says OK to every dialog and notes its name, so a question nobody expected shows up in
        // the list instead of holding up the test.
        dialogAnswers.emplace([this](const std::string& name, RCDialogController&) {
            dialogs.push_back(name);
            return std::optional<std::string>("IDOK");
        });
    }
    void TearDown() override {
        dialogAnswers.reset();
        OptionStore::shared().options = Options{};
        ::unsetenv("QARVO_INI");
        ::unsetenv("QARVO_NO_HOSTLIST");
    }

    // Quits a window connected to a host whose VPN is "Work" with the given remembered VPN;
    // answers the ids the tool was asked to stop.
    std::vector<std::string> quit(bool vpnDisconnect, const std::optional<std::string>& started) {
        // The VPN goes down first; dial-up is listed again before it is hung up.
        ScriptedServiceTool tool(
            {work("Connected") + home("Connected"), work("Disconnected") + home("Connected"),
             work("Disconnected") + home("Connected"), work("Disconnected") + home("Disconnected")});
        AppDelegate delegate(seams.seams(), {});
        // Launching is what makes the main window, so main() can be used only after this.
        delegate.applicationDidFinishLaunching();
        MainWindowController& main = *delegate.main();
        HostSetting host;
        host.vpn = true;
        host.vpnEntry = "Work";
        host.vpnDisconnect = vpnDisconnect;
        // No connection is made. The host and the remembered VPN are set by hand, because the quit
        // decides from these two.
        main.currentHost = host;
        main.startedVPN = started;
        delegate.applicationWillTerminate();
        // Copied now, because the delegate and its window are gone once this function returns.
        stoppedVPN = main.startedVPN;
        return idsOf(tool, "stop");
    }

    test::TempHome homeFolder;
    test::UIThreadHop hop;
    test::ScriptedSeams seams;
    std::vector<std::string> dialogs;
    std::optional<std::string> stoppedVPN;
};

TEST_F(NetworkQuitRoad, StopsOnlyTheVPNTheWindowStarted) {
    // The host asks for the disconnect and the remembered name is its own VPN, so Work is stopped
    // and then forgotten.
    EXPECT_EQ(quit(true, "Work"), std::vector<std::string>{workID});
    EXPECT_EQ(stoppedVPN, std::nullopt);
    EXPECT_TRUE(quit(true, std::nullopt).empty()) << "a VPN that was already up stays";
    EXPECT_TRUE(quit(false, "Work").empty()) << "the host keeps its VPN";
    // A VPN that was left up is still remembered; the name is cleared only together with a stop.
    EXPECT_EQ(stoppedVPN, "Work");
    // The remembered VPN is not the one of this host, so neither Work nor Other is stopped.
    EXPECT_TRUE(quit(true, "Other").empty());
    // None of the four quits asked anything: with the default options a VPN is stopped without a
    // question.
    EXPECT_TRUE(dialogs.empty());
}

TEST_F(NetworkQuitRoad, HangsUpDialUpWhenTheOptionsSaySo) {
    OptionStore::shared().options.rasClose = true;
    OptionStore::shared().options.rasCloseNotify = true;
    // Work goes down first and Home after it. The only question is the one about the dial-up,
    // which the fixture answers with OK.
    EXPECT_EQ(quit(true, "Work"), (std::vector<std::string>{workID, homeID}));
    EXPECT_EQ(dialogs, Lines{"rasnotify_dlg"});
    // This option wins over rasClose, which is still on: Home is listed as connected and yet is
    // not hung up. The host keeps its VPN in this call, so the tool gets no stop at all.
    OptionStore::shared().options.noRasControl = true;
    EXPECT_EQ(quit(false, std::nullopt), std::vector<std::string>{});
}

} // namespace
} // namespace qarvo
