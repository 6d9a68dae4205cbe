#pragma once
// Opens a TCP port on the home router for one active-mode transfer, by UPnP gateway control
// (SSDP, device description, SOAP) or else NAT-PMP, and removes it afterwards. One process-wide
// instance; every call blocks and is serialized by the mapper's lock.
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qarvo {

class PortMapper {
public:
    enum class Method { upnp, natpmp };

    struct IGD {
        std::string controlURL;
        std::string serviceType;
        bool operator==(const IGD&) const = default;
    };

    struct Mapping {
        std::string externalAddress;
        int externalPort = 0;
        int internalPort = 0;
        Method method = Method::upnp;
        bool operator==(const Mapping&) const = default;
    };

    // Where the mapper looks; the shared instance takes them from QARVO_UPNP_LOCATION,
    // QARVO_NATPMP_GATEWAY and QARVO_PORTMAP_ONLY once, when it is made.
    struct Overrides {
        std::optional<std::string> location;
        std::optional<std::string> gateway;
        std::optional<Method> only;
        static Overrides fromEnvironment();
    };

    using Log = std::function<void(const std::string&)>;

    static PortMapper& shared();
    explicit PortMapper(Overrides overrides);

    std::optional<Mapping> add(const std::string& internalAddress, int port, const Log& log);
    void remove(const Mapping& mapping, const Log& log);

    // The pieces of the protocols, public so tests can check them on their own.
    static std::optional<std::string> headerValue(const std::string& response, const std::string& name);
    static std::optional<IGD> parseDeviceDescription(const std::string& body, const std::string& location);
    static std::string soapEnvelope(const std::string& action, const std::string& serviceType,
                                    const std::vector<std::pair<std::string, std::string>>& arguments);
    static std::optional<std::string> soapValue(const std::string& response, const std::string& name);
    // The IPv4 default gateway from the kernel's routing table (/proc/net/route).
    static std::optional<std::string> defaultGateway(const std::string& routeTable);

private:
    std::optional<IGD> discoverIGD(const Log& log);
    std::optional<Mapping> upnpAddMapping(const IGD& igd, const std::string& internalAddress, int port,
                                          const Log& log);
    std::optional<Mapping> natpmpAddMapping(int port, const Log& log);
    std::optional<std::vector<std::uint8_t>> natpmpExchange(const std::vector<std::uint8_t>& request,
                                                            std::uint8_t expectedOpcode);
    std::optional<std::string> natpmpGateway() const;

    std::optional<IGD> igd_;
    bool searched_ = false;
    std::mutex lock_;
    Overrides overrides_;
};

} // namespace qarvo
