/*
 * Checks how the tool's listing text becomes Service values, how these are filtered by category
 * and state, and how services are started, stopped and taken down together. The parser tests pass
 * text straight in, while the others let NetworkConnection run a scripted tool and then inspect
 * its recorded calls. The disconnectAll tests add a hand-driven clock, and their listings are used
 * up in order, the first by the services() call that supplies the argument. The test of
 * misbehaving tools runs real shell scripts, named through QARVO_SCUTIL, and so measures real
 * time.
 */
#include "ManualWaitClock.h"
#include "Network/NetworkConnection.h"
#include "ScriptedServiceTool.h"

#include <chrono>
#include <gtest/gtest.h>

using namespace qarvo;
using test::ScriptedServiceTool;
using Service = NetworkConnection::Service;
using Category = NetworkConnection::Category;

namespace {

const std::string idA = "0C6B3A0D-2D4F-4C5B-9E10-5A1F3C2B7D01";
// Lower case on purpose: identifiers are accepted in either case and kept as written.
const std::string idB = "7a1e9d3c-5b2f-4e8a-9c4d-1f2e3d4c5b6a";

TEST(NetworkServiceList, ParsesEntryLinesAndSkipsEverythingElse) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<Service> expected;
    };
    // An entry needs a bracketed status, an identifier, a kind that may be empty, and a quoted
    // name, with white space after the status. The kind is trimmed and ends at the first quote;
    // the name runs to the last quote, so "My "best" VPN" keeps its inner quotes. Text after that,
    // such as [PPP/L2TP], is dropped. The leading star gives the enabled flag. The rejected
    // identifiers have 35 characters, 37, and 36 with a G.
    const std::vector<Case> cases = {
        {"heading and blank lines",
         "Available network connection services in the current set (*=enabled):\n\n* (Connected)   " + idA +
             " PPP --> L2TP      \"Office\"   [PPP/L2TP]\n\n  (Disconnected) " + idB + " PPPoE \"Home\"\n",
         {{idA, "Office", "Connected", true, "PPP --> L2TP"}, {idB, "Home", "Disconnected", false, "PPPoE"}}},
        {"any status text, even empty",
         "* () " + idA + " IPSec \"A\"\n* (Waiting for modem) " + idB + " Modem \"B\"",
         {{idA, "A", "", true, "IPSec"}, {idB, "B", "Waiting for modem", true, "Modem"}}},
        {"quotes inside the name",
         "* (Connected) " + idA + " VPN (openvpn) \"My \"best\" VPN\"  [VPN]",
         {{idA, "My \"best\" VPN", "Connected", true, "VPN (openvpn)"}}},
        {"empty kind", "* (Disconnected) " + idA + " \"Bare\"", {{idA, "Bare", "Disconnected", true, ""}}},
        {"tabs, CR LF, form feed and the Unicode line separators",
         "\t*\t(Connecting)\t" + idA + "\tL2TP\t\"Tabbed\"\t\r\n\f* (Connected) " + idB +
             " PPPoE \"Next\"\xE2\x80\xA8" + "* (Connected) " + idB + " PPPoE \"Third\"\xC2\x85",
         {{idA, "Tabbed", "Connecting", true, "L2TP"},
          {idB, "Next", "Connected", true, "PPPoE"},
          {idB, "Third", "Connected", true, "PPPoE"}}},
        {"identifiers that are not 36 hexadecimal digits and hyphens",
         "* (Connected) " + idA.substr(1) + " PPPoE \"Short\"\n* (Connected) " + idA + "0 PPPoE \"Long\"\n" +
             "* (Connected) G" + idA.substr(1) + " PPPoE \"Not hex\"",
         {}},
        {"lines that are not services",
         "garbage\n\x01\x02\xFF\xFE\n* (Connected " + idA + " PPPoE \"Unclosed\"\n* (Connected) " + idA +
             " PPPoE no quotes\n(Connected)" + idA + " PPPoE \"No space\"",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(NetworkConnection::parseServiceList(c.text), c.expected);
    }
}

TEST(NetworkServiceList, CategoryFollowsTheKeywordsInAnyCase) {
    // A keyword may stand anywhere in the kind, so "PPP --> L2TP" is a VPN although it begins with
    // PPP. A kind without a keyword, the empty one included, falls back to dial-up.
    const std::vector<std::pair<std::string, Category>> kinds = {
        {"PPP --> L2TP", Category::vpn},  {"PPTP", Category::vpn},
        {"ipsec", Category::vpn},         {"IKEV2", Category::vpn},
        {"VPN (openvpn)", Category::vpn}, {"com.example.Vpn", Category::vpn},
        {"PPPoE", Category::dialup},      {"Modem (gsm)", Category::dialup},
        {"", Category::dialup},
    };
    for (const auto& [kind, category] : kinds) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(Service{.kind = kind}.category(), category);
    }
}

TEST(NetworkServiceList, ServicesAndConnectionsFilterByCategoryAndState) {
    const std::string listing =
        ScriptedServiceTool::line("Connected", idA, "PPPoE", "Up") +
        ScriptedServiceTool::line("Connecting", "11111111-2222-3333-4444-555555555555", "PPPoE", "Coming") +
        ScriptedServiceTool::line("Disconnecting", "21111111-2222-3333-4444-555555555555", "PPPoE", "Going") +
        ScriptedServiceTool::line("Disconnected", "31111111-2222-3333-4444-555555555555", "PPPoE", "Down") +
        ScriptedServiceTool::line("Connected", idB, "L2TP", "Work");
    ScriptedServiceTool tool({listing});
    auto names = [](const std::vector<Service>& services) {
        std::vector<std::string> result;
        for (const auto& s : services)
            result.push_back(s.name);
        return result;
    };
    EXPECT_EQ(names(NetworkConnection::services()),
              (std::vector<std::string>{"Up", "Coming", "Going", "Down", "Work"}));
    EXPECT_EQ(names(NetworkConnection::services(Category::vpn)), (std::vector<std::string>{"Work"}));
    // "Connecting" counts as a connection but "Disconnecting" does not, and the order of the
    // listing is kept.
    EXPECT_EQ(names(NetworkConnection::connections(Category::dialup)),
              (std::vector<std::string>{"Up", "Coming"}));
    EXPECT_EQ(names(NetworkConnection::connections()), (std::vector<std::string>{"Up", "Coming", "Work"}));
}

TEST(NetworkServiceList, StartAndStopRunTheToolWithTheirArgumentVectors) {
    ScriptedServiceTool tool({""});
    NetworkConnection::services();
    NetworkConnection::start(idA);
    // The spaces and the semicolon must arrive inside one argument; a command line put together
    // for a shell would split them.
    NetworkConnection::stop("name with spaces; rm -rf /");
    EXPECT_EQ(tool.calls(),
              (std::vector<std::vector<std::string>>{
                  {"--nc", "list"}, {"--nc", "start", idA}, {"--nc", "stop", "name with spaces; rm -rf /"}}));
}

TEST(NetworkServiceList, DisconnectAllStopsEveryServiceFirstThenWaitsAtMost15SecondsEach) {
    // Both services stay connected whatever is done: each is waited for its full 15 s.
    const std::string stuck = ScriptedServiceTool::line("Connected", idA, "L2TP", "A") +
                              ScriptedServiceTool::line("Connected", idB, "L2TP", "B");
    ScriptedServiceTool tool({stuck});
    test::ManualWaitClock clock;
    const double begin = clock.now();
    std::vector<NetworkConnection::Event> heard;
    NetworkConnection::disconnectAll(
        NetworkConnection::services(), [&](auto e) { heard.push_back(e); }, clock);
    // One event covers the whole call, not one for each service.
    EXPECT_EQ(heard, std::vector<NetworkConnection::Event>{NetworkConnection::Event::disconnecting});
    const auto calls = tool.calls();
    ASSERT_GE(calls.size(), 3u);
    // Both stops come straight after the listing, before the first wait, so the services can go
    // down side by side while they are waited for in turn.
    EXPECT_EQ(calls[1], (std::vector<std::string>{"--nc", "stop", idA}));
    EXPECT_EQ(calls[2], (std::vector<std::string>{"--nc", "stop", idB}));
    // The tolerance admits 29.99 to 30.61 s: with polls 0.3 s apart, each wait may end at 15.0 s
    // or one poll later at 15.3 s.
    EXPECT_NEAR(clock.now() - begin, 30.3, 0.31) << "15 s each, to the poll after the deadline";
    // Unlike a start that shows no effect, a stop is not repeated during the wait.
    EXPECT_EQ(tool.count({"stop", idA}), 1);
}

TEST(NetworkServiceList, DisconnectAllEndsAsSoonAsEachServiceIsDownOrGone) {
    const std::string up = ScriptedServiceTool::line("Connected", idA, "L2TP", "A") +
                           ScriptedServiceTool::line("Connected", idB, "L2TP", "B");
    const std::string going = ScriptedServiceTool::line("Disconnecting", idA, "L2TP", "A") +
                              ScriptedServiceTool::line("Connected", idB, "L2TP", "B");
    const std::string settled = ScriptedServiceTool::line("Disconnected", idA, "L2TP", "A");
    // Listing 1 goes to services(). "Disconnecting" is enough to finish with A, so its return to
    // "Connected" in listing 3 changes nothing, and the one sleep lies between listings 3 and 4,
    // while B is waited for.
    ScriptedServiceTool tool({up, going, up, settled});
    test::ManualWaitClock clock;
    NetworkConnection::disconnectAll(
        NetworkConnection::services(), [](auto) {}, clock);
    // Listing 2 shows A going down at once; B is still up in listing 3 and gone in listing 4.
    EXPECT_EQ(clock.sleeps(), 1);
}

TEST(NetworkServiceList, DisconnectAllOfNothingRunsNothing) {
    ScriptedServiceTool tool({""});
    bool heard = false;
    // With no services there is no event and not even a listing.
    NetworkConnection::disconnectAll({}, [&](auto) { heard = true; });
    EXPECT_FALSE(heard);
    EXPECT_TRUE(tool.calls().empty());
}

// A tool that misbehaves gives an empty listing in bounded time, never a hang or a crash.
TEST(NetworkServiceList, ToolsThatMisbehaveGiveAnEmptyListingInBoundedTime) {
    test::TempDir dir;
    struct Case {
        const char* what;
        std::string script;
        double maxSeconds;
    };
    // The limits leave room for process start-up yet stay far below the 60 s sleeps. In the second
    // case the shell exits at once but its child keeps the pipe open, so a reader that waited for
    // the end of output would take the full 60 s.
    const std::vector<Case> cases = {
        {"prints binary garbage", "head -c 200000 /dev/urandom", 3},
        {"exits early but leaves a child holding its output",
         "echo '* (Connected) " + idA + " PPPoE \"Half\"'; sleep 60 &", 3},
        {"hangs", "sleep 60", 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // c refers to an element of cases, so the pointer difference is its index and each script
        // gets its own name: tool-0, tool-1, tool-2.
        const auto program = dir / (std::string("tool-") + std::to_string(&c - cases.data()));
        test::writeFile(program, "#!/bin/sh\n" + c.script + "\n");
        // The kernel runs a script only if it has the execute permission.
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        ::setenv("QARVO_SCUTIL", program.c_str(), 1);
        const auto begin = std::chrono::steady_clock::now();
        const auto services = NetworkConnection::services();
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count(),
                  c.maxSeconds);
        // One service is allowed because the second script prints a complete entry line before it
        // exits.
        EXPECT_LE(services.size(), 1u);
    }
    // A relative path, a missing file and a folder each give an empty listing instead of an
    // exception.
    for (const char* notAProgram : {"relative/scutil", "/nonexistent/scutil", "/tmp"}) {
        SCOPED_TRACE(notAProgram);
        ::setenv("QARVO_SCUTIL", notAProgram, 1);
        EXPECT_TRUE(NetworkConnection::services().empty());
    }
    ::unsetenv("QARVO_SCUTIL");
}

} // namespace
