/*
 * Translates between flat entries and the layered services of a preference store. On a store
 * opened beforehand, save finds or builds the service, names it, merges the entry's fields into
 * the top layer and stages the secrets; load goes the other way and leaves the secrets unset.
 * Where the stored stack shows its kind, that kind decides which keys are used, not the entry's.
 * With commit set, save and remove lock the store, commit, apply and unlock; without it, locking
 * and committing are left to the caller. Failures reported by the store become Failure exceptions.
 */
#include "Network/NetworkServiceEditor.h"

#include "Network/NMNetworkPreferences.h"
#include "Platform/ProgramOverride.h"
#include "Platform/ScopeGuard.h"

#ifdef QARVO_TEST_MODES
#include "Network/FileNetworkPreferences.h"
#endif

#include <algorithm>
#include <cstdlib>

namespace qarvo {

namespace {

using Prefs = NetworkPreferences;
using Kind = NetworkServiceEditor::Kind;
using Failure = NetworkServiceEditor::Failure;

// Test builds keep services in a file the tests name instead of NetworkManager.
std::optional<std::string> testStore() {
#ifdef QARVO_TEST_MODES
    // A variable that is set but empty counts as unset.
    if (const char* path = std::getenv("QARVO_NETWORK_STORE"); path && *path) return std::string(path);
#endif
    return std::nullopt;
}

// The result may be null: authorizedPreferences turns that into a failure, readOnlyPreferences
// passes it on.
std::unique_ptr<Prefs> openStore(const std::optional<std::string>& file) {
#ifdef QARVO_TEST_MODES
    if (file) return std::make_unique<FileNetworkPreferences>(*file);
#else
    (void)file;
#endif
    return NMNetworkPreferences::open();
}

std::string text(const nlohmann::json& dictionary, const char* key) {
    // A missing key and a value that is not a string both read as empty, so an oddly typed value
    // does not throw.
    const auto found = dictionary.find(key);
    return found != dictionary.end() && found->is_string() ? found->get<std::string>() : std::string();
}

bool isAnyOf(const std::string& type, std::initializer_list<const std::string*> types) {
    return std::any_of(types.begin(), types.end(), [&](const std::string* t) { return *t == type; });
}

// The kind a stack stands for; none for services this editor does not handle (IKEv2 and other VPNs).
std::optional<Kind> kindOf(const Prefs::Service& service) {
    if (service.stack.empty()) return std::nullopt;
    const auto& top = service.stack[0].type;
    if (top == Prefs::ipsec) return Kind::ipsec;
    if (top != Prefs::ppp) return std::nullopt;
    // Empty when PPP stands alone, which then counts as a modem: {PPP, Ethernet} gives pppoe,
    // while {PPP, Modem} and {PPP} give modem.
    const std::string under = service.stack.size() > 1 ? service.stack[1].type : std::string();
    if (under == Prefs::l2tp) return Kind::l2tp;
    if (under == Prefs::ethernet || under == Prefs::wifi) return Kind::pppoe;
    return Kind::modem;
}

// Keys the entry sets replace theirs; every other key keeps its value.
void merge(nlohmann::json& dictionary, const nlohmann::json& updates) {
    // Indexing by key throws on a JSON array or scalar, so such a value is first replaced with an
    // empty object.
    if (!dictionary.is_object()) dictionary = nlohmann::json::object();
    for (const auto& [key, value] : updates.items())
        dictionary[key] = value;
}

nlohmann::json localIdentifier(const std::string& group) {
    if (group.empty()) return nlohmann::json::object();
    // Both keys come together or not at all, so this adds no type without a group.
    return {{"LocalIdentifier", group}, {"LocalIdentifierType", "KeyID"}};
}

// The kinds of interface a modem entry runs over.
bool isModemInterface(const std::string& type) {
    return isAnyOf(type, {&Prefs::modem, &Prefs::serial, &Prefs::bluetooth, &Prefs::wwan, &Prefs::cdma});
}

// An absent secret and an empty one both count as none. For IKEv2, writeConfiguration and
// writeSecrets share this test, so the authentication method and the secret to stage are chosen
// alike.
bool usesSharedSecret(const NetworkServiceEditor::Entry& entry) {
    return entry.secret && !entry.secret->empty();
}

void setInterfacePassword(Prefs& prefs, const std::string& serviceID, Prefs::PasswordType type,
                          const std::optional<std::string>& value) {
    // Staging nothing is what lets an entry from load, whose secrets are unset, be saved without
    // losing the stored ones.
    if (!value) return;
    if (value->empty())
        prefs.removePassword(serviceID, type);
    else
        prefs.setPassword(serviceID, type, *value);
}

} // namespace

// what() gets a fallback wording when there is no text; the text member itself stays empty, and
// equality compares that member.
NetworkServiceEditor::Failure::Failure(Kind kind, const std::string& text)
    : std::runtime_error(text.empty() ? "network service editor failure" : text), kind(kind), text(text) {}

std::optional<Kind> NetworkServiceEditor::kind(int rawValue) {
    // The range is checked before the cast: 4 gives ikev2, while 5 and -1 give none. A kind added
    // to the enum needs this bound raised and a place in allKinds.
    if (rawValue < 0 || rawValue > 4) return std::nullopt;
    return static_cast<Kind>(rawValue);
}

const std::vector<Kind>& NetworkServiceEditor::allKinds() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::vector<Kind> kinds{Kind::modem, Kind::pppoe, Kind::l2tp, Kind::ipsec, Kind::ikev2};
    return kinds;
}

NetworkConnection::Category NetworkServiceEditor::category(Kind kind) {
    return usesDevice(kind) ? NetworkConnection::Category::dialup : NetworkConnection::Category::vpn;
}

// Permission is asked for before the store is opened, so a refusal ends the call with
// notAuthorized whether or not the store could be opened.
std::unique_ptr<Prefs> NetworkServiceEditor::authorizedPreferences() {
    const auto store = testStore();
    try {
#ifdef QARVO_TEST_MODES
        if (store && !FileNetworkPreferences::authorize(*store)) throw Failure(Failure::Kind::notAuthorized);
#endif
        if (!store && !NMNetworkPreferences::mayModify()) throw Failure(Failure::Kind::notAuthorized);
        auto prefs = openStore(store);
        if (!prefs) throw Failure(Failure::Kind::failed, notRunning);
        return prefs;
    } catch (const Failure&) {
        // Failure is itself a std::exception; without this rethrow the next handler would turn
        // notAuthorized into failed.
        throw;
    } catch (const std::exception& error) {
        throw Failure(Failure::Kind::failed, error.what());
    }
}

std::unique_ptr<Prefs>
NetworkServiceEditor::readOnlyPreferences(const std::optional<std::string>& identifier) {
    try {
        // A given identifier counts only while program overrides are enabled; otherwise it is
        // dropped and the default choice of store applies.
        return openStore(identifier && ProgramOverride::enabled() ? identifier : testStore());
    } catch (const std::exception&) {
        // An exception while opening ends like a store that is not there, so callers have just
        // null to check for.
        return nullptr;
    }
}

std::vector<NetworkServiceEditor::Device> NetworkServiceEditor::devices(Kind kind) {
    if (!usesDevice(kind)) return {};
    const auto prefs = readOnlyPreferences();
    if (!prefs) return {};
    std::vector<Device> result;
    for (const auto& interface : prefs->interfaces()) {
        // An interface without a bsdName could not be chosen later, since makeService finds the
        // device by that name.
        if (interface.type.empty() || interface.bsdName.empty()) continue;
        const bool fits = kind == Kind::modem ? isModemInterface(interface.type)
                                              : isAnyOf(interface.type, {&Prefs::ethernet, &Prefs::wifi});
        if (!fits) continue;
        // With bsdName "ttyUSB0" and displayName "Phone" the list shows "Phone (ttyUSB0)"; without
        // a displayName it shows "ttyUSB0 (ttyUSB0)".
        const auto& shown = interface.displayName.empty() ? interface.bsdName : interface.displayName;
        result.push_back(
            {interface.bsdName, shown + " (" + interface.bsdName + ")", interface.type == Prefs::cdma});
    }
    return result;
}

bool NetworkServiceEditor::createsIKEv2() {
    const auto prefs = readOnlyPreferences();
    // Also false when no store can be reached, so an unreachable store looks the same as one
    // without IKEv2.
    return prefs && prefs->keepsIKEv2();
}

std::optional<NetworkServiceEditor::Entry> NetworkServiceEditor::load(const std::string& serviceID,
                                                                      NetworkPreferences* prefs) {
    // Null is accepted, so the result of readOnlyPreferences can be passed straight in.
    if (!prefs) return std::nullopt;
    const Prefs::Service* service = prefs->service(serviceID);
    if (!service) return std::nullopt;
    const auto kind = kindOf(*service);
    if (!kind) return std::nullopt;
    Entry entry{.serviceID = serviceID, .name = service->name, .kind = *kind};
    const auto& top = service->stack[0];
    if (*kind == Kind::ipsec) {
        entry.address = text(top.configuration, "RemoteAddress");
        entry.user = text(top.configuration, "XAuthName");
        entry.group = text(top.configuration, "LocalIdentifier");
        return entry;
    }
    entry.address = text(top.configuration, "CommRemoteAddress");
    entry.user = text(top.configuration, "AuthName");
    // An L2TP entry has no group: the plug-in has none, and a save drops a stored one.
    if (*kind != Kind::l2tp && service->stack.size() > 1) entry.device = service->stack[1].bsdName;
    return entry;
}

bool NetworkServiceEditor::takesAsEdit(const Entry& entry, const std::string& serviceID,
                                       NetworkPreferences& prefs) {
    const Prefs::Service* service = prefs.service(serviceID);
    if (!service || service->stack.empty()) return false;
    // kindOf gives none for IKEv2, so that type is recognised here first. Other stacks without a
    // kind stay none, which equals no entry kind and is therefore refused.
    const auto kind = service->stack[0].type == Prefs::ikev2 ? Kind::ikev2 : kindOf(*service);
    if (kind != entry.kind) return false;
    // The device is the layer under the top one: a PPPoE entry for "eth1" is refused when that
    // layer is "eth0".
    return !usesDevice(entry.kind) ||
           (service->stack.size() > 1 && service->stack[1].bsdName == entry.device);
}

bool NetworkServiceEditor::dialsNumber(const std::string& serviceID) {
    const auto prefs = readOnlyPreferences();
    const Prefs::Service* service = prefs ? prefs->service(serviceID) : nullptr;
    // False as well when the store or the service cannot be found, or when nothing lies under the
    // top layer.
    return service && service->stack.size() > 1 && service->stack[1].type == Prefs::cdma;
}

// Stages a new service and puts it in the current set. The stack is settled first, so an unknown
// device or an unsupported IKEv2 throws before anything is staged.
NetworkPreferences::Service& NetworkServiceEditor::makeService(const Entry& entry, NetworkPreferences& prefs,
                                                               const std::string& id) {
    std::vector<Prefs::Layer> stack;
    switch (entry.kind) {
    case Kind::l2tp:
        stack = {{Prefs::ppp}, {Prefs::l2tp}, {Prefs::ipv4}};
        break;
    case Kind::ipsec:
        stack = {{Prefs::ipsec}, {Prefs::ipv4}};
        break;
    case Kind::ikev2:
        if (!prefs.keepsIKEv2()) throw Failure(Failure::Kind::failed, "IKEv2");
        stack = {{Prefs::ikev2}};
        break;
    case Kind::modem:
    case Kind::pppoe: {
        const auto interfaces = prefs.interfaces();
        const auto device =
            std::find_if(interfaces.begin(), interfaces.end(),
                         [&](const Prefs::Interface& i) { return i.bsdName == entry.device; });
        if (device == interfaces.end()) throw Failure(Failure::Kind::noDevice);
        // The type is taken from the store's interface, as the entry holds just the device's name.
        // kindOf later reads this type to tell PPPoE from a modem.
        stack = {{Prefs::ppp}, {device->type, device->bsdName}};
        break;
    }
    }
    const auto made = prefs.createService(std::move(stack), id);
    // A store without a current set gets one here, so that the new service has a set to belong to.
    const auto set = prefs.currentSet() ? *prefs.currentSet() : prefs.createCurrentSet("Automatic");
    if (!prefs.addToSet(set, made)) fail(prefs);
    // Looked up again by identifier once the changes are made; the reference holds until the
    // services vector changes.
    return *prefs.service(made);
}

void NetworkServiceEditor::writeConfiguration(const Entry& entry, NetworkPreferences::Service& service,
                                              NetworkPreferences& prefs) {
    auto& top = service.stack[0];
    // An existing service is written by its own kind even if the entry names another: an L2TP
    // stack gets L2TP keys from a modem entry. An IKEv2 stack yields no kind, so there the entry's
    // kind decides.
    switch (kindOf(service).value_or(entry.kind)) {
    case Kind::ipsec:
        merge(top.configuration, {{"RemoteAddress", entry.address},
                                  {"AuthenticationMethod", "SharedSecret"},
                                  {"XAuthEnabled", 1},
                                  {"XAuthName", entry.user}});
        merge(top.configuration, localIdentifier(entry.group));
        return;
    case Kind::l2tp: {
        merge(top.configuration, {{"CommRemoteAddress", entry.address}, {"AuthName", entry.user}});
        // value() returns a copy, so the edited dictionary has to be put back below. Working on
        // the stored one keeps its other keys.
        nlohmann::json ipsec = top.extended.value("IPSec", nlohmann::json::object());
        merge(ipsec, {{"AuthenticationMethod", "SharedSecret"}});
        // Any save drops a group stored before: NetworkManager's plug-in fails on it.
        ipsec.erase("LocalIdentifier");
        ipsec.erase("LocalIdentifierType");
        top.extended["IPSec"] = ipsec;
        return;
    }
    case Kind::modem:
    case Kind::pppoe:
        merge(top.configuration, {{"CommRemoteAddress", entry.address}, {"AuthName", entry.user}});
        return;
    case Kind::ikev2:
        // The keys of the IKEv2 profile, so the store sees the entry as the profile would show it.
        merge(top.configuration, {{"RemoteAddress", entry.address},
                                  {"RemoteIdentifier", entry.group},
                                  {"LocalIdentifier", entry.user},
                                  {"AuthenticationMethod", usesSharedSecret(entry) ? "SharedSecret" : "None"},
                                  {"AuthName", entry.user}});
        return;
    }
    (void)prefs;
}

void NetworkServiceEditor::writeSecrets(const Entry& entry, const NetworkPreferences::Service& service,
                                        NetworkPreferences& prefs) {
    // Chosen in the same way as in writeConfiguration, so the secrets match the keys written
    // there.
    switch (kindOf(service).value_or(entry.kind)) {
    case Kind::l2tp:
        setInterfacePassword(prefs, service.id, Prefs::PasswordType::ipsecSharedSecret, entry.secret);
        setInterfacePassword(prefs, service.id, Prefs::PasswordType::ppp, entry.password);
        return;
    case Kind::ipsec:
        setInterfacePassword(prefs, service.id, Prefs::PasswordType::ipsecSharedSecret, entry.secret);
        // The user's password is staged as xauth here, not ppp, because this stack has no PPP
        // layer and the user name is kept under XAuthName.
        setInterfacePassword(prefs, service.id, Prefs::PasswordType::xauth, entry.password);
        return;
    case Kind::modem:
    case Kind::pppoe:
        setInterfacePassword(prefs, service.id, Prefs::PasswordType::ppp, entry.password);
        return;
    case Kind::ikev2:
        // One secret: the shared secret, or else the user's password for signing in.
        if (usesSharedSecret(entry))
            setInterfacePassword(prefs, service.id, Prefs::PasswordType::ipsecSharedSecret, entry.secret);
        else
            setInterfacePassword(prefs, service.id, Prefs::PasswordType::xauth, entry.password);
        return;
    }
}

std::string NetworkServiceEditor::save(const Entry& entry, NetworkPreferences& prefs, bool commit,
                                       const std::string& newID) {
    // fail throws before the guard exists, so a lock that was not obtained is not released. After
    // that the guard unlocks on a normal return and on an exception alike.
    if (commit && !prefs.lock()) fail(prefs);
    ScopeGuard unlock([&prefs]() noexcept { prefs.unlock(); });
    // Without commit this call took no lock, so it must not release one that its caller may hold.
    if (!commit) unlock.dismiss();
    Prefs::Service* service = nullptr;
    if (entry.serviceID) {
        service = prefs.service(*entry.serviceID);
        if (!service) throw Failure(Failure::Kind::failed, "service not found");
    } else {
        service = &makeService(entry, prefs, newID);
    }
    // A refused name is a failure: the service must not be stored under a name the user did not give.
    if (!prefs.setServiceName(service->id, entry.name)) fail(prefs);
    // Checked before writeConfiguration, which takes the first layer without looking. Stacks from
    // makeService have at least one layer, so this concerns stored services.
    if (service->stack.empty()) throw Failure(Failure::Kind::failed, "service has no interface");
    writeConfiguration(entry, *service, prefs);
    // Staged with the change: the store writes them only once the commit has succeeded.
    if (commit) writeSecrets(entry, *service, prefs);
    // Copied before the commit, so the result does not depend on the service pointer staying valid
    // through it.
    const std::string id = service->id;
    if (commit) {
        // fail does not return, so apply runs after a successful commit only.
        if (!prefs.commit()) fail(prefs);
        prefs.apply();
    }
    return id;
}

void NetworkServiceEditor::remove(const std::string& serviceID, NetworkPreferences& prefs, bool commit) {
    if (commit && !prefs.lock()) fail(prefs);
    ScopeGuard unlock([&prefs]() noexcept { prefs.unlock(); });
    if (!commit) unlock.dismiss();
    // Checked before anything is staged, so an unknown identifier leaves no secret removals behind
    // in the store object.
    if (!prefs.service(serviceID)) throw Failure(Failure::Kind::failed, "service not found");
    // All three kinds are staged for removal without asking which of them the service has. As in
    // save, secrets are touched only when this call also commits.
    if (commit)
        for (auto type :
             {Prefs::PasswordType::ppp, Prefs::PasswordType::ipsecSharedSecret, Prefs::PasswordType::xauth})
            prefs.removePassword(serviceID, type);
    if (!prefs.removeService(serviceID)) fail(prefs);
    if (commit) {
        if (!prefs.commit()) fail(prefs);
        prefs.apply();
    }
}

// Reads the error the store recorded last, so it belongs directly after the failed call, before
// another failure can replace it. A refusal drops the store's text; the other kinds carry it
// along.
void NetworkServiceEditor::fail(const NetworkPreferences& prefs) {
    switch (prefs.lastErrorKind()) {
    case Prefs::ErrorKind::refusal:
        throw Failure(Failure::Kind::notAuthorized);
    case Prefs::ErrorKind::noAnswer:
        throw Failure(Failure::Kind::noAnswer, prefs.lastError());
    case Prefs::ErrorKind::identifierTaken:
        throw Failure(Failure::Kind::identifierTaken, prefs.lastError());
    case Prefs::ErrorKind::fault:
        break;
    }
    // Placed after the switch, so that a value outside the listed kinds also ends in a throw, as a
    // function marked noreturn must not return.
    throw Failure(Failure::Kind::failed, prefs.lastError());
}

} // namespace qarvo
