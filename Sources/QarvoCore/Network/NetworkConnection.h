#pragma once
// The system's dial-up and VPN services: listed with their state through the network-service tool
// (`--nc list`, `start`, `stop`), started and stopped by identifier, waited for, and brought up for a
// host. No state of its own: every call asks the tool afresh and blocks its caller while it waits.
#include "Platform/WaitClock.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qarvo {

class NetworkConnection {
public:
    enum class Category { dialup, vpn };
    enum class Event { connecting, disconnecting };

    struct Service {
        std::string id{};
        std::string name{};
        std::string status{};
        bool enabled = false;
        std::string kind{};

        // `vpn` when the kind names a VPN protocol, else `dialup`.
        Category category() const;
        bool isConnected() const { return status == "Connected"; }
        bool isActive() const { return status == "Connected" || status == "Connecting"; }
        bool operator==(const Service&) const = default;
    };

    // The service name that was asked for; the callers word the message.
    struct Failure {
        enum class Kind { notFound, failed };
        Kind kind;
        std::string name{};
        bool operator==(const Failure&) const = default;
    };

    using Notice = std::function<void(Event)>;
    using AskReconnect = std::function<bool()>;

    static std::vector<Service> services(std::optional<Category> category = std::nullopt);
    static std::vector<Service> connections(std::optional<Category> category = std::nullopt);
    // Ask the system to connect or disconnect the service; neither waits.
    static void start(const std::string& id);
    static void stop(const std::string& id);
    // Stops every given service, then waits up to 15 s for each to be down.
    static void disconnectAll(const std::vector<Service>& services, const Notice& notice,
                              WaitClock& clock = WaitClock::system());
    // Brings the named service up for a host: true when this call started it and saw it connected,
    // false when it decided to leave things as they are. Throws Failure.
    static bool connect(const std::string& name, Category category, bool explicitly, bool confirm,
                        double timeout, const AskReconnect& askReconnect, const Notice& notice,
                        WaitClock& clock = WaitClock::system());

    // The tool's listing as services, in the order of its lines; lines that are not services are skipped.
    static std::vector<Service> parseServiceList(const std::string& text);
    // The program that answers `--nc`: our NetworkManager helper beside the executable, or the
    // stand-in that QARVO_SCUTIL names in test builds.
    static std::string toolPath();

    static constexpr double pollInterval = 0.3;
    static constexpr double stopWait = 15.0;

private:
    static std::string runTool(const std::vector<std::string>& arguments);
    static std::vector<Service> listAll();
    static std::optional<Service>
    waitForService(const std::string& id, const std::function<bool(const std::optional<Service>&)>& done,
                   double timeout, WaitClock& clock);
};

} // namespace qarvo
