#include "NetworkManagerMock.h"

#include "TempDir.h"

#include <cctype>
#include <cstdlib>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace qarvo::test {
namespace {

// Members are destroyed in reverse order, so the daemon object goes before the folder that holds
// its socket and log.
struct PrivateBus {
    TempDir dir{"qarvo-system-bus"};
    std::unique_ptr<ChildProcess> daemon;
    std::string address;
};

PrivateBus& bus() {
    static PrivateBus b;
    static std::once_flag once;
    std::call_once(once, [] {
        b.address = "unix:path=" + (b.dir / "bus").string();
        // The session configuration lets an ordinary process own names such as NetworkManager's,
        // which the system bus policy would refuse. With --nofork the daemon stays the direct
        // child that ChildProcess holds.
        b.daemon =
            std::make_unique<ChildProcess>(std::vector<std::string>{"dbus-daemon", "--session", "--nofork",
                                                                    "--nopidfile", "--address=" + b.address},
                                           ChildProcess::Options{.logFile = b.dir / "bus.log"});
        // The socket file appears once the daemon listens. The sleeps add up to at most 250 × 20
        // ms = 5 s; after that the code goes on, and a missing daemon shows as a null from
        // connect().
        for (int i = 0; i < 250 && !std::filesystem::exists(b.dir / "bus"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", b.address.c_str(), 1);
    });
    return b;
}

// Opens a new connection that the caller must unref, or returns null on failure. The message bus
// flag makes GDBus send the initial Hello, without which the daemon would not route calls.
GDBusConnection* connect() {
    return g_dbus_connection_new_for_address_sync(
        bus().address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
}

// Asks the bus daemon itself, so there is an answer even while nobody owns the name. A failed
// connection, or a call that runs past its 2 s limit, counts as not owned.
bool nameOwned() {
    GDBusConnection* connection = connect();
    if (!connection) return false;
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", "org.freedesktop.NetworkManager"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
        2000, nullptr, nullptr);
    gboolean owned = FALSE;
    if (reply) {
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
    }
    g_object_unref(connection);
    return owned;
}

} // namespace

std::string NetworkManagerMock::busAddress() {
    return bus().address;
}

// Returns once the child has taken NetworkManager's name, so a test can call it at once. The 500
// sleeps of 20 ms allow about 10 s; after that the test gets a failure with the child's log and
// running() stays false, but nothing is thrown.
NetworkManagerMock::NetworkManagerMock() {
    ::setenv("QARVO_NM_VPN_PLUGINS", plugins_.path().c_str(), 1);
    mock_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{python3, "-m", "dbusmock", "--system", "--template",
                                 QARVO_TEST_FIXTURES "/Network/strict_networkmanager.py"},
        ChildProcess::Options{.environment = {{"DBUS_SYSTEM_BUS_ADDRESS", busAddress()}},
                              .logFile = bus().dir / "mock.log"});
    for (int i = 0; i < 500 && !running_; ++i) {
        running_ = nameOwned();
        if (!running_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!running_)
        ADD_FAILURE() << "cannot start python-dbusmock's NetworkManager:\n"
                      << readFile(bus().dir / "mock.log");
}

NetworkManagerMock::~NetworkManagerMock() {
    ::unsetenv("QARVO_NM_VPN_PLUGINS");
    // Reset here, not left to the member's own destruction, so that the child is gone before the
    // wait below. That wait, about 5 s at most, keeps the next object's constructor from taking
    // the old owner of the name for its own child.
    mock_.reset();
    for (int i = 0; i < 250 && nameOwned(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// Sends each argument as a string unless it starts with "#": "#100" becomes the int32 100, and
// std::stoi throws if no number follows. An empty list gives the empty tuple.
std::string NetworkManagerMock::call(const std::string& path, const std::string& interface,
                                     const std::string& method, const std::vector<std::string>& arguments) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_TUPLE);
    for (const auto& argument : arguments)
        g_variant_builder_add_value(&builder, argument.starts_with("#")
                                                  ? g_variant_new_int32(std::stoi(argument.substr(1)))
                                                  : g_variant_new_string(argument.c_str()));
    return callWith(path, interface, method, g_variant_builder_end(&builder));
}

// Text that does not parse fails the test and returns an empty string without sending anything. No
// expected type is passed, so types come from the text alone: an empty array must spell its type,
// as in "@ao []", and a tuple of one needs its trailing comma.
std::string NetworkManagerMock::callText(const std::string& path, const std::string& interface,
                                         const std::string& method, const std::string& arguments) {
    GError* error = nullptr;
    GVariant* parsed = g_variant_parse(nullptr, arguments.c_str(), nullptr, nullptr, &error);
    if (!parsed) {
        ADD_FAILURE() << arguments << ": " << error->message;
        g_error_free(error);
        return {};
    }
    return callWith(path, interface, method, parsed);
}

// A D-Bus error, including a reply that takes over 5 s, comes back as text after "error: " and
// does not fail the test by itself. An empty string means there was no connection.
std::string NetworkManagerMock::callWith(const std::string& path, const std::string& interface,
                                         const std::string& method, GVariant* arguments) {
    GDBusConnection* connection = connect();
    if (!connection) return {};
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.NetworkManager", path.c_str(),
                                                  interface.c_str(), method.c_str(), arguments, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    std::string text;
    if (reply) {
        // FALSE leaves out type annotations, but the reply's outer tuple stays: a single object
        // path prints as ('/a/b',), so the path must be cut out before it is passed on.
        gchar* printed = g_variant_print(reply, FALSE);
        text = printed;
        g_free(printed);
        g_variant_unref(reply);
    } else {
        text = std::string("error: ") + error->message;
        g_error_free(error);
    }
    g_object_unref(connection);
    return text;
}

void NetworkManagerMock::addEthernet(const std::string& interface) {
    call("/org/freedesktop/NetworkManager", "org.freedesktop.DBus.Mock", "AddEthernetDevice",
         {interface, interface, "#100"});
}

void NetworkManagerMock::addWiFi(const std::string& interface) {
    call("/org/freedesktop/NetworkManager", "org.freedesktop.DBus.Mock", "AddWiFiDevice",
         {interface, interface, "#100"});
}

// The same bits serve as both possible and current capabilities: 12 (GSM/UMTS and LTE) gives
// "uint32 12" twice. Device type 8 is NetworkManager's number for a modem.
void NetworkManagerMock::addModem(const std::string& interface, std::uint32_t capabilities) {
    const std::string bits = std::to_string(capabilities);
    addDevice(interface, interface, 8, "org.freedesktop.NetworkManager.Device.Modem",
              "{'ModemCapabilities': <uint32 " + bits + ">, 'CurrentCapabilities': <uint32 " + bits + ">}");
}

// The name and address go into single-quoted GVariant text as they stand, so they must hold no
// quote or backslash. Device type 5 is Bluetooth.
void NetworkManagerMock::addBluetooth(const std::string& address, const std::string& name,
                                      std::uint32_t capabilities) {
    addDevice("bt" + address, address, 5, "org.freedesktop.NetworkManager.Device.Bluetooth",
              "{'BtCapabilities': <uint32 " + std::to_string(capabilities) + ">, 'Name': <'" + name +
                  "'>, 'HwAddress': <'" + address + "'>}");
}

// A device object as NetworkManager shows one: its kind's interface and the common Device one.
// The stand-in lists every object below Devices.
void NetworkManagerMock::addDevice(const std::string& name, const std::string& interface, std::uint32_t type,
                                   const std::string& kindInterface, const std::string& kindProperties) {
    std::string path = "/org/freedesktop/NetworkManager/Devices/";
    // The name "bt00:1A" ends as "bt00_1A". Names that differ only in replaced characters would
    // get the same path.
    for (const char c : name) // an object path takes letters, digits and "_" only
        path += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    // The object has to exist first, because the AddProperties call below is addressed to its new
    // path.
    callText("/org/freedesktop/NetworkManager", "org.freedesktop.DBus.Mock", "AddObject",
             "('" + path + "', '" + kindInterface + "', " + kindProperties + ", @a(ssss) [])");
    callText(path, "org.freedesktop.DBus.Mock", "AddProperties",
             "('org.freedesktop.NetworkManager.Device', {'DeviceType': <uint32 " + std::to_string(type) +
                 ">, 'Interface': <'" + interface +
                 "'>, 'State': <uint32 30>, 'Managed': <true>, 'ActiveConnection': <objectpath '/'>, "
                 "'AvailableConnections': <@ao []>})");
}

// For "l2tp" this writes nm-l2tp-service.name, naming the service
// org.freedesktop.NetworkManager.l2tp.
void NetworkManagerMock::installPlugin(const std::string& name) {
    writeFile(plugins_ / ("nm-" + name + "-service.name"),
              "[VPN Connection]\nname=" + name + "\nservice=org.freedesktop.NetworkManager." + name + "\n");
}

void NetworkManagerMock::installStrongSwan() {
    installPlugin("strongswan");
}

void NetworkManagerMock::installPlugins() {
    for (const char* name : {"l2tp", "vpnc", "strongswan"})
        installPlugin(name);
}

void NetworkManagerMock::refuseSecrets(bool refused) {
    callText("/org/freedesktop/NetworkManager", "org.freedesktop.DBus.Mock", "SetSecretsReadable",
             refused ? "(false,)" : "(true,)");
}

void NetworkManagerMock::setPermissions(const std::string& permissions) {
    callText("/org/freedesktop/NetworkManager", "org.freedesktop.DBus.Mock", "SetPermissions",
             "(" + permissions + ",)");
}

std::string NetworkManagerMock::addConnection(const std::string& settings) {
    return callText("/org/freedesktop/NetworkManager/Settings", "org.freedesktop.NetworkManager.Settings",
                    "AddConnection", "(" + settings + ",)");
}

// Puts a method whose Python body only raises in place of AddConnection. The body is double-quoted
// so that its own single quotes survive GVariant parsing. Nothing here undoes it, so it holds
// until the object goes.
void NetworkManagerMock::refuseNewConnections() {
    callText("/org/freedesktop/NetworkManager/Settings", "org.freedesktop.DBus.Mock", "AddMethod",
             "('org.freedesktop.NetworkManager.Settings', 'AddConnection', 'a{sa{sv}}', 'o', "
             "\"raise dbus.exceptions.DBusException('Insufficient privileges.', "
             "name='org.freedesktop.NetworkManager.Settings.PermissionDenied')\")");
}

// std::to_string writes 2 as "2.000000", and the decimal point makes the parser infer a double,
// not an int32. With more than 5 s, addConnection() itself returns a timeout error.
void NetworkManagerMock::answerNewConnectionsAfter(double seconds) {
    callText("/org/freedesktop/NetworkManager", "org.freedesktop.DBus.Mock", "SetAnswerDelay",
             "('AddConnection', " + std::to_string(seconds) + ")");
}

void NetworkManagerMock::answerDeletesAfter(double seconds) {
    callText("/org/freedesktop/NetworkManager", "org.freedesktop.DBus.Mock", "SetAnswerDelay",
             "('Delete', " + std::to_string(seconds) + ")");
}

void NetworkManagerMock::holdNextConnection() {
    call("/org/freedesktop/NetworkManager", "org.freedesktop.DBus.Mock", "HoldNextConnection", {});
}

std::string NetworkManagerMock::addConnectionAsStored(const std::string& settings) {
    return callText("/org/freedesktop/NetworkManager", "org.freedesktop.DBus.Mock", "AddConnectionAsStored",
                    "(" + settings + ",)");
}

std::string NetworkManagerMock::settings(const std::string& path) {
    return call(path, "org.freedesktop.NetworkManager.Settings.Connection", "GetSettings", {});
}

std::string NetworkManagerMock::secrets(const std::string& path, const std::string& setting) {
    return call(path, "org.freedesktop.NetworkManager.Settings.Connection", "GetSecrets", {setting});
}

std::string NetworkManagerMock::connections() {
    return call("/org/freedesktop/NetworkManager/Settings", "org.freedesktop.NetworkManager.Settings",
                "ListConnections", {});
}

} // namespace qarvo::test
