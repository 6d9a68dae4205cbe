// The picture modes run by the real program: each writes its set of pictures, every one a PNG of
// the size of the window it shows and not blank, and ends by itself; the modes that stage a demo
// host tree leave the user's stores as they were.
#include "Dialogs/DialogWindow.h"
#include "Dialogs/PropertySheet.h"
#include "Dialogs/RCDialogController.h"
#include "Dialogs/RCResource.h"
#include "HostDialogs/HostListDialog.h"
#include "HostDialogs/HostSettingsDialog.h"
#include "HostDialogs/OptionsDialog.h"
#include "ModeProgram.h"
#include "NetworkServiceStandIn.h"
#include "ProftpdServer.h"
#include "QarvoMac/RecordingOpener.h"
#include "SelfTests/SnapshotMode.h"
#include "Shell/AboutDialog.h"

#include <gtest/gtest.h>

namespace qarvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Expected = std::map<std::string, QSize>;

// The sizes the windows of the pictures have, as this build makes them.
struct WindowSizes {
    // The launch member is declared ahead of the sizes, so normalLaunch returns before any dialog
    // below is built. Moving it down would change that order, since members are initialised in the
    // order they are declared.
    explicit WindowSizes(const test::TempHome& home) : launch(test::normalLaunch(home)) {}
    test::NormalLaunch launch;
    // Each dialog is a temporary that lives just long enough to give its size, which is kept by
    // value. The sizes are measured in the test's own process, while the pictures come from the
    // program it runs, so the comparison relies on both laying out their windows alike.
    QSize hostList = HostListDialog(true).controller().window()->size();
    QSize hostSettings = HostSettingsDialog(HostSetting{}, "", false).sheet().window()->size();
    QSize options = OptionsDialog(Options{}).sheet().window()->size();
    QSize about = AboutDialog::make(std::make_shared<test::RecordingOpener>())->window()->size();
    // Builds the dialog of that resource name anew at each call. The snapshot test looks the name
    // up in RCResource first; the other tests pass fixed names.
    static QSize dialog(const std::string& name) { return RCDialogController(name).window()->size(); }
};

// Checks the listed names only, so an extra file in the folder goes unnoticed. An entry given as
// {} holds a default QSize, width and height -1, because the test does not measure that window. A
// failure does not stop the loop: one run reports every bad picture.
void expectPictures(const fs::path& folder, const Expected& expected) {
    for (const auto& [name, size] : expected)
        EXPECT_EQ(test::pictureProblem(folder / name, size), "");
}

// The mode argument is only the label of the timing line; what the program does is chosen by the
// variables. A non-zero exit is recorded with the program's output but does not end the test, so
// the pictures are still checked afterwards.
test::ModeRunResult runTimed(const char* mode, const test::TempHome& home,
                             std::map<std::string, std::string> variables, std::chrono::seconds bound) {
    const test::ModeRunResult run = test::runMode(home, std::move(variables), bound);
    std::cout << mode << ": " << run.elapsed.count() << " ms\n";
    EXPECT_EQ(run.exitCode, 0) << run.output;
    return run;
}

// The settings file the program runs with (runMode names it), as it stands.
std::string settingsFile(const test::TempHome& home) {
    return test::readFile(home.path() / "qarvo.ini");
}

std::string serverValue(const test::ProftpdServer& server) {
    return "127.0.0.1:" + std::to_string(server.port()) + ":" + server.user + ":" + server.password;
}

TEST(ScreenshotModes, SnapshotModePicturesTheMainWindowAndEveryDialog) {
    test::TempHome home;
    const WindowSizes sizes(home);
    const fs::path folder = home.path() / "snapshots";
    // The network dialogs list the stand-ins' services, never the machine's.
    const test::NetworkServiceStandIn services;
    std::map<std::string, std::string> variables = services.environment();
    variables.emplace("QARVO_SNAPSHOT_DIR", folder.string());
    // Puts temporary files under this test's home, where the scan for the download folder looks,
    // so folders left by other runs are not counted.
    variables.emplace("TMPDIR", home.path().string());
    // Declared outside the if so that the server outlives that block and is still there when the
    // program runs.
    std::optional<test::ProftpdServer> server;
    // Both abilities are needed: without either one, no server is started, its variables stay
    // unset, and the four connected pictures and the download are not expected.
    const bool connects = sizes.launch.canConnect && sizes.launch.canTransfer;
    if (connects) {
        server.emplace(std::vector<std::string>{"DefaultRoot ~"});
        test::writeFile(server->root() / "sample.txt", std::string(4096, 'x'));
        std::filesystem::create_directories(server->root() / "folder");
        variables.emplace("QARVO_SNAPSHOT_FTP", serverValue(*server));
        variables.emplace("QARVO_SNAPSHOT_TRANSFER", "sample.txt");
    }
    const test::ModeRunResult run = runTimed("snapshot mode", home, variables, 150s);

    Expected expected = {
        {"main.png", sizes.launch.windowSize}, {"hostlist.png", sizes.hostList}, {"about.png", sizes.about}};
    // Page numbers start at 0, giving hostset0.png to hostset8.png, and opt0.png to opt12.png in
    // the next loop.
    for (int page = 0; page < 9; ++page)
        expected["hostset" + std::to_string(page) + ".png"] = sizes.hostSettings;
    for (int page = 0; page < 13; ++page)
        expected["opt" + std::to_string(page) + ".png"] = sizes.options;
    // A listed name without a dialog resource is passed over, so no picture is demanded for it and
    // no controller is built from it.
    for (const auto* names : {&SnapshotMode::dialogsBeforeAbout(), &SnapshotMode::dialogsAfterAbout()})
        for (const std::string& name : *names)
            if (RCResource::shared().dialogs.contains(name))
                expected[name + ".png"] = WindowSizes::dialog(name);
    for (const char* name :
         {"netmanage_dialup.png", "netmanage_vpn.png", "netentry_modem.png", "netentry_l2tp.png",
          "netentry_pppoe_sample.png", "netentry_modem_sample.png", "netentry_l2tp_sample.png"})
        expected[name] = {};
    if (connects) {
        for (const char* name : {"connected.png", "list_mode.png", "transfer_main.png", "transfer_done.png"})
            expected[name] = sizes.launch.windowSize;
        // The download went into the run's own private folder, made with a name nobody could foresee.
        std::vector<fs::path> downloads;
        for (const auto& entry : fs::directory_iterator(home.path()))
            if (entry.path().filename().string().starts_with("qarvo-snap-dl-"))
                downloads.push_back(entry.path());
        // Stops the test here when the count is not one, because front() on an empty vector is
        // undefined.
        ASSERT_EQ(downloads.size(), 1u);
        // The match is exact: mode 0700, with no bit for group or others.
        EXPECT_EQ(fs::status(downloads.front()).permissions(), fs::perms::owner_all);
        EXPECT_EQ(test::readFile(downloads.front() / "sample.txt"), std::string(4096, 'x'));
    }
    expectPictures(folder, expected);
}

TEST(ScreenshotModes, DocumentationModePicturesHostPagesDialogsAndTheConnectingWindow) {
    test::TempHome home;
    const WindowSizes sizes(home);
    test::ProftpdServer server({"DefaultRoot ~"});
    const fs::path folder = home.path() / "doc";
    const test::NetworkServiceStandIn services;
    std::map<std::string, std::string> variables = services.environment();
    variables.insert({{"QARVO_DOC_SHOTS", folder.string()},
                      {"QARVO_DOC_SHOTS_FTP", serverValue(server)},
                      {"QARVO_DOC_SHOTS_LOCAL", home.path().string()}});
    // Read after WindowSizes has done the normal launch, so anything that launch writes belongs to
    // the baseline and is not taken for a change made by the mode.
    const std::string settings = settingsFile(home);
    runTimed("documentation pictures", home, variables, 90s);
    Expected expected = {{"tunnel_tab.png", sizes.hostSettings},
                         {"options_connect.png", sizes.options},
                         {"options_misc.png", sizes.options},
                         {"tandem_upload.png", WindowSizes::dialog("updown_as_with_ext_dlg")},
                         {"dialup_connected.png", sizes.launch.windowSize},
                         {"debug_log.png", sizes.launch.windowSize}};
    for (const char* name : {"sftp_general.png", "dialup_tab.png", "vpn_tab.png", "sftp_crypt.png"})
        expected[name] = sizes.hostSettings;
    for (const char* name : {"sftp_hostkey.png", "plain_login.png", "dialup_manage.png", "vpn_manage.png",
                             "dialup_pppoe.png", "dialup_modem.png", "vpn_l2tp.png", "firewall.png"})
        expected[name] = {};
    expectPictures(folder, expected);
    // The debug option it turns on stays in memory.
    EXPECT_EQ(settingsFile(home), settings);
}

TEST(ScreenshotModes, MigrationModeRestoresTheDemoTreeInMemoryOnly) {
    test::TempHome home;
    const WindowSizes sizes(home);
    const fs::path folder = home.path() / "migrate";
    const std::string settings = settingsFile(home);
    runTimed("migration pictures", home,
             {{"QARVO_MIGRATE_SHOTS", folder.string()}, {"QARVO_MIGRATE_LOCAL", home.path().string()}}, 30s);
    expectPictures(folder, {{"mac_master.png", WindowSizes::dialog("masterpasswd_dlg")},
                            {"mac_main.png", sizes.launch.windowSize},
                            {"mac_hostlist.png", sizes.hostList}});
    // Compares the whole text, so even a rewrite that only reorders the settings would fail.
    EXPECT_EQ(settingsFile(home), settings);
}

TEST(ScreenshotModes, ReadmeModePicturesTheDemoTreeAndLeavesTheUsersLastHost) {
    test::TempHome home;
    const WindowSizes sizes(home);
    test::ProftpdServer server({"DefaultRoot ~"});
    std::filesystem::create_directories(server.root() / "backup");
    test::writeFile(server.root() / "backup" / "site.zip", std::string(1 << 20, 'z'));
    const fs::path local = home.path() / "site";
    std::filesystem::create_directories(local);
    test::writeFile(local / "index.html", "<p>hello</p>\n");
    const fs::path folder = home.path() / "readme";
    const std::string settings = settingsFile(home);
    runTimed("README pictures", home,
             {{"QARVO_README_SHOTS", folder.string()},
              {"QARVO_README_FTP", serverValue(server)},
              {"QARVO_README_LOCAL", local.string()}},
             90s);
    Expected expected = {{"main.png", sizes.launch.windowSize},
                         {"transfer.png", sizes.launch.windowSize},
                         {"hostlist.png", sizes.hostList},
                         {"hostsettings.png", sizes.hostSettings},
                         {"options.png", sizes.options}};
    // In a build without mirroring the picture is left out of the map, so it is neither checked
    // nor copied.
    if (sizes.launch.canMirror) expected["mirror.png"] = {};
    // A failed check does not end the test, so the copy below is still tried; copy_file throws if
    // a picture is missing.
    expectPictures(folder, expected);
    EXPECT_EQ(settingsFile(home), settings);
    // scripts/readme-shots keeps this run's pictures for the README.
    if (const char* keep = std::getenv("QARVO_README_OUTPUT"))
        for (const auto& [name, size] : expected)
            fs::copy_file(folder / name, fs::path(keep) / name, fs::copy_options::overwrite_existing);
    // The defaults file may be absent, which counts as having no last host. Otherwise its text is
    // searched for the key, and finding it anywhere fails the test.
    const fs::path defaults = home.configHome() / "Qarvo Mac" / "defaults.json";
    EXPECT_EQ(fs::exists(defaults) ? test::readFile(defaults).find("LastHostID") : std::string::npos,
              std::string::npos);
}

} // namespace
} // namespace qarvo
