// Active-mode transfers with router port mapping on: the mapping is made through a scripted UPnP
// gateway, announced in PORT and removed after the transfer, also when the transfer fails.
#include "FTPTestSession.h"
#include "ScriptedServer.h"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace qarvo;
using namespace qarvo::test;

namespace {

HostSetting activeHost(const VsftpdServer& server) {
    return vsftpdHost(server, VsftpdServer::Security::plain, false);
}

size_t countContaining(const std::vector<std::string>& lines, const std::string& text) {
    size_t count = 0;
    for (const auto& line : lines)
        if (line.find(text) != std::string::npos) ++count;
    return count;
}

} // namespace

TEST(PortMappingHook, MappingIsAnnouncedAndRemovedAroundEachTransfer) {
    if (!VsftpdServer::available()) GTEST_SKIP() << "vsftpd needs root";
    // The external address is loopback, so the server's connection to it reaches our listener.
    ScriptedServer gateway("upnp_gateway.py", {"--external", "127.0.0.1"});
    // The shared mapper reads these once, at its first use, which comes below. Nothing may fall
    // through to NAT-PMP towards the machine's real default gateway.
    ::setenv("QARVO_UPNP_LOCATION",
             ("http://127.0.0.1:" + std::to_string(gateway.port()) + "/desc.xml").c_str(), 1);
    ::setenv("QARVO_PORTMAP_ONLY", "upnp", 1);
    ::setenv("QARVO_NATPMP_GATEWAY", "127.0.0.1", 1);

    Options options;
    options.timeOut = 20;
    options.upnpEnabled = true;
    {
        VsftpdServer server;
        SessionLog log;
        auto client = makeSession(activeHost(server), options, log);
        client->connect(VsftpdServer::password());
        ASSERT_NO_THROW(client->keepAlive());
        EXPECT_TRUE(log.mentions("PORT 127,0,0,1,"));
        const auto requests = gateway.commands();
        EXPECT_EQ(countContaining(requests, "#AddPortMapping"), 1u);
        EXPECT_EQ(countContaining(requests, "#DeletePortMapping"), 1u);
    }
    {
        VsftpdServer refusing(VsftpdServer::Config{.extra = {{"port_enable", "NO"}}});
        SessionLog log;
        auto client = makeSession(activeHost(refusing), options, log);
        client->connect(VsftpdServer::password());
        EXPECT_EQ(errorOf([&] { client->keepAlive(); }), "The PORT command was not accepted.");
        const auto requests = gateway.commands();
        EXPECT_EQ(countContaining(requests, "#AddPortMapping"), 2u);
        EXPECT_EQ(countContaining(requests, "#DeletePortMapping"), 2u);
    }
    {
        // With mapping off nothing reaches the gateway.
        VsftpdServer server;
        options.upnpEnabled = false;
        SessionLog log;
        auto client = makeSession(activeHost(server), options, log);
        client->connect(VsftpdServer::password());
        ASSERT_NO_THROW(client->keepAlive());
        EXPECT_EQ(countContaining(gateway.commands(), "#AddPortMapping"), 2u);
    }
}
