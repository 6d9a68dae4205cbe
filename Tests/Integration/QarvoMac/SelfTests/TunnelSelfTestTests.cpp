// The SSH-tunnel self-test run by the real program: the tunnel page behaves and its values reach
// the host whatever the servers do; through a real jump host (sshd) to proftpd every check passes,
// and the direct variant passes with every tunnel check reversed.
#include "Dialogs/DialogWindow.h"
#include "Dialogs/PropertySheet.h"
#include "HostDialogs/HostSettingsDialog.h"
#include "ModeProgram.h"
#include "ProftpdServer.h"
#include "Settings/AppLanguage.h"
#include "SshdServer.h"

#include <gtest/gtest.h>

namespace qarvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string pageLines = "OK チェックがオフなら踏み台の欄は使えない\n"
                              "OK チェックをオンにすると踏み台の欄が使える\n"
                              "OK SFTP にするとトンネルは使えない\n"
                              "OK FTP に戻すとまた使える\n";

struct TunnelRun {
    std::string result;
    int exitCode;
    fs::path picture;
};

// The mode runs in `language`; its result lines are Japanese either way.
TunnelRun runTunnel(const test::TempHome& home, const std::string& jump, const std::string& ftp, bool direct,
                    const std::string& language = "ja") {
    const fs::path result = home.path() / "tunnel.txt";
    std::map<std::string, std::string> variables = {{"QARVO_TUNNEL_TEST", result.string()},
                                                    {"QARVO_TUNNEL_TEST_JUMP", jump},
                                                    {"QARVO_TUNNEL_TEST_FTP", ftp},
                                                    {"QARVO_LANG", language}};
    if (direct) variables.emplace("QARVO_TUNNEL_TEST_DIRECT", "");
    const test::ModeRunResult run = test::runMode(home, variables, 150s);
    std::cout << "tunnel self-test" << (direct ? " (direct)" : "") << ": " << run.elapsed.count() << " ms\n";
    return {test::readFile(result), run.exitCode, result.string() + ".tab.png"};
}

TEST(TunnelSelfTest, DrivesTheTunnelPageAndEndsNGWhenNothingAnswers) {
    test::TempHome home;
    const QSize settings = HostSettingsDialog(HostSetting{}, "", false).sheet().window()->size();
    const std::string closed = "127.0.0.1:" + std::to_string(test::freeTcpPort());
    for (const bool direct : {false, true}) {
        SCOPED_TRACE(direct ? "direct" : "through the tunnel");
        // In this process's language, so that the settings window has the size measured here.
        const TunnelRun run = runTunnel(home, closed + ":jumper:secret", closed + ":ftpuser:secret", direct,
                                        AppLanguage::isJapanese() ? "ja" : "en");
        EXPECT_NE(run.exitCode, 0);
        EXPECT_TRUE(run.result.starts_with(
            pageLines + "OK 画面の値がホストの設定に入った (127.0.0.1:" + closed.substr(10) + " jumper)\n" +
            (direct ? "(トンネルなしで直接つなぐ)\n" : "") + "NG 接続できなかった ("))
            << run.result;
        EXPECT_TRUE(
            run.result.ends_with(std::string(direct ? "OK" : "NG") + " 切断するとトンネルも閉じた ()\nEND\n"))
            << run.result;
        EXPECT_EQ(test::pictureProblem(run.picture, settings), "");
    }
    // Without both servers there is nothing to log in to: no built-in account is tried.
    const fs::path result = home.path() / "missing.txt";
    const test::ModeRunResult missing = test::runMode(home, {{"QARVO_TUNNEL_TEST", result.string()}}, 30s);
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_TRUE(test::readFile(result).starts_with("NG 踏み台と FTP のサーバーの指定がない"))
        << test::readFile(result);
}

TEST(TunnelSelfTest, EndsOKThroughARealJumpHostAndDirectly) {
    test::TempHome home;
    ASSERT_TRUE(test::normalLaunch(home).canConnect) << "the connect command is built";
    test::TestAccount account;
    ASSERT_TRUE(account.available()) << "a password login needs a local account";
    test::SshdServer jump({.sftp = false, .passwordLogin = true, .forwarding = true});
    test::ProftpdServer ftp({"DefaultRoot ~"});
    test::writeFile(ftp.root() / "big.bin", std::string(1 << 16, 'b'));
    fs::create_directories(ftp.root() / "日本語フォルダ");
    const std::string jumpValue = "127.0.0.1:" + std::to_string(jump.port()) + ":" + account.name() + ":" +
                                  test::TestAccount::password();
    const std::string ftpValue =
        "127.0.0.1:" + std::to_string(ftp.port()) + ":" + ftp.user + ":" + ftp.password;
    for (const bool direct : {false, true}) {
        SCOPED_TRACE(direct ? "direct" : "through the tunnel");
        const TunnelRun run = runTunnel(home, jumpValue, ftpValue, direct);
        EXPECT_EQ(run.exitCode, 0) << run.result;
        EXPECT_EQ(run.result.find("\nNG "), std::string::npos) << run.result;
        EXPECT_TRUE(run.result.ends_with("END\n")) << run.result;
    }
}

} // namespace
} // namespace qarvo
