/*
 * Shows NetworkManager's saved connections as the editor's services and writes edited ones back,
 * with blocking calls on the system D-Bus. synchronize() reads every connection through
 * settingsFrom() and serviceFrom() and keeps its object path and a fingerprint. commit() deletes
 * the removed ones, then commitService() skips services whose fingerprint and secrets are
 * unchanged, and lays the others over freshly read settings and stored secrets before it sends
 * them. After a full success everything is read again, so paths and fingerprints match what is
 * stored. New mobile connections also need mobileDevices_, which interfaces() fills as a side
 * effect.
 */
#include "Network/NMNetworkPreferences.h"

#include "Platform/LoginName.h"
#include "Settings/AppLanguage.h"
#include "Settings/UUID.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gio/gio.h>

namespace qarvo {

namespace {

constexpr const char* nmName = "org.freedesktop.NetworkManager";
constexpr const char* nmPath = "/org/freedesktop/NetworkManager";
constexpr const char* settingsPath = "/org/freedesktop/NetworkManager/Settings";
constexpr const char* settingsInterface = "org.freedesktop.NetworkManager.Settings";
constexpr const char* connectionInterface = "org.freedesktop.NetworkManager.Settings.Connection";
constexpr const char* modifyOwn = "org.freedesktop.NetworkManager.settings.modify.own";
constexpr const char* deviceInterface = "org.freedesktop.NetworkManager.Device";
// Milliseconds for calls that only read; calls that add, update or delete use changeTimeout()
// instead.
constexpr int readTimeout = 10'000;
// NetworkManager's device types and capability bits of the devices a mobile connection runs over.
constexpr std::uint32_t ethernetDevice = 1, wifiDevice = 2, bluetoothDevice = 5, modemDevice = 8;
// Any one of the last three makes a modem count as GSM in interfaceOf(), even beside the CDMA bit.
constexpr std::uint32_t modemCDMA = 0x2, modemGSM = 0x4, modemLTE = 0x8, modem5G = 0x40;
constexpr std::uint32_t bluetoothDialUp = 0x1;
// A change may wait for the user to answer polkit's password question: milliseconds; test builds
// may give a shorter limit.
int changeTimeout() {
#ifdef QARVO_TEST_MODES
    // atoi gives 0 for text that is no number, so such a value, like zero or a negative one,
    // leaves the default in force.
    if (const char* limit = std::getenv("QARVO_NM_CHANGE_TIMEOUT"); limit && std::atoi(limit) > 0)
        return std::atoi(limit);
#endif
    return 120'000;
}
constexpr const char* pluginServicePrefix = "org.freedesktop.NetworkManager.";
// What a CDMA connection dials when given no number: NetworkManager's documented default.
constexpr const char* defaultCDMANumber = "#777";

using Variant = std::shared_ptr<GVariant>;
// A setting name to its keys and values, as NetworkManager's a{sa{sv}}.
using Settings = std::map<std::string, std::map<std::string, Variant>>;
using Strings = std::map<std::string, std::string>;

// Takes over a reference the caller already owns and adds none. A shared_ptr runs its deleter for
// a null pointer too, hence the test before the unref; adopt(nullptr) simply gives an empty
// Variant.
Variant adopt(GVariant* value) {
    return Variant(value, [](GVariant* v) {
        if (v) g_variant_unref(v);
    });
}
// For values fresh from a g_variant_new function or a builder, whose reference is still floating:
// it is made a real one first, and adopt() then owns it. Values that come with a full reference go
// to adopt() directly, or they would leak.
Variant sink(GVariant* value) {
    return adopt(g_variant_ref_sink(value));
}
Variant stringValue(const std::string& text) {
    return sink(g_variant_new_string(text.c_str()));
}

// NetworkManager refuses an empty text where a key is optional: an empty one is left out.
void setOptional(std::map<std::string, Variant>& setting, const std::string& key, const std::string& text) {
    if (text.empty())
        setting.erase(key);
    else
        setting[key] = stringValue(text);
}
void setOptional(std::map<std::string, std::string>& data, const std::string& key, const std::string& text) {
    if (text.empty())
        data.erase(key);
    else
        data[key] = text;
}

// connection.permissions of a connection for the user running this program alone; none when the
// account cannot be read, since an empty list would open the connection to every user.
Variant ownerOnly() {
    const auto login = LoginName::current();
    if (!login) return nullptr;
    const std::string user = "user:" + *login;
    const char* users[] = {user.c_str()};
    return sink(g_variant_new_strv(users, 1));
}

// The type is given to the builder at the start, so an empty map still makes a valid, empty a{ss}.
Variant stringsValue(const Strings& strings) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{ss}"));
    for (const auto& [key, value] : strings)
        g_variant_builder_add(&builder, "{ss}", key.c_str(), value.c_str());
    return sink(g_variant_builder_end(&builder));
}

// A missing setting, a missing key and a value that is no string all give empty text, so a caller
// cannot tell them apart. The text is copied, so it outlives the settings.
std::string text(const Settings& settings, const std::string& setting, const std::string& key) {
    const auto s = settings.find(setting);
    if (s == settings.end()) return {};
    const auto k = s->second.find(key);
    if (k == s->second.end() || !g_variant_is_of_type(k->second.get(), G_VARIANT_TYPE_STRING)) return {};
    return g_variant_get_string(k->second.get(), nullptr);
}

// The same rule as text(): whatever is missing or of another type gives an empty map. The "&s"
// pointers are borrowed from the variant and copied into the map while it is still alive.
Strings strings(const Settings& settings, const std::string& setting, const std::string& key) {
    Strings result;
    const auto s = settings.find(setting);
    if (s == settings.end()) return result;
    const auto k = s->second.find(key);
    if (k == s->second.end() || !g_variant_is_of_type(k->second.get(), G_VARIANT_TYPE("a{ss}")))
        return result;
    GVariantIter iter;
    const char* name;
    const char* value;
    g_variant_iter_init(&iter, k->second.get());
    while (g_variant_iter_next(&iter, "{&s&s}", &name, &value))
        result[name] = value;
    return result;
}

// The setting's name is only borrowed from the dictionary, but inner and value arrive with a
// reference of their own: inner is released at the end of each round, and value passes to the map
// through adopt().
Settings settingsFrom(GVariant* dictionary) {
    Settings settings;
    GVariantIter outer;
    const char* setting;
    GVariant* inner;
    g_variant_iter_init(&outer, dictionary);
    while (g_variant_iter_next(&outer, "{&s@a{sv}}", &setting, &inner)) {
        // A setting without keys is still there: a dial-up phone's 'gsm': {} (no APN, no user)
        // is what makes the connection a GSM one.
        auto& keys = settings[setting];
        GVariantIter iter;
        const char* key;
        GVariant* value;
        g_variant_iter_init(&iter, inner);
        while (g_variant_iter_next(&iter, "{&sv}", &key, &value))
            keys[key] = adopt(value);
        g_variant_unref(inner);
    }
    return settings;
}

// The inverse of settingsFrom(), settings without keys included. The result is still floating: the
// tuple it is put into takes it over, so the caller must neither unref it nor use it twice.
GVariant* settingsValue(const Settings& settings) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sa{sv}}"));
    for (const auto& [setting, keys] : settings) {
        g_variant_builder_open(&builder, G_VARIANT_TYPE("{sa{sv}}"));
        g_variant_builder_add(&builder, "s", setting.c_str());
        g_variant_builder_open(&builder, G_VARIANT_TYPE("a{sv}"));
        for (const auto& [key, value] : keys)
            g_variant_builder_add(&builder, "{sv}", key.c_str(), value.get());
        // Two closes for two opens: the first ends the dictionary of keys, the second the entry
        // that joins it to the setting's name.
        g_variant_builder_close(&builder);
        g_variant_builder_close(&builder);
    }
    return g_variant_builder_end(&builder);
}

// The setting that holds a mobile connection's number, user and password: the connection's own
// type, or for Bluetooth dial-up the one of the two it carries; empty for any other connection.
std::string mobileSettingOf(const Settings& settings) {
    const auto type = text(settings, "connection", "type");
    if (type == "gsm" || type == "cdma") return type;
    if (type != "bluetooth" || text(settings, "bluetooth", "type") != "dun") return {};
    // GSM wins when both are there. Only presence is asked, which works because settingsFrom()
    // keeps settings without keys.
    if (settings.count("gsm")) return "gsm";
    return settings.count("cdma") ? "cdma" : "";
}

// The Bluetooth address as NetworkManager shows it for the device ("00:1A:7D:DA:71:13").
std::string bluetoothAddress(const Settings& settings) {
    const auto s = settings.find("bluetooth");
    if (s == settings.end()) return {};
    const auto k = s->second.find("bdaddr");
    if (k == s->second.end() || !g_variant_is_of_type(k->second.get(), G_VARIANT_TYPE_BYTESTRING)) return {};
    gsize size = 0;
    const auto* bytes = static_cast<const std::uint8_t*>(
        g_variant_get_fixed_array(k->second.get(), &size, sizeof(std::uint8_t)));
    std::string address;
    for (gsize i = 0; i < size; ++i) {
        // Room for the longest piece, ":1A" and its terminating zero. The first byte has no colon,
        // so 00 and 1A become "00" and ":1A", together "00:1A".
        char pair[4];
        std::snprintf(pair, sizeof pair, i ? ":%02X" : "%02X", bytes[i]);
        address += pair;
    }
    return address;
}

// "00:1A:7D:DA:71:13" as the six bytes of bluetooth.bdaddr; none when it is no such address.
Variant bluetoothAddressValue(const std::string& address) {
    std::vector<std::uint8_t> bytes;
    // Each step passes two digits and a separator: a full address of 17 characters is read at 0,
    // 3, 6, 9, 12 and 15. A shorter one such as "00:1A:7D" yields three bytes and is refused by
    // the count below.
    for (std::size_t at = 0; at < address.size(); at += 3) {
        unsigned value = 0;
        if (std::sscanf(address.c_str() + at, "%2x", &value) != 1) return nullptr;
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    if (bytes.size() != 6) return nullptr;
    return sink(g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bytes.data(), bytes.size(), 1));
}

// Whether a change carries any of the secrets this program keeps.
bool carriesSecret(const Settings& settings) {
    // Presence counts, not content: a password key with empty text is still carried.
    // commitService() asks this once its changes are in the settings, to learn whether the update
    // replaced the stored secrets or left them alone.
    for (const char* setting : {"pppoe", "gsm", "cdma"}) {
        const auto s = settings.find(setting);
        if (s != settings.end() && s->second.count("password")) return true;
    }
    return !strings(settings, "vpn", "secrets").empty();
}

// The last dotted part of the service type, so "org.freedesktop.NetworkManager.vpnc" gives "vpnc".
// A connection without a vpn setting gives empty text.
std::string pluginOf(const Settings& settings) {
    const auto type = text(settings, "vpn", "service-type");
    const auto dot = type.rfind('.');
    return dot == std::string::npos ? type : type.substr(dot + 1);
}

// A missing key and a value that is no string both give empty text; nothing is converted.
std::string configText(const nlohmann::json& dictionary, const char* key) {
    const auto found = dictionary.find(key);
    return found != dictionary.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// How a service of the editor is kept in NetworkManager.
enum class Shape { none, pppoe, mobile, l2tp, vpnc, pptp, strongswan };

// The first layer decides for IPSec and IKEv2, the second for anything over PPP: PPP on L2TP is
// l2tp, PPP on Wi-Fi is pppoe, and PPP on any layer not named here is mobile. A PPP layer alone,
// or another first layer, gives none, and commitService() then leaves the service untouched.
Shape shapeOf(const NetworkPreferences::Service& service) {
    using P = NetworkPreferences;
    if (service.stack.empty()) return Shape::none;
    if (service.stack[0].type == P::ipsec) return Shape::vpnc;
    if (service.stack[0].type == P::ikev2) return Shape::strongswan;
    if (service.stack[0].type != P::ppp || service.stack.size() < 2) return Shape::none;
    const auto& under = service.stack[1].type;
    if (under == P::l2tp) return Shape::l2tp;
    if (under == P::pptp) return Shape::pptp;
    if (under == P::ethernet || under == P::wifi) return Shape::pppoe;
    return Shape::mobile;
}

// Where each kind of secret lives: the setting, and the key (inside vpn.secrets for VPNs).
std::optional<std::pair<std::string, std::string>>
secretKey(Shape shape, NetworkPreferences::PasswordType type, const std::string& mobileSetting) {
    using T = NetworkPreferences::PasswordType;
    // No result means that the shape has no place for this type of secret; commitService() passes
    // over such a change. L2TP has two places: the PPP password under "password" and the shared
    // secret under "ipsec-psk", both in vpn.secrets.
    switch (shape) {
    case Shape::pppoe:
        if (type == T::ppp) return std::pair{"pppoe", "password"};
        break;
    case Shape::mobile:
        if (type == T::ppp) return std::pair{mobileSetting, std::string("password")};
        break;
    case Shape::l2tp:
        if (type == T::ppp) return std::pair{"vpn", "password"};
        if (type == T::ipsecSharedSecret) return std::pair{"vpn", "ipsec-psk"};
        break;
    case Shape::vpnc:
        if (type == T::ipsecSharedSecret) return std::pair{"vpn", "IPSec secret"};
        if (type == T::xauth) return std::pair{"vpn", "Xauth password"};
        break;
    case Shape::pptp:
        if (type == T::ppp) return std::pair{"vpn", "password"};
        break;
    case Shape::strongswan:
        // The plug-in keeps one secret: the pre-shared key or the EAP password, by its method.
        if (type == T::ipsecSharedSecret || type == T::xauth) return std::pair{"vpn", "password"};
        break;
    case Shape::none:
        break;
    }
    return std::nullopt;
}

// The VPN plug-in a shape is stored with; none for connections of their own type.
const char* pluginName(Shape shape) {
    // Null also serves as the test for "not a VPN", so callers check it before they make a string
    // of it.
    switch (shape) {
    case Shape::l2tp:
        return "l2tp";
    case Shape::vpnc:
        return "vpnc";
    case Shape::pptp:
        return "pptp";
    case Shape::strongswan:
        return "strongswan";
    default:
        return nullptr;
    }
}

// An IKEv2 service's settings as the strongSwan plug-in's editor stores them. A shared secret means
// a pre-shared key with the user as the local identity; without one the user signs in with EAP and
// the server proves itself with a certificate from the system's CAs. The remote identity is written
// only when given: the plug-in then defaults to the server's address or certificate subject.
void strongSwanData(const nlohmann::json& configuration, Strings& data) {
    // The method chooses both the source and the target of the user's name: with "SharedSecret"
    // LocalIdentifier goes to "local-identity", with anything else, a missing method included,
    // AuthName goes to "user".
    const bool psk = configText(configuration, "AuthenticationMethod") == "SharedSecret";
    const std::string user = configText(configuration, psk ? "LocalIdentifier" : "AuthName");
    data["address"] = configText(configuration, "RemoteAddress");
    data["method"] = psk ? "psk" : "eap";
    if (!user.empty()) data[psk ? "local-identity" : "user"] = user;
    if (!configText(configuration, "RemoteIdentifier").empty())
        data["remote-identity"] = configText(configuration, "RemoteIdentifier");
    data["virtual"] = "yes";
    data["encap"] = "no";
    data["ipcomp"] = "no";
    data["proposal"] = "no";
}

// The Debian package of a VPN plug-in, for the message that it is missing.
std::string missingPlugin(Shape shape) {
    // To be called only for shapes that have a plug-in: for the others pluginName() is null, which
    // cannot be appended to a string.
    const char* kind = shape == Shape::l2tp ? "L2TP" : shape == Shape::vpnc ? "Cisco IPSec (vpnc)" : "VPN";
    const std::string package = std::string("network-manager-") + pluginName(shape);
    return L(std::string("NetworkManager の ") + kind +
                 " プラグインが入っていないため、接続を作れません。Debian "
                 "のパッケージ " +
                 package + " を入れてください。",
             std::string("NetworkManager's ") + kind +
                 " plug-in is not installed, so the connection cannot "
                 "be made. Install the Debian package " +
                 package + ".");
}

// The folders NetworkManager reads VPN plug-in descriptions from; test builds may name another.
std::vector<std::filesystem::path> pluginFolders() {
#ifdef QARVO_TEST_MODES
    if (const char* folder = std::getenv("QARVO_NM_VPN_PLUGINS")) return {folder};
#endif
    return {"/usr/lib/NetworkManager/VPN", "/etc/NetworkManager/VPN"};
}

// A plug-in description ("[VPN Connection]" ... "service=org.freedesktop.NetworkManager.x").
bool describesService(const std::filesystem::path& file, const std::string& service) {
    // Blanks are dropped before the comparison, so "service = x" matches as well. The whole line
    // must be equal, so a service whose name merely begins the same is not taken for this one. A
    // file that cannot be opened describes nothing.
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::erase_if(line, [](char c) { return c == ' ' || c == '\t' || c == '\r'; });
        if (line == "service=" + service) return true;
    }
    return false;
}

// The order of the layers is what shapeOf() reads later, so each stack built here must lead back
// to the shape it came from. A type that no branch takes, such as a wired connection, keeps an
// empty stack, and synchronize() leaves it out. strongSwan connections have no branch of their own
// and fall into the last one, without server or user.
NetworkPreferences::Service serviceFrom(const Settings& settings) {
    using P = NetworkPreferences;
    P::Service service{text(settings, "connection", "uuid"), text(settings, "connection", "id"), {}};
    const auto type = text(settings, "connection", "type");
    const auto data = strings(settings, "vpn", "data");
    const auto value = [&](const char* key) {
        const auto found = data.find(key);
        return found == data.end() ? std::string() : found->second;
    };
    if (type == "pppoe") {
        auto parent = text(settings, "pppoe", "parent");
        // The device may be named by either key; pppoe.parent goes first, and the connection's own
        // interface is used only when that is empty.
        if (parent.empty()) parent = text(settings, "connection", "interface-name");
        service.stack = {{P::ppp,
                          "",
                          {{"CommRemoteAddress", text(settings, "pppoe", "service")},
                           {"AuthName", text(settings, "pppoe", "username")}}},
                         {P::ethernet, parent}};
    } else if (const auto mobile = mobileSettingOf(settings); !mobile.empty()) {
        // A GSM connection is told its network by the access point name; a CDMA one dials a number.
        const bool bluetooth = type == "bluetooth", cdma = mobile == "cdma";
        // The lower layer names the device: a phone by its Bluetooth address, a modem by its
        // interface. CDMA takes precedence over Bluetooth as the layer's type, so a CDMA phone has
        // the type cdma but still its Bluetooth address.
        service.stack = {
            {P::ppp,
             "",
             {{"CommRemoteAddress", text(settings, mobile, cdma ? "number" : "apn")},
              {"AuthName", text(settings, mobile, "username")}}},
            {cdma        ? P::cdma
             : bluetooth ? P::bluetooth
                         : P::wwan,
             bluetooth ? bluetoothAddress(settings) : text(settings, "connection", "interface-name")}};
    } else if (type == "vpn" && pluginOf(settings) == "l2tp") {
        P::Layer ppp{P::ppp, "", {{"CommRemoteAddress", value("gateway")}, {"AuthName", value("user")}}};
        ppp.extended["IPSec"] = {{"AuthenticationMethod", "SharedSecret"}};
        // A group the plug-in no longer reads, which makes the connection fail: seen, so a save drops it.
        if (!value("ipsec-group-name").empty())
            ppp.extended["IPSec"]["LocalIdentifier"] = value("ipsec-group-name");
        service.stack = {ppp, {P::l2tp}, {P::ipv4}};
    } else if (type == "vpn" && pluginOf(settings) == "vpnc") {
        service.stack = {{P::ipsec,
                          "",
                          {{"RemoteAddress", value("IPSec gateway")},
                           {"XAuthName", value("Xauth username")},
                           {"LocalIdentifier", value("IPSec ID")}}},
                         {P::ipv4}};
    } else if (type == "vpn" && pluginOf(settings) == "pptp") {
        service.stack = {{P::ppp, "", {{"CommRemoteAddress", value("gateway")}, {"AuthName", value("user")}}},
                         {P::pptp},
                         {P::ipv4}};
    } else if (type == "vpn" || type == "wireguard") {
        // Listed, but changed only with NetworkManager's own tools.
        service.stack = {{"VPN"}};
    }
    return service;
}

// The name and the whole stack as one text. synchronize() stores it for each service, and
// commitService() compares it to see whether anything was edited. Secrets are not part of it, so
// changes to them have to be looked for separately.
std::string fingerprint(const NetworkPreferences::Service& service) {
    nlohmann::json stack = nlohmann::json::array();
    for (const auto& layer : service.stack)
        stack.push_back({layer.type, layer.bsdName, layer.configuration, layer.extended});
    return nlohmann::json{service.name, stack}.dump();
}

} // namespace

// Owns one private connection to the bus; the constructor takes over the caller's reference and
// the destructor drops it. errorText and errorKind belong to the last call that failed and are not
// reset by a later success, so they mean something only right after an empty reply.
class NMNetworkPreferences::Bus {
public:
    explicit Bus(GDBusConnection* connection) : connection_(connection) {}
    ~Bus() { g_object_unref(connection_); }

    // Gives null when there is no system bus, when it cannot be reached, or when NetworkManager is
    // not running on it. Callers therefore never hold a Bus without a service behind it at the
    // time of opening.
    static std::unique_ptr<Bus> systemBus() {
        GError* error = nullptr;
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
        if (!address) {
            g_clear_error(&error);
            return nullptr;
        }
        // The message-bus flag makes GLib send the Hello call with which the bus gives this
        // connection its name; without it the bus would not accept the calls that follow.
        GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        g_free(address);
        if (!connection) {
            g_clear_error(&error);
            return nullptr;
        }
        auto bus = std::make_unique<Bus>(connection);
        // Asks the bus itself who is there, not NetworkManager. When this call fails, running
        // keeps its FALSE and the result is null as well.
        const auto owned = bus->call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                     "NameHasOwner", g_variant_new("(s)", nmName), "(b)", readTimeout);
        gboolean running = FALSE;
        if (owned) g_variant_get(owned.get(), "(b)", &running);
        return running ? std::move(bus) : nullptr;
    }

    // The reply, or none with errorText and errorKind set.
    Variant call(const char* destination, const std::string& path, const char* interface, const char* method,
                 GVariant* parameters, const char* replyType, int timeout) {
        GError* error = nullptr;
        // Blocks until the reply, an error or the time-out. The flag lets the service ask the user
        // for authorisation while the call waits, which is why changes get a longer limit. A
        // floating parameters value is consumed by the call, and a reply of another type than
        // replyType is an error too.
        GVariant* reply = g_dbus_connection_call_sync(
            connection_, destination, path.c_str(), interface, method, parameters,
            replyType ? G_VARIANT_TYPE(replyType) : nullptr,
            G_DBUS_CALL_FLAGS_ALLOW_INTERACTIVE_AUTHORIZATION, timeout, nullptr, &error);
        if (reply) return adopt(reply);
        // The remote name has to be fetched before the strip below, which cuts it from the message
        // so that errorText holds only the readable part. An error raised on this side, such as a
        // time-out, has no remote name and leaves name empty.
        gchar* remote = g_dbus_error_get_remote_error(error);
        const std::string name = remote ? remote : "";
        g_free(remote);
        g_dbus_error_strip_remote_error(error);
        errorText = error->message;
        errorKind = ErrorKind::fault;
        // Only a part of the name is compared, since the same refusal comes under different
        // prefixes from the bus and from NetworkManager. Whatever matches none of the tests
        // remains a fault.
        if (name.find("PermissionDenied") != std::string::npos ||
            name.find("NotAuthorized") != std::string::npos || name.find("AccessDenied") != std::string::npos)
            errorKind = ErrorKind::refusal;
        else if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
            errorKind = ErrorKind::noAnswer;
        else if (name == std::string(settingsInterface) + ".UuidExists")
            errorKind = ErrorKind::identifierTaken;
        g_error_free(error);
        return nullptr;
    }
    Variant callNM(const std::string& path, const char* interface, const char* method, GVariant* parameters,
                   const char* replyType, int timeout = readTimeout) {
        return call(nmName, path, interface, method, parameters, replyType, timeout);
    }
    // Zero stands for a property that cannot be read or has another type; interfaceOf() then finds
    // no known device type or no capability and drops the device.
    std::uint32_t uint32Property(const std::string& path, const char* interface, const char* name) {
        const auto value = property(path, interface, name);
        return value && g_variant_is_of_type(value.get(), G_VARIANT_TYPE_UINT32)
                   ? g_variant_get_uint32(value.get())
                   : 0;
    }
    std::string stringProperty(const std::string& path, const char* interface, const char* name) {
        const auto value = property(path, interface, name);
        return value && g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING)
                   ? g_variant_get_string(value.get(), nullptr)
                   : "";
    }
    // The reply wraps the value in a variant; "(v)" unwraps it and hands over a reference of its
    // own, so the value outlives the reply.
    Variant property(const std::string& path, const char* interface, const char* name) {
        auto reply = callNM(path, "org.freedesktop.DBus.Properties", "Get",
                            g_variant_new("(ss)", interface, name), "(v)");
        if (!reply) return nullptr;
        GVariant* value = nullptr;
        g_variant_get(reply.get(), "(v)", &value);
        return adopt(value);
    }
    // NetworkManager leaves secrets out of this reply; commitService() fetches them with a
    // separate GetSecrets call.
    std::optional<Settings> settings(const std::string& path) {
        auto reply = callNM(path, connectionInterface, "GetSettings", nullptr, "(a{sa{sv}})");
        if (!reply) return std::nullopt;
        auto dictionary = adopt(g_variant_get_child_value(reply.get(), 0));
        return settingsFrom(dictionary.get());
    }

    std::string errorText;
    ErrorKind errorKind = ErrorKind::fault;

private:
    GDBusConnection* connection_;
};

// Reads the connections at once. When that fails the object still exists, with one empty set and
// the error passed to fail().
NMNetworkPreferences::NMNetworkPreferences(std::unique_ptr<Bus> bus) : bus_(std::move(bus)) {
    synchronize();
}

NMNetworkPreferences::~NMNetworkPreferences() = default;

std::unique_ptr<NMNetworkPreferences> NMNetworkPreferences::open() {
    auto bus = Bus::systemBus();
    if (!bus) return nullptr;
    return std::unique_ptr<NMNetworkPreferences>(new NMNetworkPreferences(std::move(bus)));
}

// Only a clear "no" gives false. When the bus, the reply or the entry is missing the answer is
// true, so the user may try and gets the real error from the change itself. The text behind answer
// is borrowed from permissions and must be compared while that is alive.
bool NMNetworkPreferences::mayModify() {
    auto bus = Bus::systemBus();
    if (!bus) return true;
    auto reply = bus->callNM(nmPath, nmName, "GetPermissions", nullptr, "(a{ss})");
    if (!reply) return true;
    auto permissions = adopt(g_variant_get_child_value(reply.get(), 0));
    const char* answer = nullptr;
    if (!g_variant_lookup(permissions.get(), modifyOwn, "&s", &answer)) return true;
    return std::string(answer) != "no";
}

// Drops all staged changes and rebuilds the services, paths and fingerprints from what is stored.
// All connections go into a single set, which is also the current one. When the list cannot be
// read, that set stays empty.
void NMNetworkPreferences::synchronize() {
    clearStaged();
    services_.clear();
    paths_.clear();
    readAs_.clear();
    sets_ = {{"NetworkManager", "Automatic", {}}};
    currentSet_ = sets_[0].id;
    auto reply = bus_->callNM(settingsPath, settingsInterface, "ListConnections", nullptr, "(ao)");
    if (!reply) {
        fail(bus_->errorText, bus_->errorKind);
        return;
    }
    GVariantIter* iter = nullptr;
    const char* path = nullptr;
    g_variant_get(reply.get(), "(ao)", &iter);
    while (g_variant_iter_next(iter, "&o", &path)) {
        // A connection may have gone since the list was made, or be closed to this user: it is
        // left out and the reading goes on.
        const auto settings = bus_->settings(path);
        if (!settings) continue;
        auto service = serviceFrom(*settings);
        if (service.stack.empty() || service.id.empty()) continue;
        paths_[service.id] = path;
        // Taken from the service as it was read, before any edit, and before the move below
        // empties it.
        readAs_[service.id] = fingerprint(service);
        sets_[0].services.push_back(service.id);
        services_.push_back(std::move(service));
    }
    g_variant_iter_free(iter);
}

// Besides the result, this records each mobile device in mobileDevices_ through interfaceOf(),
// which mobileDevice() relies on. When the devices cannot be listed the result is empty and no
// error is reported.
std::vector<NetworkPreferences::Interface> NMNetworkPreferences::interfaces() {
    std::vector<Interface> result;
    auto reply = bus_->callNM(nmPath, nmName, "GetDevices", nullptr, "(ao)");
    if (!reply) return result;
    GVariantIter* iter = nullptr;
    const char* path = nullptr;
    g_variant_get(reply.get(), "(ao)", &iter);
    while (g_variant_iter_next(iter, "&o", &path))
        if (auto interface = interfaceOf(path)) result.push_back(std::move(*interface));
    g_variant_iter_free(iter);
    return result;
}

// Looks at the plug-in folders on each call, so a plug-in installed meanwhile is noticed.
bool NMNetworkPreferences::keepsIKEv2() const {
    return hasPlugin(pluginName(Shape::strongswan));
}

// Searches the ".name" files for the full service name, for example
// "org.freedesktop.NetworkManager.l2tp" for "l2tp".
bool NMNetworkPreferences::hasPlugin(const std::string& name) {
    const std::string service = pluginServicePrefix + name;
    for (const auto& folder : pluginFolders()) {
        // Set afresh for each folder: one that is missing or unreadable ends only its own loop,
        // and the next folder is still searched.
        std::error_code error;
        for (std::filesystem::directory_iterator item(folder, error), end; !error && item != end;
             item.increment(error))
            if (item->path().extension() == ".name" && describesService(item->path(), service)) return true;
    }
    return false;
}

// commitService() sends this text as connection.uuid, and serviceFrom() reads the service's id
// from that same key.
std::string NMNetworkPreferences::newServiceID() const {
    std::string id = UUID::make();
    std::transform(id.begin(), id.end(), id.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return id;
}

// Wired and wireless devices carry PPPoE; mobile-broadband modems and phones that offer dial-up
// over Bluetooth carry mobile connections. NetworkManager dials no phone-line modem.
std::optional<NetworkPreferences::Interface> NMNetworkPreferences::interfaceOf(const std::string& path) {
    const std::string name = bus_->stringProperty(path, deviceInterface, "Interface");
    if (name.empty()) return std::nullopt;
    switch (bus_->uint32Property(path, deviceInterface, "DeviceType")) {
    case ethernetDevice:
        return Interface{ethernet, name, "Ethernet"};
    case wifiDevice:
        return Interface{wifi, name, "Wi-Fi"};
    case modemDevice: {
        const auto bits =
            bus_->uint32Property(path, "org.freedesktop.NetworkManager.Device.Modem", "ModemCapabilities");
        // A modem with none of these bits cannot carry a mobile connection and is not offered.
        if (!(bits & (modemCDMA | modemGSM | modemLTE | modem5G))) return std::nullopt;
        // With several bits GSM is preferred: 0x2 alone gives cdma, but 0x2 with 0x8 gives gsm.
        const bool gsm = bits & (modemGSM | modemLTE | modem5G);
        // The empty address marks a modem, which startMobile() binds by its interface name.
        mobileDevices_[name] = {gsm ? "gsm" : "cdma", ""};
        return Interface{gsm ? wwan : cdma, name, L("モバイル通信", "Mobile broadband")};
    }
    case bluetoothDevice: {
        constexpr const char* bluetoothInterface = "org.freedesktop.NetworkManager.Device.Bluetooth";
        if (!(bus_->uint32Property(path, bluetoothInterface, "BtCapabilities") & bluetoothDialUp))
            return std::nullopt;
        // When the address is empty the device's name takes its place, since an empty one would
        // make startMobile() treat the phone as a modem. Whether the text really is an address is
        // tested there.
        std::string address = bus_->stringProperty(path, bluetoothInterface, "HwAddress");
        // A phone's dial-up speaks GSM unless its connection says otherwise.
        mobileDevices_[name] = {"gsm", address.empty() ? name : address};
        const std::string shown = bus_->stringProperty(path, bluetoothInterface, "Name");
        return Interface{bluetooth, name, shown.empty() ? "Bluetooth" : shown};
    }
    default:
        return std::nullopt;
    }
}

// Works through the removals and then the services, and stops at the first failure; steps that
// were done before it stay done, and the reread is not reached. A removed id without a path was
// never stored, so there is nothing to delete.
bool NMNetworkPreferences::commit() {
    for (const auto& id : removed_) {
        const auto path = paths_.find(id);
        if (path == paths_.end()) continue;
        if (!bus_->callNM(path->second, connectionInterface, "Delete", nullptr, nullptr, changeTimeout())) {
            fail(bus_->errorText, bus_->errorKind);
            return false;
        }
    }
    for (const auto& service : services_)
        if (!commitService(service)) return false;
    // Gives added services their object paths and renews the fingerprints. Without it a service
    // just added would still look new, and the next commit would add it again.
    synchronize();
    return true;
}

const NMNetworkPreferences::MobileDevice* NMNetworkPreferences::mobileDevice(const std::string& name) {
    // An unknown name leads to one new reading of the devices, so this works even if interfaces()
    // was not called before or the device was plugged in later. Null when it is still not found.
    if (!mobileDevices_.count(name)) interfaces();
    const auto found = mobileDevices_.find(name);
    return found == mobileDevices_.end() ? nullptr : &found->second;
}

// The type of a new mobile connection and what binds it to its device: the modem's interface, or
// the phone's Bluetooth address with the dial-up kind.
bool NMNetworkPreferences::startMobile(Settings& settings, const std::string& name,
                                       const MobileDevice& device) {
    auto& connection = settings["connection"];
    if (device.bluetoothAddress.empty()) {
        connection["type"] = stringValue(device.setting);
        connection["interface-name"] = stringValue(name);
        return true;
    }
    // Converted before the type is written, so a text that is no address ends here and nothing is
    // sent.
    auto address = bluetoothAddressValue(device.bluetoothAddress);
    if (!address) {
        fail("not a Bluetooth address: " + device.bluetoothAddress);
        return false;
    }
    // The gsm or cdma setting is not made here but by commitService(), when it first writes to
    // settings[mobile]. Together with the type "dun" that is what mobileSettingOf() looks for on
    // the next reading.
    connection["type"] = stringValue("bluetooth");
    settings["bluetooth"]["type"] = stringValue("dun");
    settings["bluetooth"]["bdaddr"] = address;
    return true;
}

// Adds or updates one connection. The order matters: the stored settings and secrets come first,
// then the edited fields, then the secret changes, and only then is the whole sent. Each early
// false leaves the connection as it was stored, except the one after ClearSecrets, which follows
// an update already made.
bool NMNetworkPreferences::commitService(const Service& service) {
    const Shape shape = shapeOf(service);
    std::vector<SecretChange> secrets;
    for (const auto& change : secretChanges_)
        if (change.serviceID == service.id) secrets.push_back(change);
    const auto known = paths_.find(service.id);
    const bool isNew = known == paths_.end();
    // Nothing is sent for a shape that cannot be written, or for a known service with the same
    // fingerprint and no secret change. A new service always goes on, and a changed password alone
    // is enough to go on too.
    if (shape == Shape::none || (!isNew && readAs_[service.id] == fingerprint(service) && secrets.empty()))
        return true;

    Settings settings;
    std::string mobile; // the setting of a mobile connection's number, user and password
    const MobileDevice* device = nullptr;
    if (!isNew) {
        // Read again rather than built from the service: Update replaces the whole connection, so
        // keys this program does not know would be lost if they were not sent back.
        auto current = bus_->settings(known->second);
        if (!current) {
            fail(bus_->errorText, bus_->errorKind);
            return false;
        }
        settings = std::move(*current);
        mobile = mobileSettingOf(settings);
        if (shape == Shape::mobile && mobile.empty()) {
            fail("the connection has no GSM or CDMA setting to change");
            return false;
        }
        // Update replaces everything, secrets too: the stored ones go back in unless changed below.
        const std::string secretSetting = shape == Shape::pppoe    ? "pppoe"
                                          : shape == Shape::mobile ? mobile
                                                                   : "vpn";
        // Only the one setting that holds this shape's secrets is asked for.
        auto stored = bus_->callNM(known->second, connectionInterface, "GetSecrets",
                                   g_variant_new("(s)", secretSetting.c_str()), "(a{sa{sv}})");
        // With no secret to change, a failed reading does not stop the update: it then carries no
        // secrets, and NetworkManager keeps the stored ones.
        if (!stored && !secrets.empty()) {
            // An update that carries secrets replaces them all: without the stored ones, changing one
            // would lose the others.
            fail(L(
                "接続に保存された秘密 (パスワードや共有シークレット) を読めなかったため、何も変更していません"
                " (変えると残りの秘密が失われます): " +
                    bus_->errorText,
                "The connection's stored secrets (passwords, shared secrets) could not be read, so "
                "nothing was changed (changing one would lose the others): " +
                    bus_->errorText));
            return false;
        }
        // Laid over the settings key by key. For a VPN the key is "secrets" and its value the
        // whole dictionary, which is unpacked into vpnSecrets further down.
        if (stored) {
            auto dictionary = adopt(g_variant_get_child_value(stored.get(), 0));
            for (auto& [setting, keys] : settingsFrom(dictionary.get()))
                for (auto& [key, value] : keys)
                    settings[setting][key] = value;
        }
    }
    // Asked only for new connections, and before anything is sent, so that the user learns which
    // package is missing. The pluginName() test comes first because PPPoE and mobile connections
    // need no plug-in.
    if (isNew && pluginName(shape) && !hasPlugin(pluginName(shape))) {
        fail(missingPlugin(shape));
        return false;
    }
    // An existing connection says itself whether it is GSM or CDMA; for a new one the device
    // decides.
    if (isNew && shape == Shape::mobile) {
        device = mobileDevice(service.stack[1].bsdName);
        if (!device) {
            fail("no such modem: " + service.stack[1].bsdName);
            return false;
        }
        mobile = device->setting;
    }
    // A reference into a std::map stays valid while other settings are added, so it can be used to
    // the end of the method.
    auto& connection = settings["connection"];
    connection["id"] = stringValue(service.name);
    const auto& top = service.stack[0].configuration;
    Strings vpnData = strings(settings, "vpn", "data");
    // Must come after the stored secrets were merged in: this map later replaces vpn.secrets as a
    // whole, and a secret missing here would be lost by the update. Both maps are empty for
    // connections that are no VPN.
    Strings vpnSecrets = strings(settings, "vpn", "secrets");
    // These keys are set once, at creation; an update leaves the stored values alone, so what the
    // user changed with other tools is kept.
    if (isNew) {
        auto owner = ownerOnly();
        if (!owner) {
            fail(L("このコンピュータでのあなたのユーザー名を読めなかったため、接続を作っていません"
                   " (作るとこのコンピュータのすべてのユーザーが使えてしまいます)。",
                   "Your user name on this computer could not be read, so the connection was not made: "
                   "it would be open to every user of this computer."));
            return false;
        }
        connection["uuid"] = stringValue(service.id);
        connection["permissions"] = std::move(owner);
        connection["autoconnect"] = sink(g_variant_new_boolean(FALSE));
        settings["ipv4"]["method"] = stringValue("auto");
    }
    switch (shape) {
    case Shape::pppoe:
        if (isNew) {
            connection["type"] = stringValue("pppoe");
            settings["pppoe"]["parent"] = stringValue(service.stack[1].bsdName);
            // Naming the key is enough to create the setting, and settingsValue() sends it without
            // keys.
            settings["ppp"];
        }
        setOptional(settings["pppoe"], "service", configText(top, "CommRemoteAddress"));
        setOptional(settings["pppoe"], "username", configText(top, "AuthName"));
        break;
    case Shape::mobile:
        // device is not null here: for a new mobile service the lookup above has either found it
        // or returned.
        if (isNew && !startMobile(settings, service.stack[1].bsdName, *device)) return false;
        // The setting is tested, not the connection's type, so a phone's CDMA dial-up over
        // Bluetooth takes this branch too.
        if (mobile == "cdma") {
            const auto number = configText(top, "CommRemoteAddress");
            settings[mobile]["number"] = stringValue(number.empty() ? defaultCDMANumber : number);
        } else {
            // The network's default access point when none is given; gsm.number is not read.
            setOptional(settings[mobile], "apn", configText(top, "CommRemoteAddress"));
        }
        // Indexing with mobile creates the setting even when its texts are all empty. An empty gsm
        // setting is still needed, as it makes a Bluetooth connection a GSM one.
        setOptional(settings[mobile], "username", configText(top, "AuthName"));
        break;
    case Shape::l2tp:
        // The gateway is written even when it is empty, the user only when there is one. Keys of
        // vpn.data not touched here keep their stored values.
        vpnData["gateway"] = configText(top, "CommRemoteAddress");
        setOptional(vpnData, "user", configText(top, "AuthName"));
        vpnData["ipsec-enabled"] = "yes";
        // The plug-in fails on a key it does not know; this one it dropped long ago.
        vpnData.erase("ipsec-group-name");
        break;
    case Shape::vpnc:
        vpnData["IPSec gateway"] = configText(top, "RemoteAddress");
        setOptional(vpnData, "Xauth username", configText(top, "XAuthName"));
        setOptional(vpnData, "IPSec ID", configText(top, "LocalIdentifier"));
        break;
    case Shape::pptp:
        vpnData["gateway"] = configText(top, "CommRemoteAddress");
        setOptional(vpnData, "user", configText(top, "AuthName"));
        break;
    case Shape::strongswan:
        strongSwanData(top, vpnData);
        break;
    case Shape::none:
        break;
    }
    // Applied in the order they were staged, so of two changes to the same secret the later one
    // counts. A new L2TP shared secret sets "ipsec-psk" in vpnSecrets and "ipsec-psk-flags" to "0"
    // in vpnData; a change without text removes the secret.
    for (const auto& change : secrets) {
        const auto key = secretKey(shape, change.type, mobile);
        if (!key) continue;
        if (key->first == "vpn") {
            if (change.text) {
                vpnSecrets[key->second] = *change.text;
                vpnData[key->second + "-flags"] = "0"; // kept by NetworkManager, not asked of an agent
            } else {
                vpnSecrets.erase(key->second);
            }
        } else if (change.text) {
            settings[key->first][key->second] = stringValue(*change.text);
        } else {
            settings[key->first].erase(key->second);
        }
    }
    // The two maps go back into the settings only now, after the secret changes, which write to
    // both of them.
    if (const char* plugin = pluginName(shape)) {
        if (isNew) {
            connection["type"] = stringValue("vpn");
            settings["vpn"]["service-type"] = stringValue(pluginServicePrefix + std::string(plugin));
        }
        settings["vpn"]["data"] = stringsValue(vpnData);
        settings["vpn"]["secrets"] = stringsValue(vpnSecrets);
    }
    // The new tuple takes over this floating value. Only one branch of the choice below runs, so
    // it is used exactly once and needs no unref.
    GVariant* dictionary = settingsValue(settings);
    const bool stored =
        isNew ? bool(bus_->callNM(settingsPath, settingsInterface, "AddConnection",
                                  g_variant_new_tuple(&dictionary, 1), "(o)", changeTimeout()))
              : bool(bus_->callNM(known->second, connectionInterface, "Update",
                                  g_variant_new_tuple(&dictionary, 1), nullptr, changeTimeout()));
    if (!stored) {
        fail(bus_->errorText, bus_->errorKind);
        return false;
    }
    // An update without secrets keeps the stored ones: when the last one was removed, they go now.
    const bool removedOne =
        std::any_of(secrets.begin(), secrets.end(), [](const auto& s) { return !s.text; });
    // If an L2TP connection loses its password but keeps its shared secret, the update still
    // carried one secret and so replaced them all; no further call is needed. If the shared secret
    // goes as well, nothing is carried and ClearSecrets has to remove what is stored.
    if (!isNew && removedOne && !carriesSecret(settings) &&
        !bus_->callNM(known->second, connectionInterface, "ClearSecrets", nullptr, nullptr,
                      changeTimeout())) {
        fail(bus_->errorText, bus_->errorKind);
        return false;
    }
    return true;
}

} // namespace qarvo
