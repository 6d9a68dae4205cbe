// The NetworkManager helper against a fake nmcli that prints checked-in output and records its
// argument vectors.
#include "ChildProcess.h"
#include "Network/NMConnectionList.h"
#include "Network/NetworkConnection.h"
#include "Platform/Process.h"
#include "TempDir.h"

#include <gtest/gtest.h>

using namespace qarvo;

namespace {

// Runs the built qarvo-nc program as a child process, with a shell script standing in for nmcli,
// and checks its output, its exit codes and the nmcli command lines it issues. SetUp writes the
// script into a temporary directory; helper() points the program at it, and calls() reads back the
// log that the script appends to. GoogleTest builds a new fixture for each test, so no log carries
// over from one test to the next. The last test needs no process: it calls the NMConnectionList
// parsing and formatting functions directly.
class NMHelper : public ::testing::Test {
protected:
    void SetUp() override {
        nmcli_ = dir_ / "nmcli";
        // The log line is written before the case is examined, so calls without a matching arm are
        // recorded too; those print nothing and exit with 0. The first matching arm wins, and
        // UUIDs are recognised by their first group. "$*" joins the arguments with spaces, so the
        // log doesn't show where one argument ends and the next begins.
        test::writeFile(nmcli_, "#!/bin/sh\n"
                                "echo \"LC_ALL=$LC_ALL $*\" >> '" +
                                    (dir_ / "calls").string() +
                                    "'\n"
                                    "case \"$*\" in\n"
                                    "  *'-f UUID,TYPE,NAME,STATE connection show') cat '" QARVO_TEST_FIXTURES
                                    "/Network/nmcli-connections.txt' ;;\n"
                                    "  *3c7d0d2f*) echo org.freedesktop.NetworkManager.l2tp ;;\n"
                                    "  *4d8e1e3a*) echo org.freedesktop.NetworkManager.vpnc ;;\n"
                                    "  *5e9f2f4b*) echo org.freedesktop.NetworkManager.strongswan ;;\n"
                                    "  *6fa03a5c*) echo org.freedesktop.NetworkManager.openvpn ;;\n"
                                    "  *bluetooth.type*b4f58fa1*) echo dun ;;\n"
                                    "  *bluetooth.type*c5069ab2*) echo panu ;;\n"
                                    "esac\n");
        // A newly written file has no execute bit, and without it the script could not be started
        // as a program.
        std::filesystem::permissions(nmcli_, std::filesystem::perms::owner_all);
    }

    Process::Result helper(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv{QARVO_BUILD_BIN_DIR "/qarvo-nc"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return Process::run(argv, {.environment = {{"QARVO_NMCLI", nmcli_.string()}}});
    }
    std::string calls() { return test::readFile(dir_ / "calls"); }

    test::TempDir dir_;
    std::filesystem::path nmcli_;
};

TEST_F(NMHelper, ListsPPPAndVPNConnectionsAsServiceLines) {
    const auto result = helper({"--nc", "list"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output,
              "* (Connected) 2b6c9c1e-0f7a-4d33-a1b2-c3d4e5f6a7b8 PPPoE \"DSL : home\"\n"
              "* (Connecting) 3c7d0d2f-1a8b-4e44-b2c3-d4e5f6a7b8c9 L2TP \"Office L2TP\"\n"
              "* (Disconnecting) 4d8e1e3a-2b9c-4f55-83d4-e5f6a7b8c9d0 IPSec \"Cisco \\ HQ\"\n"
              "* (Disconnected) 5e9f2f4b-3cad-4a66-94e5-f6a7b8c9d0e1 IKEv2 \"Lab IKEv2\"\n"
              "* (Disconnected) 6fa03a5c-4dbe-4b77-a5f6-a7b8c9d0e1f2 VPN (openvpn) \"\"Quoted\" tunnel\"\n"
              "* (Disconnected) 70b14b6d-5ecf-4c88-b6a7-b8c9d0e1f2a3 Modem (gsm) \"Mobile\"\n"
              "* (Connected) 81c25c7e-6fd0-4d99-87b8-c9d0e1f2a3b4 VPN (wireguard) \"wg0\"\n"
              "* (Connecting) b4f58fa1-92a3-4acc-badb-f2a3b4c5d6e7 Modem (bluetooth) \"Phone dial-up\"\n")
        << "a phone's dial-up is a modem; its network access (PAN) is not listed";
    // The listing reads back with the kinds in the categories the application expects.
    const auto services = NetworkConnection::parseServiceList(result.output);
    // Fatal on a mismatch, because the checks below index up to services[7].
    ASSERT_EQ(services.size(), 8u);
    EXPECT_EQ(services[7].category(), NetworkConnection::Category::dialup);
    EXPECT_EQ(services[0].category(), NetworkConnection::Category::dialup);
    // Quotes inside a name are printed unescaped, so the parser must strip just the outer pair:
    // ""Quoted" tunnel" gives "Quoted" with its own quotes, then tunnel.
    EXPECT_EQ(services[4].name, "\"Quoted\" tunnel");
    for (int i : {1, 2, 3, 4, 6})
        EXPECT_EQ(services[i].category(), NetworkConnection::Category::vpn) << services[i].name;
    EXPECT_EQ(services[5].category(), NetworkConnection::Category::dialup);
    // A search rather than an exact comparison, since listing also makes lookup calls. The closing
    // newline in the text rules out extra arguments at the end.
    EXPECT_NE(calls().find("LC_ALL=C -t -e yes -f UUID,TYPE,NAME,STATE connection show\n"),
              std::string::npos);
    EXPECT_NE(calls().find(
                  "LC_ALL=C -g vpn.service-type connection show uuid 3c7d0d2f-1a8b-4e44-b2c3-d4e5f6a7b8c9\n"),
              std::string::npos);
}

TEST_F(NMHelper, StartsAndStopsWithoutWaitingAndRefusesAnythingButAnIdentifier) {
    const std::string id = "3c7d0d2f-1a8b-4e44-b2c3-d4e5f6a7b8c9";
    EXPECT_EQ(helper({"--nc", "start", id}).exitCode, 0);
    EXPECT_EQ(helper({"--nc", "stop", id}).exitCode, 0);
    // Comparing the whole log also proves that each command runs nmcli exactly once, with no
    // lookup beforehand.
    EXPECT_EQ(calls(), "LC_ALL=C --wait 0 connection up uuid " + id +
                           "\nLC_ALL=C --wait 0 connection down uuid " + id + "\n");
    const auto before = calls();
    // An option, a connection name, and a valid identifier with trailing text: the last shows that
    // a correct prefix isn't enough.
    for (const std::string& bad : {std::string("--help"), std::string("Office L2TP"), id + "; reboot"})
        EXPECT_EQ(helper({"--nc", "start", bad}).exitCode, 2) << bad;
    EXPECT_EQ(helper({"--nc", "frobnicate"}).exitCode, 2);
    EXPECT_EQ(calls(), before) << "nmcli never ran for them";
}

TEST(NMConnectionListParse, UndoesEscapesAndMapsStates) {
    // Unescaped, the input reads a\:b:c\\:d: and splits into four fields. The first colon is
    // escaped and stays in a:b; the double backslash becomes one, so the colon after it separates;
    // the final colon yields an empty last field.
    EXPECT_EQ(NMConnectionList::fields("a\\:b:c\\\\:d:"), (std::vector<std::string>{"a:b", "c\\", "d", ""}));
    // Empty and unknown states fall back to Disconnected.
    const std::vector<std::pair<std::string, std::string>> states = {
        {"activated", "Connected"},      {"activating", "Connecting"}, {"deactivating", "Disconnecting"},
        {"deactivated", "Disconnected"}, {"", "Disconnected"},         {"weird", "Disconnected"}};
    for (const auto& [state, word] : states)
        EXPECT_EQ(NMConnectionList::statusWord(state), word) << state;
    // The bytes E2 80 A8 are U+2028, the Unicode line separator. It and the newline each become
    // one space, which keeps a service on a single line of the listing.
    EXPECT_EQ(
        NMConnectionList::serviceLine(
            {"2b6c9c1e-0f7a-4d33-a1b2-c3d4e5f6a7b8", "pppoe", "two\nlines\xE2\x80\xA8here", "activated"}, ""),
        "* (Connected) 2b6c9c1e-0f7a-4d33-a1b2-c3d4e5f6a7b8 PPPoE \"two lines here\"");
}

} // namespace
