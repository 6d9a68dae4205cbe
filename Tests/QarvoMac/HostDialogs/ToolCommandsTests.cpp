/*
 * Tests the one-time password calculator, the firewall command and the installation of the menu
 * handlers. The calculator is driven through its dialog with vectors from a fixture file. The
 * firewall command is tested at two depths: against a backend that answers from memory, and
 * against the real backend running a small shell script in place of the system tool. The script is
 * found through an environment variable, so it affects the whole process for as long as its owner
 * lives. The last test installs the handlers and runs two of them.
 */
#include "HostDialogs/FirewallCommand.h"
#include "HostDialogs/HostCommands.h"
#include "HostDialogs/OTPCalculator.h"
#include "Platform/ProgramOverride.h"
#include "Recorders.h"
#include "Shell/CommandHandlers.h"
#include "TempDir.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace qarvo;
using namespace qarvo::test;

namespace {

// One row of the fixture file. Everything stays text, since it is typed into the dialog and
// compared with the dialog's text as it stands.
struct Vector {
    std::string hash, passphrase, seed, count, words;
};

// Skips blank lines and those starting with '#', and drops a line that does not have exactly six
// fields. A missing file gives an empty list. Neither is reported here, so the caller has to check
// the count.
std::vector<Vector> standardVectors() {
    std::ifstream in(std::string(QARVO_TEST_FIXTURES) + "/otp-vectors.txt");
    std::vector<Vector> vectors;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line.front() == '#') continue;
        std::vector<std::string> fields;
        std::stringstream split(line);
        for (std::string field; std::getline(split, field, '|');)
            fields.push_back(field);
        // The fifth field, index 4, is not used; the expected words are the sixth.
        if (fields.size() == 6) vectors.push_back({fields[0], fields[1], fields[2], fields[3], fields[5]});
    }
    return vectors;
}

// Any name other than md4 and md5 selects SHA1, so a new hash in the fixture file needs its own
// case here.
const char* radioOf(const std::string& hash) {
    return hash == "md4" ? "OTPCALC_MD4" : hash == "md5" ? "OTPCALC_MD5" : "OTPCALC_SHA1";
}

TEST(OTPCalculator, TheStandardVectorsTypedIntoTheDialogGiveTheirWords) {
    const std::vector<Vector> vectors = standardVectors();
    // Guards the loop below: with a missing or partly unreadable fixture file, too few vectors
    // would otherwise pass unnoticed.
    ASSERT_EQ(vectors.size(), 27u);
    ScriptedSeams seams;
    ScriptedDialogs script;
    // The whole session takes place inside this one answer. It borrows the vectors by reference,
    // which works because the dialog runs and ends within this test.
    script.on("otp_calc_dlg", [&vectors](RCDialogController& dialog) {
        RCDialogView& view = *dialog.view();
        EXPECT_TRUE(view.isChecked("OTPCALC_MD4"));
        for (const Vector& v : vectors) {
            SCOPED_TRACE(v.hash + " " + v.passphrase + " " + v.count);
            // The challenge starts with a blank on purpose, as in " 99 TeSt"; the calculator has
            // to accept it.
            view.setText("OTPCALC_KEY", " " + v.count + " " + v.seed);
            view.setText("OTPCALC_PASS", v.passphrase);
            view.setCheck(radioOf(v.hash), true);
            // Sent as a button signal and not as the dialog's answer, so the result is computed
            // while the dialog stays open for the next vector.
            emit view.buttonPressed("IDOK");
            EXPECT_EQ(view.text("OTPCALC_RES"), v.words);
        }
        // A prefix before the number, a seed alone and a number alone give the same message, which
        // names the sequence number.
        for (const auto& [challenge, error] :
             std::vector<std::pair<std::string, std::string>>{{"otp-md5 99 TeSt", "Err: シーケンス番号"},
                                                              {"TeSt", "Err: シーケンス番号"},
                                                              {"99", "Err: シーケンス番号"}}) {
            view.setText("OTPCALC_KEY", challenge);
            emit view.buttonPressed("IDOK");
            EXPECT_EQ(view.text("OTPCALC_RES"), error) << challenge;
        }
        // This press accounts for the one item that the opener is expected to have received at the
        // end.
        emit view.buttonPressed("9");
        return std::string("IDCANCEL");
    });
    OTPCalculator::run(nullptr, *seams.opener);
    EXPECT_EQ(seams.opener->opened.size(), 1u);
    EXPECT_TRUE(script.finished());
}

// Replaces the backend's queries and actions with fixed answers and records what was asked for, so
// that nothing on the machine is read or changed.
class FakeFirewall : public FirewallBackend {
public:
    using Status = MacFirewall::Status;
    using AppState = MacFirewall::AppState;
    std::optional<Status> state;
    // Empty means that the privileged command succeeded; a text is the reason it failed.
    std::optional<std::string> runError;
    AppState reached = AppState::allowed;
    std::vector<std::string> ran;
    std::vector<double> waits;
    int settingsOpened = 0;

    std::optional<Status> status(const std::string&) override { return state; }
    std::string command(bool allow, const std::string& app) override {
        return (allow ? "allow " : "block ") + app;
    }
    // Returns the prepared state at once, whatever state was wanted. The timeout is recorded but
    // not waited for, so the test takes no real time.
    AppState waitFor(AppState, const std::string&, double timeout) override {
        waits.push_back(timeout);
        return reached;
    }
    std::optional<std::string> runPrivileged(const std::string& command) override {
        ran.push_back(command);
        return runError;
    }
    bool openSettings() override {
        ++settingsOpened;
        return true;
    }
};

TEST(FirewallCommand, TheAlertDescribesEachState) {
    using State = MacFirewall::AppState;
    // The flags are, in order, firewall on, block all, and signed programs allowed. The third row
    // sets all three for an unlisted program, which gives "on (block all)" and "allowed
    // automatically as signed"; the fourth clears the last two and ends in "asked on the first
    // connection".
    const std::vector<std::pair<MacFirewall::Status, std::string>> rows = {
        {{true, false, false, State::allowed}, "Now: firewall on, Qarvo Mac is allowed"},
        {{false, false, false, State::blocked}, "Now: firewall off, Qarvo Mac is blocked"},
        {{true, true, true, State::notListed},
         "Now: firewall on (block all), Qarvo Mac is not listed (allowed automatically as signed)"},
        {{true, false, false, State::notListed},
         "Now: firewall on, Qarvo Mac is not listed (asked on the first connection)"},
    };
    for (const auto& [status, line] : rows) {
        const FirewallCommand::Alert alert = FirewallCommand::makeFirewallAlert(status);
        EXPECT_EQ(alert.message, "macOS Firewall FTP Settings");
        // The state has to be the last line, set off from the explanation by a blank line.
        EXPECT_TRUE(alert.informative.ends_with("\n\n" + line)) << alert.informative;
        EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Allow", "Block...", "Cancel"}));
    }
}

TEST(FirewallCommand, AllowRunsTheCommandAndWaitsFiveSecondsForTheNewState) {
    ScriptedSeams seams;
    RecordingWindow window;
    FakeFirewall firewall;
    firewall.state = MacFirewall::Status{};
    FirewallCommand command(window, *seams.alerts, firewall, "/opt/qarvo");

    // Answers are indexes into Allow, Block... and Cancel, so 0 allows.
    seams.alerts->answers = {0};
    command.configure();
    EXPECT_EQ(firewall.ran, std::vector<std::string>{"allow /opt/qarvo"});
    EXPECT_EQ(firewall.waits, std::vector<double>{5.0});
    EXPECT_EQ(window.log,
              std::vector<std::string>{"The macOS firewall now allows connections to Qarvo Mac."});

    // The command runs without an error, but the program still ends up blocked. The user is then
    // sent to the settings with an instruction.
    firewall.reached = MacFirewall::AppState::blocked;
    seams.alerts->answers = {0};
    command.configure();
    EXPECT_EQ(firewall.settingsOpened, 1);
    EXPECT_TRUE(alertTexts(*seams.alerts).back().find("\"Allow incoming connections\"") != std::string::npos);

    firewall.runError = "User canceled.";
    seams.alerts->answers = {0};
    command.configure();
    EXPECT_EQ(alertTexts(*seams.alerts).back(), "Could not configure the firewall.\n\nUser canceled.");
    // Two waits for three attempts: after a failed command there is no new state to wait for, and
    // the settings are not opened again either.
    EXPECT_EQ(firewall.waits.size(), 2u);
    EXPECT_EQ(firewall.settingsOpened, 1);
}

TEST(FirewallCommand, BlockRunsNothingAndCancelDoesNothing) {
    ScriptedSeams seams;
    RecordingWindow window;
    FakeFirewall firewall;
    firewall.state = MacFirewall::Status{};
    FirewallCommand command(window, *seams.alerts, firewall, "/opt/qarvo");
    // Blocking is left to the user: the command opens the settings and names the option to choose,
    // but runs nothing itself.
    seams.alerts->answers = {1};
    command.configure();
    EXPECT_TRUE(firewall.ran.empty());
    EXPECT_EQ(firewall.settingsOpened, 1);
    EXPECT_NE(alertTexts(*seams.alerts).back().find("\"Block incoming connections\""), std::string::npos);
    seams.alerts->answers = {2};
    command.configure();
    EXPECT_TRUE(firewall.ran.empty());
    EXPECT_EQ(seams.alerts->shown.size(), 3u); // two questions and one instruction
}

// A stand-in for the firewall tool: one application entry kept in files, which --add, --unblockapp and
// --blockapp change; with `refuse`, --add fails as a refused administrator prompt would.
class FirewallTool {
public:
    // Writes the script with its folder fixed in the text. It logs its arguments before it looks
    // at them, so a refused --add is recorded too. A new entry starts as Block, which means that
    // --add alone does not let the program through; --unblockapp has to follow. The list shows an
    // entry once --add has stored one.
    explicit FirewallTool(bool refuse = false) {
        const std::string d = dir_.path().string();
        writeFile(dir_ / "tool",
                  "#!/bin/sh\nd='" + d +
                      "'\necho \"$*\" >> \"$d/calls\"\ncase \"$1\" in\n"
                      "  --getglobalstate) echo 'Firewall is enabled. (State = 1)' ;;\n"
                      "  --getblockall) echo 'Firewall has block all state set to disabled.' ;;\n"
                      "  --getallowsigned) echo 'Automatically allow signed built-in software DISABLED' ;;\n"
                      "  --listapps) echo 'ALF: total number of apps = 1'; echo;\n"
                      "     [ -f \"$d/app\" ] && printf '1 :  %s\\n \\t ( %s incoming connections )\\n'"
                      " \"$(cat \"$d/app\")\" \"$(cat \"$d/mode\")\" ;;\n" +
                      (refuse
                           ? std::string("  --add) exit 126 ;;\n")
                           : std::string(
                                 "  --add) printf '%s' \"$2\" > \"$d/app\"; echo Block > \"$d/mode\" ;;\n")) +
                      "  --unblockapp) echo Allow > \"$d/mode\" ;;\n"
                      "  --blockapp) echo Block > \"$d/mode\" ;;\nesac\n");
        // The script is started as a program, so it needs the execute bit.
        std::filesystem::permissions(dir_ / "tool", std::filesystem::perms::owner_all);
        ::setenv("QARVO_FIREWALL_TOOL", (dir_ / "tool").c_str(), 1);
    }
    // Runs before the folder member is destroyed, so the variable does not outlast the script it
    // names. A later test that expects no firewall tool depends on this.
    ~FirewallTool() { ::unsetenv("QARVO_FIREWALL_TOOL"); }
    // The log does not exist until the script has run once; that counts as no calls.
    std::string calls() const {
        return std::filesystem::exists(dir_ / "calls") ? readFile(dir_ / "calls") : "";
    }

private:
    TempDir dir_{"qarvo-firewall-tool"};
};

TEST(FirewallCommand, AllowingThroughTheFirewallToolListsAndUnblocksTheProgram) {
    if (!ProgramOverride::enabled()) GTEST_SKIP() << "stand-in programs need a test build";
    FirewallTool tool;
    ScriptedSeams seams;
    RecordingWindow window;
    // The real backend, so the script's output has to pass through the actual parsing of the
    // state.
    FirewallBackend system(PrivilegedRunner::plainShell());
    FirewallCommand command(window, *seams.alerts, system, "/opt/qarvo");
    seams.alerts->answers = {0};
    command.configure();
    // Follows from the script's first answers: firewall enabled, no entry for the program, and
    // signed software not allowed automatically.
    EXPECT_NE(seams.alerts->shown[0].informativeText.find(
                  "Now: firewall on, Qarvo Mac is not listed (asked on the first connection)"),
              std::string::npos);
    EXPECT_NE(tool.calls().find("--add /opt/qarvo\n"), std::string::npos);
    // Without this second call the entry would remain at Block and the success line below would
    // not be logged.
    EXPECT_NE(tool.calls().find("--unblockapp /opt/qarvo\n"), std::string::npos);
    EXPECT_EQ(window.log,
              std::vector<std::string>{"The macOS firewall now allows connections to Qarvo Mac."});

    seams.alerts->answers = {1};
    // Remembers the length of the log so far, so that the search looks at calls made from here on.
    const std::string before = tool.calls();
    command.configure(); // block: only the state is read
    EXPECT_EQ(tool.calls().find("--blockapp", before.size()), std::string::npos);
    // Nothing here has a firewall pane: the instruction does not claim one was opened.
    EXPECT_EQ(seams.alerts->shown.back().message, "There are no firewall settings to open");
}

// The system's firewall, with an administrator prompt that the user cancels.
class RefusingFirewall : public FirewallBackend {
public:
    // Reading the state still goes through the real backend and the script; the privileged step
    // alone is replaced.
    RefusingFirewall() : FirewallBackend(PrivilegedRunner::plainShell()) {}
    // Returns the refusal without passing the command on, so --add must not appear in the script's
    // log.
    std::optional<std::string> runPrivileged(const std::string&) override { return "User canceled."; }
};

TEST(FirewallCommand, ACancelledPromptGivesTheFailureAlertAndNoWait) {
    if (!ProgramOverride::enabled()) GTEST_SKIP() << "stand-in programs need a test build";
    FirewallTool tool;
    ScriptedSeams seams;
    RecordingWindow window;
    RefusingFirewall system;
    FirewallCommand command(window, *seams.alerts, system, "/opt/qarvo");
    seams.alerts->answers = {0};
    command.configure();
    ASSERT_EQ(seams.alerts->shown.size(), 2u);
    EXPECT_EQ(seams.alerts->shown[1].message, "Could not configure the firewall.\n\nUser canceled.");
    EXPECT_EQ(tool.calls().find("--add"), std::string::npos);
    // The script logs one line per run, so counting line ends counts the calls.
    const std::string calls = tool.calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), '\n'), 4); // the four queries of one state, no polling
    EXPECT_TRUE(window.log.empty());
}

TEST(FirewallCommand, WithoutAPerApplicationFirewallItOnlyExplains) {
    ScriptedSeams seams;
    RecordingWindow window;
    FirewallBackend system(PrivilegedRunner::plainShell()); // no firewall tool on this system
    FirewallCommand command(window, *seams.alerts, system, "/opt/qarvo");
    // No answer is queued, because the explanation has no buttons to choose from.
    command.configure();
    ASSERT_EQ(alertTexts(*seams.alerts).size(), 1u);
    EXPECT_NE(alertTexts(*seams.alerts)[0].find("no per-application firewall"), std::string::npos);
    EXPECT_TRUE(seams.alerts->shown[0].buttons.empty());
}

} // namespace

namespace {

TEST(HostCommands, InstallsEveryCommandOfTheHostAndOptionDialogs) {
    qarvo::test::TempDir dir("qarvo-host-commands");
    HostStore hosts(dir.path());
    OptionStore options(dir.path());
    // Gives the host list one entry, so that confirming it without a selection of its own has a
    // definite result.
    hosts.nodes = {HostNode::host(HostSetting())};
    ScriptedSeams seams;
    RecordingWindow window;
    FakeNetwork network;
    CommandHandlers handlers;
    FirewallBackend firewall(PrivilegedRunner::plainShell());
    HostCommands::install(handlers, window, {hosts, options, seams.seams(), network}, firewall,
                          dir / "qarvo.ini");
    // Takes the address of each handler slot and checks that a function was stored there. The host
    // list handler takes an argument and returns a value, so it is tested by calling it below.
    for (const auto* command :
         {&handlers.showOptions, &handlers.showOTPCalculator, &handlers.saveSettingsFile,
          &handlers.loadSettingsFile, &handlers.importWSFTPFile, &handlers.exportFileZillaFile,
          &handlers.exportWinSCPFile, &handlers.changeMasterPassword, &handlers.clearAllSettings,
          &handlers.configureFirewall})
        EXPECT_TRUE(*command);

    ScriptedDialogs script;
    script.press("hostlist_dlg", "IDOK");
    const std::optional<HostSetting> chosen = handlers.runHostList(true);
    ASSERT_TRUE(chosen);
    // Compared by id, which ties the result to the stored host and not to one that merely looks
    // like it.
    EXPECT_EQ(chosen->id, hosts.nodes[0].asHost()->id);
    script.press("otp_calc_dlg", "IDCANCEL");
    handlers.showOTPCalculator();
    EXPECT_TRUE(script.finished());
}

} // namespace
