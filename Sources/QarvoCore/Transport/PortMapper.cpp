/*
 * Asks the gateway to forward a TCP port to this machine. add tries UPnP first: an SSDP search
 * finds device descriptions, a description yields a control URL, and SOAP calls through libcurl
 * read the external address and create the mapping. If that gives nothing, NAT-PMP asks the
 * default gateway over UDP. The UPnP service found, and the fact that a search was made, are kept
 * for later calls. remove needs the Mapping that add returned, because its method picks the
 * protocol.
 */
#include "Transport/PortMapper.h"

#include "Platform/StringHelpers.h"
#include "Platform/UniqueFd.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <curl/curl.h>
#include <fstream>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace qarvo {
namespace {

// Asked for in both protocols, so that a mapping left behind, say after a crash, can run out by
// itself after an hour.
constexpr int kLeaseSeconds = 3600;
constexpr std::uint16_t kNatpmpPort = 5351;
const char* kSoapEnvelopeNamespace = "http://schemas.xmlsoap.org/soap/envelope/";
const char* kSoapEncodingNamespace = "http://schemas.xmlsoap.org/soap/encoding/";

class UdpSocket {
public:
    UdpSocket() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
    int fd() const { return fd_.get(); }
    bool valid() const { return fd_.valid(); }
    bool waitReadable(int milliseconds) const {
        pollfd p{fd(), POLLIN, 0};
        // poll takes a negative time as no limit and 0 as no wait, so the time is raised to at
        // least 1 ms. An error event alone does not count as readable.
        return ::poll(&p, 1, std::max(milliseconds, 1)) > 0 && (p.revents & POLLIN);
    }

private:
    UniqueFd fd_;
};

struct URLParts {
    std::string url, host;
    int port = 0;
};

struct CurlURL {
    CURLU* handle = curl_url();
    ~CurlURL() { curl_url_cleanup(handle); }
    std::string get(CURLUPart part, unsigned flags = 0) const {
        char* text = nullptr;
        if (curl_url_get(handle, part, &text, flags) != CURLUE_OK || !text) return {};
        std::string out = text;
        // libcurl allocated the text, so it goes back through curl_free once it is copied.
        curl_free(text);
        return out;
    }
};

// Parses an absolute http(s) URL, or resolves a reference against a base.
std::optional<URLParts> parseURL(const std::string& text, const std::string& base = {}) {
    CurlURL u;
    // With a base set first, the second set resolves the text against it: a base on port 5000
    // ending in /desc.xml and the text /ctl give /ctl on the same host and port. A full URL in the
    // text replaces the base.
    if (!base.empty() && curl_url_set(u.handle, CURLUPART_URL, base.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    if (curl_url_set(u.handle, CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return std::nullopt;
    const std::string scheme = u.get(CURLUPART_SCHEME);
    if (scheme != "http" && scheme != "https") return std::nullopt;
    URLParts parts{u.get(CURLUPART_URL), u.get(CURLUPART_HOST), 0};
    // The default port is filled in, so an http URL without a port compares equal to one that
    // names port 80.
    const std::string port = u.get(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    parts.port = port.empty() ? 0 : std::atoi(port.c_str());
    // libcurl returns an IPv6 host in brackets; they are cut so that the host is plain address
    // text.
    if (parts.host.size() > 2 && parts.host.front() == '[')
        parts.host = parts.host.substr(1, parts.host.size() - 2);
    return parts;
}

// A gateway's answers are a few kilobytes; one that never ends its body fails the request.
constexpr size_t bodyLimit = 256 * 1024;

// Taking fewer bytes than were passed makes libcurl abort the transfer, so a body over bodyLimit
// ends in a failed request and not in a cut text.
size_t appendBody(char* data, size_t size, size_t count, void* out) {
    auto& body = *static_cast<std::string*>(out);
    if (body.size() + size * count > bodyLimit) return 0;
    body.append(data, size * count);
    return size * count;
}

// The address goes into a PORT command: only a plain dotted-quad IPv4 address is believed.
bool isDottedQuad(const std::string& text) {
    in_addr parsed{};
    return ::inet_pton(AF_INET, text.c_str(), &parsed) == 1;
}

struct HttpResult {
    long status = 0;
    std::string body;
};

// One request through libcurl: 4 seconds in all, no redirects, http and https only.
std::optional<HttpResult> httpRequest(const std::string& method, const std::string& url,
                                      const std::string& body, const std::vector<std::string>& headers) {
    // The global set-up belongs to the whole process, so the first request runs it and requests on
    // other threads wait until it is done.
    static std::once_flag init;
    std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return std::nullopt;
    curl_slist* list = nullptr;
    for (const auto& h : headers)
        list = curl_slist_append(list, h.c_str());
    // libcurl does not copy the list, so it must live until curl_easy_perform has returned.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(list, curl_slist_free_all);
    HttpResult result;
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // Timeouts must not rely on signals, which would disturb a program with several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 4000L);
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (method == "POST") {
        // libcurl keeps only this pointer, so body must stay alive and unchanged through the
        // transfer.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    }
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &result.body);
    // Only a failed transfer gives nothing. An HTTP error status is still a result, which is why
    // soapCall checks for 200 itself.
    if (curl_easy_perform(c) != CURLE_OK) return std::nullopt;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.status);
    return result;
}

// The text between <name> and the next </name>; the opening tag must have no attributes.
std::optional<std::string> elementText(const std::string& text, const std::string& name, size_t from = 0) {
    const std::string open = "<" + name + ">", close = "</" + name + ">";
    const size_t start = text.find(open, from);
    if (start == std::string::npos) return std::nullopt;
    const size_t end = text.find(close, start + open.size());
    if (end == std::string::npos) return std::nullopt;
    return text.substr(start + open.size(), end - start - open.size());
}

std::string xmlEscaped(std::string value) {
    auto replaceAll = [&](const std::string& from, const std::string& to) {
        for (size_t at = value.find(from); at != std::string::npos; at = value.find(from, at + to.size()))
            value.replace(at, from.size(), to);
    };
    // The ampersand goes first, otherwise those brought in by the other two replacements would be
    // escaped again. replaceAll goes on behind each inserted text, so it does not meet its own
    // ampersand.
    replaceAll("&", "&amp;");
    replaceAll("<", "&lt;");
    replaceAll(">", "&gt;");
    return value;
}

// The same service type and action go into the envelope and the SOAPAction header; a device
// expects the two to agree.
std::optional<std::string> soapCall(const PortMapper::IGD& igd, const std::string& action,
                                    const std::vector<std::pair<std::string, std::string>>& arguments) {
    auto result =
        httpRequest("POST", igd.controlURL, PortMapper::soapEnvelope(action, igd.serviceType, arguments),
                    {"Content-Type: text/xml; charset=\"utf-8\"",
                     "SOAPAction: \"" + igd.serviceType + "#" + action + "\""});
    // A UPnP device reports a refused action with status 500, so its fault text is dropped here
    // and the caller just sees a failure.
    if (!result || result->status != 200) return std::nullopt;
    return result->body;
}

// Sends the searches from one socket, then gathers the answers that come back to it. The list is
// empty when there is no socket or no usable answer.
std::vector<std::string> ssdpSearch() {
    std::vector<std::string> locations;
    UdpSocket s;
    if (!s.valid()) return locations;
    // A TTL of 2 lets the search pass one router at most.
    unsigned char ttl = 2;
    ::setsockopt(s.fd(), IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
    sockaddr_in group{};
    group.sin_family = AF_INET;
    group.sin_port = htons(1900);
    ::inet_pton(AF_INET, "239.255.255.250", &group.sin_addr);
    for (const char* target : {"urn:schemas-upnp-org:device:InternetGatewayDevice:1",
                               "urn:schemas-upnp-org:device:InternetGatewayDevice:2",
                               "urn:schemas-upnp-org:service:WANIPConnection:1",
                               "urn:schemas-upnp-org:service:WANPPPConnection:1"}) {
        // MX: 1 asks devices to delay their answers by no more than a second, which the two-second
        // deadline below outlasts.
        const std::string request = std::string("M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\n"
                                                "MAN: \"ssdp:discover\"\r\nMX: 1\r\nST: ") +
                                    target + "\r\n\r\n";
        ::sendto(s.fd(), request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&group),
                 sizeof group);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    char buffer[2048];
    for (;;) {
        // The time left is worked out anew for each datagram, so a stream of answers cannot
        // prolong the search.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !s.waitReadable(static_cast<int>(left.count()))) break;
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        ssize_t n =
            ::recvfrom(s.fd(), buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n <= 0) break;
        char source[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &from.sin_addr, source, sizeof source);
        auto location = PortMapper::headerValue(std::string(buffer, static_cast<size_t>(n)), "LOCATION");
        auto parts = location ? parseURL(*location) : std::nullopt;
        // Only the device that answered may describe itself: a LOCATION elsewhere would let any host
        // on the network steer our requests.
        if (!parts || parts->host != source) continue;
        // A gateway that matches several targets answers several times, but its description needs
        // fetching only once.
        if (std::find(locations.begin(), locations.end(), parts->url) == locations.end())
            locations.push_back(parts->url);
    }
    return locations;
}

// Builds the NAT-PMP request for a TCP mapping: version 0, opcode 2, two reserved bytes, both
// ports and the lifetime, high byte first. Port 50000 (0xC350) becomes 195, 80 and a lifetime of
// 3600 (0x0E10) ends in 14, 16. A lifetime of 0 asks for the mapping to be deleted.
std::vector<std::uint8_t> mappingRequest(int internalPort, int externalPort, std::uint32_t lifetime) {
    return {0,
            2,
            0,
            0,
            std::uint8_t(internalPort >> 8),
            std::uint8_t(internalPort),
            std::uint8_t(externalPort >> 8),
            std::uint8_t(externalPort),
            std::uint8_t(lifetime >> 24),
            std::uint8_t(lifetime >> 16),
            std::uint8_t(lifetime >> 8),
            std::uint8_t(lifetime)};
}

// Does not check the size: the caller makes sure that b holds at least at + 2 bytes.
unsigned be16(const std::vector<std::uint8_t>& b, size_t at) {
    return unsigned(b[at]) << 8 | b[at + 1];
}

// Compares exactly, so an absent or misspelt value gives nothing and leaves both methods open.
std::optional<PortMapper::Method> methodFrom(const char* text) {
    if (!text) return std::nullopt;
    if (std::strcmp(text, "upnp") == 0) return PortMapper::Method::upnp;
    if (std::strcmp(text, "natpmp") == 0) return PortMapper::Method::natpmp;
    return std::nullopt;
}

} // namespace

PortMapper::Overrides PortMapper::Overrides::fromEnvironment() {
    Overrides o;
    // A location that does not parse as an http(s) URL is ignored as if it were not set, and
    // discovery searches the network as usual.
    if (const char* location = std::getenv("QARVO_UPNP_LOCATION"); location && parseURL(location))
        o.location = location;
    if (const char* gateway = std::getenv("QARVO_NATPMP_GATEWAY"); gateway && *gateway) o.gateway = gateway;
    o.only = methodFrom(std::getenv("QARVO_PORTMAP_ONLY"));
    return o;
}

PortMapper& PortMapper::shared() {
    // The environment is read once, on the first call; later changes to it have no effect.
    static PortMapper instance(Overrides::fromEnvironment());
    return instance;
}

PortMapper::PortMapper(Overrides overrides) : overrides_(std::move(overrides)) {}

std::optional<PortMapper::Mapping> PortMapper::add(const std::string& internalAddress, int port,
                                                   const Log& log) {
    // Held during the network waits too, because discoverIGD changes igd_ and searched_. A second
    // add or remove blocks until the first is done.
    std::lock_guard guard(lock_);
    // Without an override, only is empty and differs from both methods, so both are tried. With
    // natpmp set the UPnP part is skipped; with upnp set a failure there is final.
    if (overrides_.only != Method::natpmp) {
        if (auto igd = discoverIGD(log))
            if (auto mapping = upnpAddMapping(*igd, internalAddress, port, log)) return mapping;
    }
    if (overrides_.only != Method::upnp) return natpmpAddMapping(port, log);
    return std::nullopt;
}

void PortMapper::remove(const Mapping& mapping, const Log&) {
    std::lock_guard guard(lock_);
    if (mapping.method == Method::natpmp) {
        // Deleting uses the mapping opcode with lifetime 0, hence the same reply opcode 130. The
        // outcome is not reported.
        natpmpExchange(mappingRequest(mapping.internalPort, mapping.externalPort, 0), 130);
    } else if (igd_) {
        // The device finds the entry by remote host, external port and protocol, so these must
        // match what upnpAddMapping sent.
        soapCall(*igd_, "DeletePortMapping",
                 {{"NewRemoteHost", ""},
                  {"NewExternalPort", std::to_string(mapping.externalPort)},
                  {"NewProtocol", "TCP"}});
    }
}

std::optional<PortMapper::IGD> PortMapper::discoverIGD(const Log& log) {
    if (igd_) return igd_;
    // A search that found nothing is not repeated, so later calls do not pay for its waiting time
    // again. A location from the environment needs no search and is asked again after a failure.
    if (searched_ && !overrides_.location) return std::nullopt;
    searched_ = true;
    const std::vector<std::string> locations =
        overrides_.location ? std::vector<std::string>{*overrides_.location} : ssdpSearch();
    for (const auto& location : locations) {
        auto response = httpRequest("GET", location, {}, {});
        // A device that does not answer only moves the loop on to the next location.
        if (!response || response->body.empty()) continue;
        if (auto igd = parseDeviceDescription(response->body, location)) {
            const auto parts = parseURL(location);
            log("UPnP: " + (parts ? parts->host : std::string()) + " " + igd->serviceType);
            igd_ = igd;
            return igd_;
        }
    }
    return std::nullopt;
}

std::optional<PortMapper::Mapping>
PortMapper::upnpAddMapping(const IGD& igd, const std::string& internalAddress, int port, const Log& log) {
    // The address is asked for first: without a usable one the mapping could not be announced, and
    // this way none is left behind on the device.
    auto response = soapCall(igd, "GetExternalIPAddress", {});
    auto address = response ? soapValue(*response, "NewExternalIPAddress") : std::nullopt;
    if (!address || !isDottedQuad(*address)) {
        log("UPnP: GetExternalIPAddress failed");
        return std::nullopt;
    }
    // The same number is asked for outside and inside. If the device refuses it, no other port is
    // tried here.
    const std::string portText = std::to_string(port);
    if (!soapCall(igd, "AddPortMapping",
                  {{"NewRemoteHost", ""},
                   {"NewExternalPort", portText},
                   {"NewProtocol", "TCP"},
                   {"NewInternalPort", portText},
                   {"NewInternalClient", internalAddress},
                   {"NewEnabled", "1"},
                   {"NewPortMappingDescription", "Qarvo Mac"},
                   {"NewLeaseDuration", std::to_string(kLeaseSeconds)}})) {
        log("UPnP: AddPortMapping failed");
        return std::nullopt;
    }
    return Mapping{*address, port, port, Method::upnp};
}

std::optional<PortMapper::Mapping> PortMapper::natpmpAddMapping(int port, const Log& log) {
    // Version 0 and opcode 0 ask for the external address; a reply carries the opcode plus 128.
    // Bytes 2 and 3 hold the result code, 0 for success, and bytes 8 to 11 the address, hence the
    // minimum of 12.
    auto reply = natpmpExchange({0, 0}, 128);
    if (!reply || reply->size() < 12 || be16(*reply, 2) != 0) return std::nullopt;
    const std::string address = std::to_string((*reply)[8]) + "." + std::to_string((*reply)[9]) + "." +
                                std::to_string((*reply)[10]) + "." + std::to_string((*reply)[11]);
    // The request names no internal address: the gateway forwards to the host that sent it.
    auto mapped = natpmpExchange(mappingRequest(port, port, kLeaseSeconds), 130);
    if (!mapped || mapped->size() < 16 || be16(*mapped, 2) != 0) {
        log("NAT-PMP: mapping failed");
        return std::nullopt;
    }
    // The gateway may grant another external port than the one asked for, so the number in its
    // reply counts.
    const int externalPort = static_cast<int>(be16(*mapped, 10));
    log("NAT-PMP: " + address + ":" + std::to_string(externalPort));
    return Mapping{address, externalPort, port, Method::natpmp};
}

std::optional<std::string> PortMapper::natpmpGateway() const {
    if (overrides_.gateway) return overrides_.gateway;
    // Read anew on each call, so a changed default route is noticed. If the file cannot be opened
    // the table stays empty and no gateway is found.
    std::ifstream in("/proc/net/route");
    std::stringstream table;
    table << in.rdbuf();
    return defaultGateway(table.str());
}

std::optional<std::vector<std::uint8_t>> PortMapper::natpmpExchange(const std::vector<std::uint8_t>& request,
                                                                    std::uint8_t expectedOpcode) {
    const auto gateway = natpmpGateway();
    if (!gateway) return std::nullopt;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kNatpmpPort);
    if (::inet_pton(AF_INET, gateway->c_str(), &to.sin_addr) != 1) return std::nullopt;
    UdpSocket s;
    // A connected socket only receives datagrams from gateway:5351, so no other host can answer.
    if (!s.valid() || ::connect(s.fd(), reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
        return std::nullopt;
    // UDP may lose the request or the answer, so it is sent up to three times, with waits of 250,
    // 500 and 1000 ms, 1.75 s together. A reply that does not fit uses up its try.
    for (int wait : {250, 500, 1000}) {
        if (::send(s.fd(), request.data(), request.size(), 0) < 0 || !s.waitReadable(wait)) continue;
        std::vector<std::uint8_t> reply(64);
        const ssize_t n = ::recv(s.fd(), reply.data(), reply.size(), 0);
        if (n < 0) continue;
        reply.resize(static_cast<size_t>(n));
        // Eight bytes are enough to read the result code, which is left to the caller, as is any
        // greater length it needs.
        if (reply.size() >= 8 && reply[0] == 0 && reply[1] == expectedOpcode) return reply;
    }
    return std::nullopt;
}

// Goes through the lines split at CRLF and takes the first whose name matches in any case. A
// status line without a colon is passed over. Only the first colon splits, so those inside a URL
// stay in the value.
std::optional<std::string> PortMapper::headerValue(const std::string& response, const std::string& name) {
    size_t start = 0;
    while (start <= response.size()) {
        size_t end = response.find("\r\n", start);
        if (end == std::string::npos) end = response.size();
        const std::string line = response.substr(start, end - start);
        if (const size_t colon = line.find(':'); colon != std::string::npos)
            if (equalsIgnoringAsciiCase(trimmed(line.substr(0, colon)), name))
                return trimmed(line.substr(colon + 1));
        // After the last line this lies beyond the end of the text, which stops the loop.
        start = end + 2;
    }
    return std::nullopt;
}

std::optional<PortMapper::IGD> PortMapper::parseDeviceDescription(const std::string& body,
                                                                  const std::string& location) {
    std::string base = location;
    // Relative control URLs are resolved against URLBase when the description has one that parses,
    // otherwise against the location it was fetched from.
    if (auto urlBase = elementText(body, "URLBase"); urlBase && parseURL(trimmed(*urlBase, whiteSpace)))
        base = trimmed(*urlBase, whiteSpace);
    const auto baseParts = parseURL(base);
    if (!baseParts) return std::nullopt;
    std::optional<IGD> ppp;
    for (size_t from = 0;;) {
        const size_t open = body.find("<service>", from);
        if (open == std::string::npos) break;
        const size_t close = body.find("</service>", open);
        if (close == std::string::npos) break;
        // The closing tag is 10 characters long, so the next search starts right behind this
        // block.
        from = close + 10;
        const std::string block = body.substr(open, close - open);
        auto type = elementText(block, "serviceType");
        auto control = elementText(block, "controlURL");
        if (!type || !control) continue;
        auto resolved = parseURL(trimmed(*control, whiteSpace), base);
        // The control point must be on the device that described itself.
        if (!resolved || resolved->host != baseParts->host || resolved->port != baseParts->port) continue;
        IGD igd{resolved->url, trimmed(*type, whiteSpace)};
        // The first WANIPConnection service wins at once, whatever its version. The first
        // WANPPPConnection is only remembered and returned if no WANIPConnection turns up in the
        // rest of the description.
        if (igd.serviceType.starts_with("urn:schemas-upnp-org:service:WANIPConnection:")) return igd;
        if (!ppp && igd.serviceType.starts_with("urn:schemas-upnp-org:service:WANPPPConnection:")) ppp = igd;
    }
    return ppp;
}

std::string PortMapper::soapEnvelope(const std::string& action, const std::string& serviceType,
                                     const std::vector<std::pair<std::string, std::string>>& arguments) {
    std::string args;
    // The arguments keep the order they were given in, as UPnP wants them in the order the action
    // defines.
    for (const auto& [name, value] : arguments)
        args += "<" + name + ">" + xmlEscaped(value) + "</" + name + ">";
    return std::string("<?xml version=\"1.0\"?>\r\n<s:Envelope xmlns:s=\"") + kSoapEnvelopeNamespace +
           "\" s:encodingStyle=\"" + kSoapEncodingNamespace + "\"><s:Body><u:" + action + " xmlns:u=\"" +
           serviceType + "\">" + args + "</u:" + action + "></s:Body></s:Envelope>\r\n";
}

std::optional<std::string> PortMapper::soapValue(const std::string& response, const std::string& name) {
    if (auto text = elementText(response, name)) return text;
    // A self-closing element counts as present but empty, so only a missing one gives nothing.
    if (response.find("<" + name + "/>") != std::string::npos) return std::string();
    return std::nullopt;
}

std::optional<std::string> PortMapper::defaultGateway(const std::string& routeTable) {
    std::istringstream lines(routeTable);
    std::string line;
    std::getline(lines, line); // column titles
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string interface, destination, gateway, flags;
        if (!(fields >> interface >> destination >> gateway >> flags)) continue;
        // The flags are hexadecimal text: 0003 has bit 0x2 set and passes, while 0001, a directly
        // attached network, does not. The first default route that passes is taken.
        const unsigned long flagBits = std::strtoul(flags.c_str(), nullptr, 16);
        if (destination != "00000000" || !(flagBits & 0x2)) continue; // RTF_GATEWAY
        // The kernel writes the address as one hexadecimal word in host (little-endian) order.
        const std::uint32_t raw = static_cast<std::uint32_t>(std::strtoul(gateway.c_str(), nullptr, 16));
        in_addr address{};
        // No byte swap is needed: the text 0101A8C0, stored as a little-endian word, lies in
        // memory as C0 A8 01 01, which is the network order s_addr holds.
        address.s_addr = raw;
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &address, text, sizeof text);
        return std::string(text);
    }
    return std::nullopt;
}

} // namespace qarvo
