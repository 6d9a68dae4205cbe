#pragma once
// The network preferences the service editor works on: services made of a stack of interfaces,
// each with its configuration dictionaries, the sets that hold services, the computer's interfaces,
// a lock between writers, and commit and apply. Changes stay in this object until `commit`; secrets
// set or removed meanwhile are stored only once the commit has succeeded, so a failed commit leaves
// none behind. Back ends: NetworkManager over D-Bus, and a file store in test builds.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace qarvo {

class NetworkPreferences {
public:
    // Interface types, as the stacks name them.
    static inline const std::string ppp = "PPP", l2tp = "L2TP", ipsec = "IPSec", ipv4 = "IPv4",
                                    ethernet = "Ethernet", wifi = "IEEE80211", modem = "Modem",
                                    serial = "Serial", bluetooth = "Bluetooth", wwan = "WWAN", pptp = "PPTP",
                                    ikev2 = "IKEv2";
    // A mobile-broadband modem of a CDMA network, which dials a number where the others take an
    // access point name; also the bottom layer of a CDMA connection.
    static inline const std::string cdma = "CDMA";
    // Secret kinds on a service's top interface.
    enum class PasswordType { ppp = 1, ipsecSharedSecret = 2, xauth = 4 };
    // How the last failure came about: a fault, a refused authorisation, no answer in time (the
    // store may still have taken the change), or a new service's identifier that a stored service
    // already has.
    enum class ErrorKind { fault, refusal, noAnswer, identifierTaken };

    struct Interface {
        std::string type{};
        std::string bsdName{};
        std::string displayName{};
        bool operator==(const Interface&) const = default;
    };
    struct Layer {
        std::string type{};
        std::string bsdName{};
        nlohmann::json configuration = nlohmann::json::object();
        // Extra dictionaries by entity name ("IPSec" on the PPP layer of an L2TP service).
        nlohmann::json extended = nlohmann::json::object();
    };
    struct Service {
        std::string id{};
        std::string name{};
        // The top interface first.
        std::vector<Layer> stack{};
    };
    struct Set {
        std::string id{};
        std::string name{};
        std::vector<std::string> services{};
    };

    virtual ~NetworkPreferences() = default;

    // The computer's interfaces that services may run over.
    virtual std::vector<Interface> interfaces() = 0;
    // Whether IKEv2 VPNs can be created here; where not, an IKEv2 entry stays a profile file.
    virtual bool keepsIKEv2() const { return false; }
    // Waits for other writers; false (with lastError) when the lock cannot be had.
    virtual bool lock() = 0;
    virtual void unlock() = 0;
    // Stores the staged services and sets, then the staged secrets; false (with lastError) when
    // nothing could be stored.
    virtual bool commit() = 0;
    virtual bool apply() { return true; }
    // Drops staged changes and reads the store again.
    virtual void synchronize() = 0;

    const std::vector<Service>& services() const { return services_; }
    Service* service(const std::string& id);
    // A new service over the given stack, in no set yet, with that identifier (a fresh one when
    // empty); its identifier.
    std::string createService(std::vector<Layer> stack, const std::string& id = {});
    // A fresh identifier for a service made here.
    virtual std::string newServiceID() const;
    bool removeService(const std::string& id);
    // False when the name is refused (another service of one of its sets has it).
    virtual bool setServiceName(const std::string& id, const std::string& name);

    std::optional<std::string> currentSet() const { return currentSet_; }
    // A new set, made current; its identifier.
    std::string createCurrentSet(const std::string& name);
    bool addToSet(const std::string& setID, const std::string& serviceID);
    const std::vector<Set>& sets() const { return sets_; }

    void setPassword(const std::string& serviceID, PasswordType type, const std::string& text);
    void removePassword(const std::string& serviceID, PasswordType type);

    const std::string& lastError() const { return lastError_; }
    ErrorKind lastErrorKind() const { return errorKind_; }

protected:
    struct SecretChange {
        std::string serviceID{};
        PasswordType type;
        std::optional<std::string> text{}; // none removes it
    };
    void fail(std::string text, ErrorKind kind = ErrorKind::fault);
    void clearStaged();

    std::vector<Service> services_;
    std::vector<Set> sets_;
    std::optional<std::string> currentSet_{};
    std::vector<SecretChange> secretChanges_;
    // Services removed since the last commit, for secrets that go with them.
    std::vector<std::string> removed_{};

private:
    std::string lastError_{};
    ErrorKind errorKind_ = ErrorKind::fault;
};

} // namespace qarvo
