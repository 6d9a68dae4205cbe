/*
 * Runs NetworkConnection::connect against a scripted service tool and a hand-driven clock, so its
 * decisions and waits are checked without a network or real delays. Each test scripts the listings
 * the tool prints in turn, calls connectWork, then compares the collected Run and the tool's
 * recorded calls with what is expected. connect lists the services first, may stop an active one
 * and wait for it to go down, then starts the named one and polls until it is up or given up. The
 * scripted listings must therefore stand in the order in which connect asks for them.
 */
#include "ManualWaitClock.h"
#include "Network/NetworkConnection.h"
#include "ScriptedServiceTool.h"

#include <gtest/gtest.h>
#include <optional>

using namespace qarvo;
using test::ScriptedServiceTool;
using Category = NetworkConnection::Category;
using Event = NetworkConnection::Event;
using Failure = NetworkConnection::Failure;

namespace {

const std::string wantedID = "0C6B3A0D-2D4F-4C5B-9E10-5A1F3C2B7D01";
const std::string otherID = "7A1E9D3C-5B2F-4E8A-9C4D-1F2E3D4C5B6A";

std::string wanted(const std::string& status) {
    return ScriptedServiceTool::line(status, wantedID, "L2TP", "Work");
}
std::string other(const std::string& status) {
    return ScriptedServiceTool::line(status, otherID, "IPSec", "Other");
}
// A dial-up service of the same name, to show that only the asked-for category counts.
const std::string dialupWork =
    ScriptedServiceTool::line("Disconnected", "11111111-2222-3333-4444-555555555555", "PPPoE", "Dial");

// Outcome of one connect call: result is set when connect returns, failure when it throws, so one
// of them stays empty. An empty result equals neither true nor false, so a check of result also
// fails if connect threw.
struct Run {
    std::optional<bool> result;
    std::optional<Failure> failure;
    std::vector<Event> heard;
    int asked = 0;
    double seconds = 0;
};

Run connectWork(bool explicitly, bool confirm, bool answer, double timeout = 90,
                const std::string& name = "Work", Category category = Category::vpn) {
    // The time used is taken as a difference from begin, so the clock's starting value does not
    // matter.
    test::ManualWaitClock clock;
    const double begin = clock.now();
    Run run;
    try {
        run.result = NetworkConnection::connect(
            name, category, explicitly, confirm, timeout,
            [&] {
                ++run.asked;
                return answer;
            },
            [&](Event e) { run.heard.push_back(e); }, clock);
    } catch (const Failure& failure) {
        // Caught here so that a failing call still reports its events and elapsed time; an
        // exception of another type ends the test.
        run.failure = failure;
    }
    run.seconds = clock.now() - begin;
    return run;
}

TEST(NetworkConnect, NoActiveServiceStartsTheNamedOneAtOnce) {
    ScriptedServiceTool tool(
        {wanted("Disconnected") + other("Disconnected"), wanted("Connecting"), wanted("Connected")});
    // The answer is false, yet the service connects: with no other service active the question is
    // never put.
    const auto run = connectWork(true, true, false);
    EXPECT_EQ(run.result, true);
    EXPECT_EQ(run.asked, 0);
    EXPECT_EQ(run.heard, std::vector<Event>{Event::connecting});
    // Call 0 is the listing, which turned the name into the identifier used here.
    EXPECT_EQ(tool.calls()[1], (std::vector<std::string>{"--nc", "start", wantedID}));
    // count takes the arguments without the leading "--nc" that calls() records.
    EXPECT_EQ(tool.count({"stop", otherID}), 0);
}

TEST(NetworkConnect, DecisionsThatLeaveThingsAsTheyAre) {
    struct Case {
        const char* what;
        std::string listing;
        bool explicitly, confirm, answer;
        int asked;
    };
    // In the first case a question would have been answered yes, but a call that is not explicit
    // gives way before asking. In the second the named service is already on its way up, so it is
    // neither started again nor is the other one stopped.
    const std::vector<Case> cases = {
        {"another active and not explicitly", wanted("Disconnected") + other("Connected"), false, true, true,
         0},
        {"the named one itself connecting", wanted("Connecting") + other("Connected"), true, false, true, 0},
        {"the user declines the replacement", wanted("Disconnected") + other("Connecting"), true, true, false,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedServiceTool tool({c.listing});
        const auto run = connectWork(c.explicitly, c.confirm, c.answer);
        EXPECT_EQ(run.result, false);
        EXPECT_EQ(run.asked, c.asked);
        EXPECT_TRUE(run.heard.empty());
        EXPECT_EQ(tool.calls().size(), 1u) << "only the listing runs";
    }
}

TEST(NetworkConnect, ReplacesTheActiveServiceAskingOnlyWhenTold) {
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "asks first" : "replaces without asking");
        // The first listing leads to the stop. The second no longer has the other service, which
        // counts as down, so the start follows; the third ends the wait.
        ScriptedServiceTool tool(
            {wanted("Disconnected") + other("Connected"), wanted("Disconnected"), wanted("Connected")});
        const auto run = connectWork(true, confirm, true);
        EXPECT_EQ(run.result, true);
        EXPECT_EQ(run.asked, confirm ? 1 : 0);
        EXPECT_EQ(run.heard, (std::vector<Event>{Event::disconnecting, Event::connecting}));
        const auto calls = tool.calls();
        ASSERT_GE(calls.size(), 4u);
        EXPECT_EQ(calls[1], (std::vector<std::string>{"--nc", "stop", otherID}));
        EXPECT_EQ(calls[3], (std::vector<std::string>{"--nc", "start", wantedID}));
    }
}

TEST(NetworkConnect, UnknownNamesFailBeforeAnythingIsStopped) {
    struct Case {
        const char* what;
        std::string listing;
        std::string name;
        Category category;
    };
    // With confirm false a stop would come without a question, so the single recorded call shows
    // that the name is looked up before the active service is touched.
    const std::vector<Case> cases = {
        {"a typo while another VPN is up", wanted("Disconnected") + other("Connected"), "Wrok",
         Category::vpn},
        {"a name only the other category has", wanted("Disconnected") + dialupWork, "Dial", Category::vpn},
        {"an empty listing", "", "Work", Category::vpn},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedServiceTool tool({c.listing});
        const auto run = connectWork(true, false, true, 90, c.name, c.category);
        EXPECT_EQ(run.failure, (Failure{Failure::Kind::notFound, c.name}));
        EXPECT_TRUE(run.heard.empty());
        EXPECT_EQ(tool.calls().size(), 1u) << "nothing stopped or started";
    }
}

// The wait after the start, on the injected clock: listing n of the wait is seen 0.3 * n s after the start.
TEST(NetworkConnect, WaitRulesAfterTheStart) {
    struct Case {
        const char* what;
        std::vector<std::string> wait;
        double timeout;
        bool connected;
        double seconds; // on the injected clock
        int starts;
    };
    // Polls are 0.3 s apart: 8.1 s is poll 27, the first past 8 s. Restarts at 1.2, 2.4 and so on
    // to 7.2 s make six, seven with the first start. A time-out of 2.0 s ends at poll 7, 2.1 s,
    // after one restart at 1.2 s. "Disconnected" ends the wait early only once "Connecting" has
    // been seen.
    const std::vector<Case> cases = {
        {"connects", {wanted("Disconnected"), wanted("Connecting"), wanted("Connected")}, 90, true, 0.6, 1},
        // No sign of life: started again about once a second, given up a little after 8 s.
        {"no sign of life", {wanted("Disconnected")}, 90, false, 8.1, 7},
        {"at the time-out when shorter than 8 s", {wanted("Disconnected")}, 2.0, false, 2.1, 2},
        {"drops back after trying",
         {wanted("Disconnected"), wanted("Connecting"), wanted("Connecting"), wanted("Disconnected")},
         90,
         false,
         0.9,
         1},
        {"vanishes while waiting", {wanted("Connecting"), other("Disconnected")}, 90, false, 0.3, 1},
        {"stuck connecting until the time-out", {wanted("Connecting")}, 20, false, 20.1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // This listing serves the decision before the start; the wait sees those after it, and the
        // last one repeats for as long as connect polls.
        std::vector<std::string> listings{wanted("Disconnected")};
        listings.insert(listings.end(), c.wait.begin(), c.wait.end());
        ScriptedServiceTool tool(listings);
        const auto run = connectWork(true, false, true, c.timeout);
        if (c.connected) {
            EXPECT_EQ(run.result, true);
        } else {
            EXPECT_EQ(run.failure, (Failure{Failure::Kind::failed, "Work"}));
        }
        // The tolerance is well under one poll of 0.3 s, so a wait that is one poll too long or
        // too short fails.
        EXPECT_NEAR(run.seconds, c.seconds, 0.05);
        EXPECT_EQ(tool.count({"start", wantedID}), c.starts);
    }
}

} // namespace
