/*
 * Checks how the firewall state is read and changed through a command-line tool, using a shell
 * script in place of the system's own. The fixture object writes the script into a temporary
 * folder and names it in QARVO_FIREWALL_TOOL, from where `MacFirewall` picks it up. Queries are
 * answered from small files that a test can rewrite, and commands that change the application
 * entry are really run through a plain shell. Waiting is tested with a manual clock. The
 * environment variable belongs to the whole process, so each test must leave it unset.
 */
#include "ManualWaitClock.h"
#include "Network/MacFirewall.h"
#include "Platform/AppPaths.h"
#include "Platform/PrivilegedRunner.h"
#include "TempDir.h"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace qarvo;
using AppState = MacFirewall::AppState;

namespace {

// A stand-in firewall tool: answers the four queries from files and keeps one application entry
// that --add, --unblockapp and --blockapp change.
class FirewallStandIn {
public:
    FirewallStandIn() {
        const auto d = dir_.path().string();
        // Each call is appended to "calls" before it is answered. --listapps prints an entry only
        // once --add has stored a path, and --add starts that entry as blocked, so it takes a
        // separate --unblockapp to allow it. The folder's path is placed between single quotes in
        // the script and so must not contain one.
        test::writeFile(dir_ / "tool",
                        "#!/bin/sh\n"
                        "d='" +
                            d +
                            "'\n"
                            "echo \"$*\" >> \"$d/calls\"\n"
                            "case \"$1\" in\n"
                            "  --getglobalstate) cat \"$d/global\" ;;\n"
                            "  --getblockall) cat \"$d/blockall\" ;;\n"
                            "  --getallowsigned) cat \"$d/allowsigned\" ;;\n"
                            "  --listapps) echo 'ALF: total number of apps = 1'; echo;\n"
                            "     [ -f \"$d/app\" ] && printf '1 :  %s\\n \\t ( %s incoming connections )\\n'"
                            " \"$(cat \"$d/app\")\" \"$(cat \"$d/mode\")\" ;;\n"
                            "  --add) printf '%s' \"$2\" > \"$d/app\"; echo Block > \"$d/mode\" ;;\n"
                            "  --unblockapp) echo Allow > \"$d/mode\" ;;\n"
                            "  --blockapp) echo Block > \"$d/mode\" ;;\n"
                            "esac\n");
        // The script is started by its path, which needs the execute permission.
        std::filesystem::permissions(dir_ / "tool", std::filesystem::perms::owner_all);
        set("Firewall is enabled. (State = 1)", "Firewall has block all state set to disabled.",
            "Automatically allow signed built-in software ENABLED");
        ::setenv("QARVO_FIREWALL_TOOL", (dir_ / "tool").c_str(), 1);
    }
    // The body of a destructor runs before members are destroyed, so the variable is gone before
    // `dir_` is.
    ~FirewallStandIn() { ::unsetenv("QARVO_FIREWALL_TOOL"); }

    // Changes only the three switch answers. The application entry and the record of calls stay as
    // they are.
    void set(const std::string& global, const std::string& blockAll, const std::string& allowSigned) {
        test::writeFile(dir_ / "global", global);
        test::writeFile(dir_ / "blockall", blockAll);
        test::writeFile(dir_ / "allowsigned", allowSigned);
    }
    // One line per call, with its arguments joined by spaces, in the order they were made.
    std::string calls() const { return test::readFile(dir_ / "calls"); }

private:
    test::TempDir dir_;
};

TEST(MacFirewall, SwitchesReadOnlyTheirExactWords) {
    FirewallStandIn tool;
    struct Case {
        const char* global;
        const char* blockAll;
        const char* allowSigned;
        MacFirewall::Status expected;
    };
    // Letter case decides: "Firewall is enabled" reads as on but "Firewall is ENABLED" as off,
    // whereas the block-all answer counts with "ENABLED" and not with "enabled". Empty answers
    // give the default status.
    const std::vector<Case> cases = {
        {"Firewall is enabled. (State = 1)",
         "Block all ENABLED!",
         "Allow signed ENABLED",
         {true, true, true, AppState::notListed}},
        {"Firewall is ENABLED",
         "block all enabled",
         "Allow signed DISABLED",
         {false, false, false, AppState::notListed}},
        {"", "", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.global);
        tool.set(c.global, c.blockAll, c.allowSigned);
        EXPECT_EQ(MacFirewall::status("/opt/qarvo/bin/qarvo"), c.expected);
    }
    // The record grows over the three cases, giving twelve lines. It also shows that the other
    // three queries are made even when the first reports the firewall as off.
    EXPECT_EQ(tool.calls(), "--getglobalstate\n--getblockall\n--getallowsigned\n--listapps\n"
                            "--getglobalstate\n--getblockall\n--getallowsigned\n--listapps\n"
                            "--getglobalstate\n--getblockall\n--getallowsigned\n--listapps\n");
}

TEST(MacFirewall, FindsTheApplicationsEntryInTheListing) {
    // The second path is followed by blanks that must not count as part of it. The third entry has
    // no state line and is taken as allowed.
    const std::string listing = "ALF: total number of apps = 3\n\n"
                                "1 :  /usr/bin/other\n \t ( Allow incoming connections )\n"
                                "2 :  /opt/qarvo/bin/qarvo  \n \t ( Block incoming connections )\n"
                                "3 :  /opt/last";
    struct Case {
        const char* app;
        AppState expected;
    };
    // Paths are compared after normalising, so "/opt/qarvo/lib/../bin/qarvo/." finds
    // "/opt/qarvo/bin/qarvo". A mere prefix such as "/opt/qarvo" does not match.
    for (const auto& c : std::vector<Case>{{"/opt/qarvo/bin/qarvo", AppState::blocked},
                                           {"/opt/qarvo/bin/qarvo/", AppState::blocked},
                                           {"/opt/qarvo/bin/./qarvo", AppState::blocked},
                                           {"/opt/qarvo/lib/../bin/qarvo/.", AppState::blocked},
                                           {"/usr/bin/other", AppState::allowed},
                                           {"/opt/last", AppState::allowed},
                                           {"/opt/qarvo", AppState::notListed}}) {
        SCOPED_TRACE(c.app);
        EXPECT_EQ(MacFirewall::appStateFromList(listing, c.app), c.expected);
    }
    EXPECT_EQ(MacFirewall::standardPath("~/Apps/q/"), AppPaths::home().string() + "/Apps/q");
}

TEST(MacFirewall, CommandQuotesToolAndPathAndAllowsTheApplication) {
    FirewallStandIn tool;
    // The path holds a single quote, double quotes and a command substitution. If the shell
    // expanded it, touch would create the file whose absence is checked below.
    const std::string app = "/opt/It's \"here\" $(touch /tmp/qarvo-injected)/Qarvo";
    const std::string line = MacFirewall::command(true, app);
    // Inside single quotes a quote is written as '\'', which closes the string, adds an escaped
    // quote and opens it again. The loop waits until the added path shows up in the listing, at
    // most ten rounds with 0.5 seconds of sleep each, because the entry must exist before it is
    // unblocked.
    EXPECT_NE(
        line.find(
            "; A='/opt/It'\\''s \"here\" $(touch /tmp/qarvo-injected)/Qarvo'; \"$T\" --add \"$A\"; for i in "
            "1 2 3 4 5 6 7 8 9 10; do \"$T\" --listapps | grep -qF \"$A\" && break; sleep 0.5; done; \"$T\" "
            "--unblockapp \"$A\""),
        std::string::npos)
        << line;
    EXPECT_TRUE(line.starts_with("T='" + MacFirewall::tool() + "'; "));
    EXPECT_EQ(MacFirewall::status(app).app, AppState::notListed);
    EXPECT_EQ(PrivilegedRunner::plainShell().run(line), 0);
    EXPECT_FALSE(std::filesystem::exists("/tmp/qarvo-injected"));
    // --add alone leaves the entry blocked, so this state proves that --unblockapp ran with the
    // very same path.
    EXPECT_EQ(MacFirewall::status(app).app, AppState::allowed);
    EXPECT_EQ(PrivilegedRunner::plainShell().run(MacFirewall::command(false, app)), 0);
    EXPECT_EQ(MacFirewall::status(app).app, AppState::blocked);
    EXPECT_EQ(MacFirewall::removeCommand("/a'b"), "'" + MacFirewall::tool() + "' --remove '/a'\\''b'");
    // Only the argument list is compared here; pkexec is not started.
    EXPECT_EQ(PrivilegedRunner::polkit().argv("x"),
              (std::vector<std::string>{"pkexec", "/bin/sh", "-c", "x"}));
}

TEST(MacFirewall, WaitForReturnsAtOnceWhenReachedAndTheLastStateAfterTheTimeOut) {
    FirewallStandIn tool;
    test::ManualWaitClock clock;
    EXPECT_EQ(MacFirewall::waitFor(AppState::notListed, "/opt/q", 5, clock), AppState::notListed);
    EXPECT_EQ(clock.sleeps(), 0);
    const double begin = clock.now();
    EXPECT_EQ(MacFirewall::waitFor(AppState::allowed, "/opt/q", 1.0, clock), AppState::notListed);
    // The limit is not cut off exactly: with 1.0 allowed, the clock has moved 1.2 when the wait
    // gives up and returns the last state it read.
    EXPECT_NEAR(clock.now() - begin, 1.2, 0.01);
}

TEST(MacFirewall, WithoutAToolNothingRunsAndTheStateIsOff) {
    ::unsetenv("QARVO_FIREWALL_TOOL");
    EXPECT_FALSE(MacFirewall::isAvailable());
    EXPECT_EQ(MacFirewall::status("/opt/q"), MacFirewall::Status{});
    ::setenv("QARVO_FIREWALL_TOOL", "socketfilterfw", 1);
    // A bare name would depend on a search path, so it does not count as a tool even though the
    // variable is set.
    EXPECT_FALSE(MacFirewall::isAvailable()) << "only an absolute path names a stand-in";
    ::unsetenv("QARVO_FIREWALL_TOOL");
}

} // namespace
