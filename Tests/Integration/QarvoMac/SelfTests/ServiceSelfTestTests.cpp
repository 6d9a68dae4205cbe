// The dial-up and VPN self-tests run by the real program against the network-service stand-ins,
// inside a network namespace of their own where the FTP server can own port 21: a full run ends
// OK, and refused rights, a server that is down, a missing account and a VPN that stays up end NG.
#include "ChildProcess.h"
#include "ModeProgram.h"
#include "NetworkServiceStandIn.h"
#include "ProftpdServer.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace qarvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Mode {
    const char* name;
    const char* variable;
    // The account variables, and where the server keeps what the listing must show.
    std::map<std::string, std::string> accounts;
    const char* marker;
    bool markerIsFolder;
};

const Mode dialup{"dial-up self-test",
                  "QARVO_DIALUP_TEST",
                  {{"QARVO_DIALUP_TEST_ACCOUNT", "test:qarvo-test"},
                   {"QARVO_DIALUP_TEST_HOST", "127.0.0.1"},
                   {"QARVO_DIALUP_TEST_IF", test::NetworkServiceStandIn::interface}},
                  "dialup",
                  true};
const Mode vpn{"VPN self-test",
               "QARVO_VPN_TEST",
               {{"QARVO_VPN_TEST_ACCOUNT", "test:qarvo-test"},
                {"QARVO_VPN_TEST_VPN_ACCOUNT", "vpnuser:vpnpass:vpnsecret"},
                {"QARVO_VPN_TEST_HOST", "127.0.0.1"},
                {"QARVO_VPN_TEST_SERVER", "127.0.0.1"}},
               "via-vpn.txt",
               false};

struct ServiceRun {
    std::string result;
    int exitCode;
    std::string listing;
};

ServiceRun runService(const Mode& mode, const test::NetworkServiceStandIn& services,
                      bool withAccounts = true) {
    test::TempHome home;
    const fs::path result = home.path() / "result.txt";
    std::map<std::string, std::string> variables = services.environment();
    variables.emplace(mode.variable, result.string());
    if (withAccounts) variables.insert(mode.accounts.begin(), mode.accounts.end());
    const test::ModeRunResult run = test::runMode(home, variables, 240s);
    std::cout << mode.name << ": " << run.elapsed.count() << " ms\n";
    // A run that did not end by itself shows why.
    if (run.exitCode < 0) std::cout << run.output;
    return {test::readFile(result), run.exitCode, services.listing()};
}

TEST(ServiceSelfTests, EndOKThroughTheStandInsWithAnFTPServerOnPort21) {
    if (::geteuid() != 0) GTEST_SKIP() << "a network namespace needs root";
    if (!test::insideOwnNetwork()) return;
    test::TempHome home;
    ASSERT_TRUE(test::normalLaunch(home).canConnect) << "the connect command is built";
    test::ProftpdServer server({"DefaultRoot ~"}, 21);
    for (const Mode* mode : {&dialup, &vpn}) {
        SCOPED_TRACE(mode->name);
        if (mode->markerIsFolder)
            fs::create_directories(server.root() / mode->marker);
        else
            test::writeFile(server.root() / mode->marker, "through the service\n");
        const test::NetworkServiceStandIn services;
        const ServiceRun run = runService(*mode, services);
        EXPECT_EQ(run.exitCode, 0) << run.result;
        EXPECT_EQ(run.result.find("\nNG "), std::string::npos) << run.result;
        EXPECT_TRUE(run.result.starts_with("OK 管理者の権限\n")) << run.result;
        EXPECT_TRUE(run.result.ends_with("OK 一覧から消えた\nEND\n")) << run.result;
        EXPECT_EQ(run.listing, "");
    }
    // A VPN that the disconnect does not take down is reported, and still removed.
    test::NetworkServiceStandIn stuck;
    stuck.ignoreStops();
    const ServiceRun run = runService(vpn, stuck);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.result.find("\nNG ホストの切断で VPN も切れた\n"), std::string::npos) << run.result;
    EXPECT_TRUE(run.result.ends_with("OK 一覧から消えた\nEND\n")) << run.result;
}

TEST(ServiceSelfTests, EndNGWhenRightsAreRefusedTheServerIsDownOrTheAccountIsMissing) {
    if (::geteuid() != 0) GTEST_SKIP() << "a network namespace needs root";
    if (!test::insideOwnNetwork()) return;
    for (const Mode* mode : {&dialup, &vpn}) {
        SCOPED_TRACE(mode->name);
        {
            test::NetworkServiceStandIn services;
            services.refuseAuthorization();
            const ServiceRun run = runService(*mode, services);
            EXPECT_NE(run.exitCode, 0);
            EXPECT_EQ(run.result, "NG 管理者の権限: notAuthorized\n");
        }
        {
            // Nothing listens on port 21: the connection fails, the service is still removed.
            const test::NetworkServiceStandIn services;
            const ServiceRun run = runService(*mode, services);
            EXPECT_NE(run.exitCode, 0);
            EXPECT_NE(run.result.find("\nNG 接続できなかった ("), std::string::npos) << run.result;
            EXPECT_TRUE(run.result.ends_with("OK 一覧から消えた\nEND\n")) << run.result;
            EXPECT_EQ(run.listing, "");
        }
        {
            const test::NetworkServiceStandIn services;
            const ServiceRun run = runService(*mode, services, false);
            EXPECT_NE(run.exitCode, 0);
            EXPECT_TRUE(run.result.starts_with("NG 試験のアカウントがない (")) << run.result;
            EXPECT_TRUE(run.result.ends_with(")\nEND\n")) << run.result;
        }
    }
}

} // namespace
} // namespace qarvo
