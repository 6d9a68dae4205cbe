#include "HostDialogs/FirewallCommand.h"
#include "HostDialogs/HostCommands.h"
#include "HostDialogs/OTPCalculator.h"
#include "Recorders.h"
#include "Shell/CommandHandlers.h"
#include "TempDir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace qarvo;
using namespace qarvo::test;

namespace {

struct Vector {
    std::string hash, passphrase, seed, count, words;
};

std::vector<Vector> standardVectors() {
    std::ifstream in(std::string(QARVO_TEST_FIXTURES) + "/otp-vectors.txt");
    std::vector<Vector> vectors;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line.front() == '#') continue;
        std::vector<std::string> fields;
        std::stringstream split(line);
        for (std::string field; std::getline(split, field, '|');)
            fields.push_back(field);
        if (fields.size() == 6) vectors.push_back({fields[0], fields[1], fields[2], fields[3], fields[5]});
    }
    return vectors;
}

const char* radioOf(const std::string& hash) {
    return hash == "md4" ? "OTPCALC_MD4" : hash == "md5" ? "OTPCALC_MD5" : "OTPCALC_SHA1";
}

TEST(OTPCalculator, TheStandardVectorsTypedIntoTheDialogGiveTheirWords) {
    const std::vector<Vector> vectors = standardVectors();
    ASSERT_EQ(vectors.size(), 27u);
    ScriptedSeams seams;
    ScriptedDialogs script;
    script.on("otp_calc_dlg", [&vectors](RCDialogController& dialog) {
        RCDialogView& view = *dialog.view();
        EXPECT_TRUE(view.isChecked("OTPCALC_MD4"));
        for (const Vector& v : vectors) {
            SCOPED_TRACE(v.hash + " " + v.passphrase + " " + v.count);
            view.setText("OTPCALC_KEY", " " + v.count + " " + v.seed);
            view.setText("OTPCALC_PASS", v.passphrase);
            view.setCheck(radioOf(v.hash), true);
            view.onButton("IDOK");
            EXPECT_EQ(view.text("OTPCALC_RES"), v.words);
        }
        for (const auto& [challenge, error] :
             std::vector<std::pair<std::string, std::string>>{{"otp-md5 99 TeSt", "Err: シーケンス番号"},
                                                              {"TeSt", "Err: シーケンス番号"},
                                                              {"99", "Err: シーケンス番号"}}) {
            view.setText("OTPCALC_KEY", challenge);
            view.onButton("IDOK");
            EXPECT_EQ(view.text("OTPCALC_RES"), error) << challenge;
        }
        view.onButton("9");
        return std::string("IDCANCEL");
    });
    OTPCalculator::run(nullptr, *seams.opener);
    EXPECT_EQ(seams.opener->opened.size(), 1u);
    EXPECT_TRUE(script.finished());
}

class FakeFirewall : public FirewallBackend {
public:
    std::optional<Status> state;
    std::optional<std::string> runError;
    AppState reached = AppState::allowed;
    std::vector<std::string> ran;
    std::vector<double> waits;
    int settingsOpened = 0;

    std::optional<Status> status(const std::string&) override { return state; }
    std::string command(bool allow, const std::string& app) override {
        return (allow ? "allow " : "block ") + app;
    }
    AppState waitFor(AppState, const std::string&, double timeout) override {
        waits.push_back(timeout);
        return reached;
    }
    std::optional<std::string> runPrivileged(const std::string& command) override {
        ran.push_back(command);
        return runError;
    }
    void openSettings() override { ++settingsOpened; }
};

TEST(FirewallCommand, TheAlertDescribesEachState) {
    using State = FirewallBackend::AppState;
    const std::vector<std::pair<FirewallBackend::Status, std::string>> rows = {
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
        EXPECT_TRUE(alert.informative.ends_with("\n\n" + line)) << alert.informative;
        EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Allow", "Block...", "Cancel"}));
    }
}

TEST(FirewallCommand, AllowRunsTheCommandAndWaitsFiveSecondsForTheNewState) {
    ScriptedSeams seams;
    RecordingWindow window;
    FakeFirewall firewall;
    firewall.state = FirewallBackend::Status{};
    FirewallCommand command(window, *seams.alerts, firewall, "/opt/qarvo");

    seams.alerts->answers = {0};
    command.configure();
    EXPECT_EQ(firewall.ran, std::vector<std::string>{"allow /opt/qarvo"});
    EXPECT_EQ(firewall.waits, std::vector<double>{5.0});
    EXPECT_EQ(window.log,
              std::vector<std::string>{"The macOS firewall now allows connections to Qarvo Mac."});

    firewall.reached = FirewallBackend::AppState::blocked;
    seams.alerts->answers = {0};
    command.configure();
    EXPECT_EQ(firewall.settingsOpened, 1);
    EXPECT_TRUE(alertTexts(*seams.alerts).back().find("\"Allow incoming connections\"") != std::string::npos);

    firewall.runError = "User canceled.";
    seams.alerts->answers = {0};
    command.configure();
    EXPECT_EQ(alertTexts(*seams.alerts).back(), "Could not configure the firewall.\n\nUser canceled.");
    EXPECT_EQ(firewall.waits.size(), 2u);
    EXPECT_EQ(firewall.settingsOpened, 1);
}

TEST(FirewallCommand, BlockRunsNothingAndCancelDoesNothing) {
    ScriptedSeams seams;
    RecordingWindow window;
    FakeFirewall firewall;
    firewall.state = FirewallBackend::Status{};
    FirewallCommand command(window, *seams.alerts, firewall, "/opt/qarvo");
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

TEST(FirewallCommand, WithoutAPerApplicationFirewallItOnlyExplains) {
    ScriptedSeams seams;
    RecordingWindow window;
    FirewallCommand command(window, *seams.alerts, FirewallBackend::null(), "/opt/qarvo");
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
    hosts.nodes = {HostNode::host(HostSetting())};
    ScriptedSeams seams;
    RecordingWindow window;
    FakeNetwork network;
    CommandHandlers handlers;
    HostCommands::install(handlers, window, {hosts, options, seams.seams(), network}, FirewallBackend::null(),
                          dir / "qarvo.ini");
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
    EXPECT_EQ(chosen->id, hosts.nodes[0].asHost()->id);
    script.press("otp_calc_dlg", "IDCANCEL");
    handlers.showOTPCalculator();
    EXPECT_TRUE(script.finished());
}

} // namespace
