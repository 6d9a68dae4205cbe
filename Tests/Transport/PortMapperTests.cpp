/*
 * Runs PortMapper against Python gateway scripts started as child processes, one for UPnP and one
 * for NAT-PMP. Script options choose how a gateway behaves, and the overrides given to the mapper
 * (location, gateway, only) point it at that gateway. A test then compares three records: the
 * mapping returned, the lines passed to the log callback, and the requests the gateway wrote to
 * its own log file. The last two tests start no process; they check the parsing helpers and the
 * environment overrides directly.
 */
#include "ChildProcess.h"
#include "TempDir.h"
#include "Transport/PortMapper.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <random>
#include <thread>

using namespace qarvo;
using namespace qarvo::test;
using Mapping = PortMapper::Mapping;

namespace {

const std::string fixtures = QARVO_TEST_FIXTURES;

// A line counts only once its newline is there: "a\nb" gives just "a". The request counts below
// therefore cover finished lines only, and an empty text gives no lines.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        out.push_back(text.substr(start, end - start));
    return out;
}

// The scripted UPnP gateway on a free loopback port.
struct Gateway {
    // Members are destroyed in reverse order, so the process object goes before the directory
    // holding its log files. Keep the directory first.
    TempDir dir;
    int port = freeTcpPort();
    std::unique_ptr<ChildProcess> process;
    explicit Gateway(std::vector<std::string> options = {}) {
        std::vector<std::string> argv = {python3,  fixtures + "/upnp_gateway.py",
                                         "--port", std::to_string(port),
                                         "--log",  (dir / "requests").string()};
        argv.insert(argv.end(), options.begin(), options.end());
        process = std::make_unique<ChildProcess>(argv, ChildProcess::Options{.logFile = dir / "out"});
        // Waits up to 30 seconds for the port, so that no mapper calls before the script listens.
        // A constructor cannot use the ASSERT macros, which return from the function, so a failed
        // start is only recorded, together with the child's output.
        EXPECT_TRUE(waitForTcpPort("127.0.0.1", port, std::chrono::seconds(30))) << process->log();
    }
    std::string location() const { return "http://127.0.0.1:" + std::to_string(port) + "/desc.xml"; }
    std::vector<std::string> requests() const { return lines(readFile(dir / "requests")); }
};

// The scripted NAT-PMP gateway on port 5351 of a loopback address of its own.
struct NatpmpGateway {
    TempDir dir;
    std::string address;
    std::unique_ptr<ChildProcess> process;
    explicit NatpmpGateway(std::vector<std::string> options = {}) {
        std::mt19937 random(std::random_device{}());
        // The port is fixed, so each try draws another address: third number 20 to 219, fourth 2
        // to 251. Draws of 205 and 260 give 127.0.25.12. The loop ends at the first responder that
        // reports ready, or after five tries.
        for (int attempt = 0; attempt < 5 && !process; ++attempt) {
            address =
                "127.0." + std::to_string(random() % 200 + 20) + "." + std::to_string(random() % 250 + 2);
            std::vector<std::string> argv = {
                python3, fixtures + "/natpmp_responder.py", "--address", address,
                "--log", (dir / "requests").string(),       "--ready",   (dir / "ready").string()};
            argv.insert(argv.end(), options.begin(), options.end());
            process = std::make_unique<ChildProcess>(argv, ChildProcess::Options{.logFile = dir / "out"});
            // Polls for at most 3000 times 10 ms, which is 30 seconds, and stops early if the
            // child has exited, so a failed start moves on to the next address quickly.
            for (int i = 0; i < 3000 && process->running() && !std::filesystem::exists(dir / "ready"); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // Dropping the process object is what makes the loop condition try again; after the
            // fifth failure it stays null and the check below fails.
            if (!std::filesystem::exists(dir / "ready")) process.reset();
        }
        EXPECT_TRUE(process) << "NAT-PMP responder did not start";
    }
    std::vector<std::string> requests() const { return lines(readFile(dir / "requests")); }
};

struct LogLines {
    std::vector<std::string> lines;
    // The callback keeps a pointer to this object, so the object must stay alive and in place for
    // as long as the mapper may call it.
    PortMapper::Log callback() {
        return [this](const std::string& line) { lines.push_back(line); };
    }
};

} // namespace

TEST(PortMapper, UpnpMappingAddedAndRemovedThroughTheGateway) {
    Gateway gateway({"--ppp-first"});
    // With no method forced and no NAT-PMP gateway given, the location override alone leads the
    // mapper to the scripted gateway.
    PortMapper mapper({.location = gateway.location(), .gateway = {}, .only = {}});
    LogLines log;
    auto mapping = mapper.add("192.168.1.20", 50123, log.callback());
    ASSERT_TRUE(mapping);
    EXPECT_EQ(*mapping, (Mapping{"198.51.100.7", 50123, 50123, PortMapper::Method::upnp}));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "UPnP: 127.0.0.1 urn:schemas-upnp-org:service:WANIPConnection:1");
    mapper.remove(*mapping, log.callback());
    const auto requests = gateway.requests();
    // Four requests in order: the description, the address query, the mapping and its removal. The
    // fatal check comes first because the lines below index into the list.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_NE(requests[1].find("GetExternalIPAddress"), std::string::npos);
    // The literals join into one string, so the match needs the arguments in exactly this order
    // with nothing between them. The lease is 3600 seconds, one hour.
    EXPECT_NE(requests[2].find("<NewExternalPort>50123</NewExternalPort><NewProtocol>TCP</NewProtocol>"
                               "<NewInternalPort>50123</NewInternalPort>"
                               "<NewInternalClient>192.168.1.20</NewInternalClient><NewEnabled>1</NewEnabled>"
                               "<NewPortMappingDescription>Qarvo Mac</NewPortMappingDescription>"
                               "<NewLeaseDuration>3600</NewLeaseDuration>"),
              std::string::npos)
        << requests[2];
    // The quotes belong to the search text, so the whole path has to match; "/ctl/other" would
    // not.
    EXPECT_NE(requests[3].find("\"/ctl\""), std::string::npos);
    EXPECT_NE(requests[3].find("DeletePortMapping"), std::string::npos);
    EXPECT_NE(requests[3].find("<NewExternalPort>50123</NewExternalPort>"), std::string::npos);
    EXPECT_EQ(log.lines.size(), 1u); // removal writes nothing
}

TEST(PortMapper, EmptyExternalAddressFallsThroughToNatpmp) {
    Gateway gateway({"--empty-address"});
    NatpmpGateway natpmp;
    // Both gateways are set and no method is forced, so the mapper is free to go on to NAT-PMP
    // once UPnP has failed.
    PortMapper mapper({.location = gateway.location(), .gateway = natpmp.address, .only = {}});
    LogLines log;
    auto mapping = mapper.add("10.0.0.2", 40000, log.callback());
    ASSERT_TRUE(mapping);
    EXPECT_EQ(mapping->method, PortMapper::Method::natpmp);
    // The order of the lines shows that UPnP was tried first and that its failure was logged
    // before NAT-PMP succeeded.
    ASSERT_EQ(log.lines.size(), 3u);
    EXPECT_EQ(log.lines[1], "UPnP: GetExternalIPAddress failed");
    EXPECT_EQ(log.lines[2], "NAT-PMP: 198.51.100.9:40000");
}

// The external address goes into a PORT command: anything but a dotted quad makes no mapping.
TEST(PortMapper, ExternalAddressMustBeADottedQuad) {
    for (const char* external : {"gateway.example", "198.51.100.7,1,2", "0x7f.1", "::1"}) {
        SCOPED_TRACE(external);
        Gateway gateway({"--external", external});
        PortMapper mapper({.location = gateway.location(), .gateway = {}, .only = PortMapper::Method::upnp});
        LogLines log;
        EXPECT_FALSE(mapper.add("10.0.0.2", 40000, log.callback()));
        EXPECT_EQ(log.lines.back(), "UPnP: GetExternalIPAddress failed");
        // The address has to be refused before a port is opened; otherwise the gateway would keep
        // a mapping the caller never heard of.
        for (const auto& request : gateway.requests())
            EXPECT_EQ(request.find("AddPortMapping"), std::string::npos);
    }
}

TEST(PortMapper, AnEndlessDescriptionIsCutOff) {
    Gateway gateway({"--endless"});
    PortMapper mapper({.location = gateway.location(), .gateway = {}, .only = PortMapper::Method::upnp});
    LogLines log;
    // The result is the same whichever limit ends the download, so only the elapsed time tells
    // them apart. A steady clock is not moved by changes to the system time.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(mapper.add("10.0.0.2", 40000, log.callback()));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::cout << "endless UPnP description given up after " << seconds << " s\n";
    EXPECT_LT(seconds, 3.5) << "cut at its size, not at the request's time limit";
}

TEST(PortMapper, ControlUrlOnAnotherHostIsNotBelieved) {
    Gateway gateway({"--control", "http://127.0.0.2:9/ctl"});
    PortMapper mapper({.location = gateway.location(), .gateway = {}, .only = PortMapper::Method::upnp});
    LogLines log;
    EXPECT_FALSE(mapper.add("10.0.0.2", 40000, log.callback()));
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(gateway.requests().size(), 1u); // the description only; no action sent elsewhere
}

TEST(PortMapper, NatpmpRetriesAndReportsTheMappedPort) {
    // The granted port differs from the requested 40000, so the checks can tell which of the two
    // the mapper reports.
    NatpmpGateway natpmp({"--answer-from-request", "3", "--mapped-port", "61000"});
    PortMapper mapper({.location = {}, .gateway = natpmp.address, .only = PortMapper::Method::natpmp});
    LogLines log;
    auto mapping = mapper.add("10.0.0.2", 40000, log.callback());
    ASSERT_TRUE(mapping);
    // The external port is the one the gateway granted, 61000; the internal port stays the 40000
    // that was asked for.
    EXPECT_EQ(*mapping, (Mapping{"198.51.100.9", 61000, 40000, PortMapper::Method::natpmp}));
    mapper.remove(*mapping, log.callback());
    const auto requests = natpmp.requests();
    ASSERT_EQ(requests.size(), 5u); // two ignored, address, mapping, removal
    // Twelve bytes in hex: version 0, operation 2 for TCP, two reserved bytes, internal port 9c40
    // (40000), the same port suggested outside, and a lifetime of 0e10 (3600 seconds).
    EXPECT_EQ(requests[3], "00020000"
                           "9c40"
                           "9c40"
                           "00000e10");
    // Removal is the same request with lifetime 0. It carries the granted port, ee48 (61000), so
    // remove must be given the mapping that add returned.
    EXPECT_EQ(requests[4], "00020000"
                           "9c40"
                           "ee48"
                           "00000000");
}

TEST(PortMapper, NatpmpRefusalIsLoggedAndGivesNoMapping) {
    NatpmpGateway natpmp({"--map-result", "2"});
    PortMapper mapper({.location = {}, .gateway = natpmp.address, .only = PortMapper::Method::natpmp});
    LogLines log;
    EXPECT_FALSE(mapper.add("10.0.0.2", 40000, log.callback()));
    // Comparing the whole list also proves that nothing else was logged.
    EXPECT_EQ(log.lines, std::vector<std::string>{"NAT-PMP: mapping failed"});
}

TEST(PortMapper, ProtocolPieces) {
    // The header name matches in any case, and the blanks around the value are dropped.
    EXPECT_EQ(PortMapper::headerValue("HTTP/1.1 200 OK\r\nlocation:  http://x/d.xml \r\n\r\n", "LOCATION"),
              "http://x/d.xml");
    EXPECT_FALSE(PortMapper::headerValue("HTTP/1.1 200 OK\r\n\r\n", "LOCATION"));

    const std::string relative =
        "<root><service><serviceType>urn:schemas-upnp-org:service:WANIPConnection:2</serviceType>"
        "<controlURL>ctl/ip</controlURL></service></root>";
    // A relative control URL replaces the last path segment of the description's URL:
    // /dev/desc.xml with ctl/ip becomes /dev/ctl/ip. Version 2 of the service is accepted like
    // version 1 above.
    auto igd = PortMapper::parseDeviceDescription(relative, "http://127.0.0.1:5000/dev/desc.xml");
    ASSERT_TRUE(igd);
    EXPECT_EQ(igd->controlURL, "http://127.0.0.1:5000/dev/ctl/ip");
    EXPECT_FALSE(PortMapper::parseDeviceDescription("<root/>", "http://127.0.0.1/"));

    // Argument values are escaped, so a description containing & or < cannot break the XML.
    const auto envelope = PortMapper::soapEnvelope("A", "urn:t", {{"N", "a&b<c>"}});
    EXPECT_NE(envelope.find("<u:A xmlns:u=\"urn:t\"><N>a&amp;b&lt;c&gt;</N></u:A>"), std::string::npos);
    // An empty element gives an empty string while a missing one gives no value, so callers can
    // tell them apart. Blanks inside an element are kept, unlike those around a header value.
    EXPECT_EQ(PortMapper::soapValue("<r><V/></r>", "V"), "");
    EXPECT_EQ(PortMapper::soapValue("<r><V> 1.2.3.4</V></r>", "V"), " 1.2.3.4");
    EXPECT_FALSE(PortMapper::soapValue("<r/>", "V"));

    // Addresses in this table are hex with the bytes reversed: 0101A8C0 reads backwards as C0 A8
    // 01 01, or 192.168.1.1. The first row has a nonzero destination and must be passed over; the
    // row with destination 0 is the default route.
    const std::string route = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\n"
                              "eth0\t0000A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\n"
                              "eth0\t00000000\t0101A8C0\t0003\t0\t0\t0\t00000000\n";
    EXPECT_EQ(PortMapper::defaultGateway(route), "192.168.1.1");
    EXPECT_FALSE(PortMapper::defaultGateway("Iface\tDestination\n"));
}

// The environment is shared by the whole process, so both variables are unset at the end. The
// checks are non-fatal so that this cleanup runs even when one fails.
TEST(PortMapper, OverridesComeFromTheEnvironment) {
    ::setenv("QARVO_PORTMAP_ONLY", "NATPMP", 1);
    ::setenv("QARVO_UPNP_LOCATION", "not a url", 1);
    // Values that are not understood count as not set: the method name is matched in lower case
    // only, and the location has to be a URL.
    auto o = PortMapper::Overrides::fromEnvironment();
    EXPECT_FALSE(o.only);
    EXPECT_FALSE(o.location);
    ::setenv("QARVO_PORTMAP_ONLY", "upnp", 1);
    EXPECT_EQ(PortMapper::Overrides::fromEnvironment().only, PortMapper::Method::upnp);
    ::unsetenv("QARVO_PORTMAP_ONLY");
    ::unsetenv("QARVO_UPNP_LOCATION");
}
