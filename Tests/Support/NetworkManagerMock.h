#pragma once
// A NetworkManager stand-in for tests: python-dbusmock's NetworkManager template on a private
// bus that DBUS_SYSTEM_BUS_ADDRESS names, never the machine's own, made strict as NetworkManager is
// (Fixtures/Network/strict_networkmanager.py: libnm parses, normalises and verifies every connection
// it is given, and a VPN's keys and values must be ones its plug-in takes). The bus lives as long
// as the test program; each object starts a fresh NetworkManager on it and stops it when it goes.
// Its VPN plug-in descriptions live in a folder of its own (none until a test installs one).
#include "ChildProcess.h"
#include "TempDir.h"

#include <cstdint>
#include <memory>
#include <string>

typedef struct _GVariant GVariant;

namespace qarvo::test {

class NetworkManagerMock {
public:
    NetworkManagerMock();
    ~NetworkManagerMock();
    NetworkManagerMock(const NetworkManagerMock&) = delete;
    NetworkManagerMock& operator=(const NetworkManagerMock&) = delete;

    // False (with a test failure) when the bus or the stand-in could not be started.
    bool running() const { return running_; }
    // Adds a wired or wireless device with that interface name.
    void addEthernet(const std::string& interface);
    void addWiFi(const std::string& interface);
    // A ModemManager modem with NetworkManager's capability bits (2 CDMA, 4 GSM/UMTS, 8 LTE), and a
    // paired Bluetooth device (capability 1 dial-up, 2 network access), as generic Device objects.
    void addModem(const std::string& interface, std::uint32_t capabilities);
    void addBluetooth(const std::string& address, const std::string& name, std::uint32_t capabilities);
    // Describes a VPN plug-in ("l2tp", "vpnc", "strongswan") as its package does.
    void installPlugin(const std::string& name);
    void installStrongSwan();
    // The L2TP, vpnc and strongSwan plug-ins.
    void installPlugins();
    // From now on AddConnection fails as NetworkManager's does when polkit says no.
    void refuseNewConnections();
    // From now on AddConnection (or Delete) stores (deletes) and answers only after that many
    // seconds, as when polkit's question is answered late; the whole stand-in waits meanwhile (so
    // does this call, until a change under way is done).
    void answerNewConnectionsAfter(double seconds);
    void answerDeletesAfter(double seconds);
    // The next AddConnection is never answered, and its connection is stored only when the
    // AddConnection after it comes, just before that one is handled (as when polkit's question is
    // answered between a client's look-up and its next save); the stand-in answers meanwhile.
    void holdNextConnection();
    // From now on GetSecrets fails as NetworkManager's does when polkit or the agent says no (or,
    // with false, answers again).
    void refuseSecrets(bool refused = true);
    // GetPermissions' answer, as GVariant text ("{'org.freedesktop.NetworkManager.settings.modify.own':
    // 'no'}").
    void setPermissions(const std::string& permissions);
    // Stores a connection as another program would (GVariant text of a{sa{sv}}); the path or "error: ...".
    std::string addConnection(const std::string& settings);
    // The same without the plug-in's key check, which NetworkManager leaves to the plug-in's connect.
    std::string addConnectionAsStored(const std::string& settings);
    // A connection's settings or secrets as GVariant text ("{'connection': {'id': <'DSL'>, ...}}").
    std::string settings(const std::string& path);
    std::string secrets(const std::string& path, const std::string& setting);
    // The object paths of the stored connections.
    std::string connections();

    static std::string busAddress();

private:
    std::string call(const std::string& path, const std::string& interface, const std::string& method,
                     const std::vector<std::string>& arguments);
    // The arguments as one GVariant text tuple.
    std::string callText(const std::string& path, const std::string& interface, const std::string& method,
                         const std::string& arguments);
    std::string callWith(const std::string& path, const std::string& interface, const std::string& method,
                         GVariant* arguments);
    void addDevice(const std::string& name, const std::string& interface, std::uint32_t type,
                   const std::string& kindInterface, const std::string& kindProperties);
    std::unique_ptr<ChildProcess> mock_;
    bool running_ = false;
    TempDir plugins_{"qarvo-nm-vpn"};
};

} // namespace qarvo::test
