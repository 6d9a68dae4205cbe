#pragma once
// Network preferences backed by NetworkManager on the system bus: PPPoE, L2TP, Cisco IPSec (vpnc),
// PPTP and mobile connections appear as services with the interface stacks the editor expects, and
// new IKEv2 services become VPN connections of the strongSwan plug-in when it is installed.
// A commit sends each change as one settings dictionary (AddConnection, Update, Delete), secrets
// inside it, so NetworkManager stores a change and its secrets together or not at all; keys this
// program does not know are kept as NetworkManager had them. Connections made here belong to the
// user who made them (connection.permissions), so no other account of the machine can bring them up
// with this user's secrets. NetworkManager asks polkit for rights.
#include "Network/NetworkPreferences.h"

#include <map>
#include <memory>

typedef struct _GVariant GVariant;

namespace qarvo {

class NMNetworkPreferences final : public NetworkPreferences {
public:
    // None when NetworkManager is not on the system bus.
    static std::unique_ptr<NMNetworkPreferences> open();
    // False only when NetworkManager says this user may not change connections of their own at all
    // (the right that the connections made here, being the user's, need).
    static bool mayModify();

    ~NMNetworkPreferences() override;

    std::vector<Interface> interfaces() override;
    // NetworkManager knows a VPN plug-in by its ".name" file; without the strongSwan one it would
    // store an IKEv2 connection that can never connect.
    bool keepsIKEv2() const override;
    // Whether NetworkManager has the VPN plug-in of that name ("l2tp", "vpnc", "strongswan").
    static bool hasPlugin(const std::string& name);
    // NetworkManager serialises changes itself; there is no lock to take.
    bool lock() override { return true; }
    void unlock() override {}
    bool commit() override;
    void synchronize() override;

    class Bus;

    // NetworkManager stores UUIDs lower-cased: one made here is, so that it finds the connection again.
    std::string newServiceID() const override;

private:
    // What a new mobile connection needs of its device: the setting it speaks ("gsm" or "cdma")
    // and, for a phone over Bluetooth, its address.
    struct MobileDevice {
        std::string setting{};
        std::string bluetoothAddress{};
    };
    using Settings = std::map<std::string, std::map<std::string, std::shared_ptr<GVariant>>>;

    explicit NMNetworkPreferences(std::unique_ptr<Bus> bus);
    std::optional<Interface> interfaceOf(const std::string& devicePath);
    const MobileDevice* mobileDevice(const std::string& name);
    bool startMobile(Settings& settings, const std::string& name, const MobileDevice& device);
    bool commitService(const Service& service);

    std::unique_ptr<Bus> bus_;
    // Connection object paths and the services as read, by identifier (the connection's UUID).
    std::map<std::string, std::string> paths_;
    std::map<std::string, std::string> readAs_;
    // The mobile devices interfaces() found, by interface name.
    std::map<std::string, MobileDevice> mobileDevices_;
};

} // namespace qarvo
