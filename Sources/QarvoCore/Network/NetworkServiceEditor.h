#pragma once
// Creates, reads, changes and removes the dial-up and VPN services of the network preferences
// (modem, PPPoE, L2TP and Cisco IPSec), with their secrets. An IKEv2 entry is created as a VPN
// where the preferences can keep one (NetworkManager's strongSwan plug-in), and becomes a
// configuration profile file elsewhere. Static functions on the caller's thread.
#include "Network/NetworkConnection.h"
#include "Network/NetworkPreferences.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qarvo {

class NetworkServiceEditor {
public:
    enum class Kind { modem = 0, pppoe = 1, l2tp = 2, ipsec = 3, ikev2 = 4 };

    struct Entry {
        std::optional<std::string> serviceID{};
        std::string name{};
        Kind kind = Kind::modem;
        std::string device{};
        std::string address{};
        std::string user{};
        // None keeps the stored secret; "" removes it.
        std::optional<std::string> password{};
        std::optional<std::string> secret{};
        std::string group{};
        bool operator==(const Entry&) const = default;
    };

    struct Device {
        std::string bsdName{};
        std::string displayName{};
        // A CDMA modem dials a number; other modems and phones are given an access point name.
        bool dialsNumber = false;
        bool operator==(const Device&) const = default;
    };

    // The system's error text or a fixed word (`failed`, `noAnswer`, `identifierTaken`), or nothing
    // (`notAuthorized`, `noDevice`). `noAnswer`: the store did not answer in time and may still take
    // the change. `identifierTaken`: a new service was given the identifier of a stored one.
    class Failure : public std::runtime_error {
    public:
        enum class Kind { failed, notAuthorized, noDevice, noAnswer, identifierTaken };
        Failure(Kind kind, const std::string& text = {});
        Kind kind;
        std::string text{};
        bool operator==(const Failure& other) const { return kind == other.kind && text == other.text; }
    };

    static std::optional<Kind> kind(int rawValue);
    static const std::vector<Kind>& allKinds();
    static NetworkConnection::Category category(Kind kind);
    static bool usesDevice(Kind kind) { return kind == Kind::modem || kind == Kind::pppoe; }
    static bool usesSecret(Kind kind) { return !usesDevice(kind); }

    // A writable reference under an authorisation. Throws Failure.
    static std::unique_ptr<NetworkPreferences> authorizedPreferences();
    // A reference for reading, or none when the store cannot be reached.
    static std::unique_ptr<NetworkPreferences>
    readOnlyPreferences(const std::optional<std::string>& identifier = {});
    static std::vector<Device> devices(Kind kind);
    // Whether save can create an IKEv2 entry here rather than refuse it.
    static bool createsIKEv2();
    static std::optional<Entry> load(const std::string& serviceID, NetworkPreferences* prefs);
    // Whether a stored modem entry's address is the number its CDMA modem dials (rather than an
    // access point name).
    static bool dialsNumber(const std::string& serviceID);
    // Whether the stored service of that identifier can be changed into the entry: it is of the
    // entry's kind and, where the kind runs over a device, over the entry's device (a save keeps a
    // service's kind and device as they are).
    static bool takesAsEdit(const Entry& entry, const std::string& serviceID, NetworkPreferences& prefs);
    // Creates (no serviceID) or updates the service; its identifier. A new service takes `newID`
    // when one is given. Throws Failure.
    static std::string save(const Entry& entry, NetworkPreferences& prefs, bool commit,
                            const std::string& newID = {});
    static void remove(const std::string& serviceID, NetworkPreferences& prefs, bool commit);

    // The message shown when no back end can be reached.
    static inline const std::string notRunning = "NetworkManager is not running";

private:
    static NetworkPreferences::Service& makeService(const Entry& entry, NetworkPreferences& prefs,
                                                    const std::string& id);
    static void writeConfiguration(const Entry& entry, NetworkPreferences::Service& service,
                                   NetworkPreferences& prefs);
    static void writeSecrets(const Entry& entry, const NetworkPreferences::Service& service,
                             NetworkPreferences& prefs);
    [[noreturn]] static void fail(const NetworkPreferences& prefs);
};

} // namespace qarvo
