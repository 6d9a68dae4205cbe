/*
 * Keeps services, sets and pending secret changes in memory, where edits are plain vector
 * operations until a back end stores them. Services are found by a linear search on their
 * identifier, and sets refer to them by that identifier. A failure leaves its text and kind in one
 * shared slot, so a later failure overwrites an earlier one.
 */
#include "Network/NetworkPreferences.h"

#include "Settings/UUID.h"

#include <algorithm>

namespace qarvo {

// The pointer leads into the services vector, so adding or removing a service can invalidate it;
// null for an unknown identifier.
NetworkPreferences::Service* NetworkPreferences::service(const std::string& id) {
    const auto found =
        std::find_if(services_.begin(), services_.end(), [&](const Service& s) { return s.id == id; });
    return found == services_.end() ? nullptr : &*found;
}

std::string NetworkPreferences::createService(std::vector<Layer> stack, const std::string& id) {
    services_.push_back({id.empty() ? newServiceID() : id, "", std::move(stack)});
    return services_.back().id;
}

bool NetworkPreferences::removeService(const std::string& id) {
    if (!service(id)) {
        fail("service not found");
        return false;
    }
    std::erase_if(services_, [&](const Service& s) { return s.id == id; });
    // The sets drop the identifier too, so none keeps a reference to a service that is gone.
    for (auto& set : sets_)
        std::erase(set.services, id);
    removed_.push_back(id);
    return true;
}

bool NetworkPreferences::setServiceName(const std::string& id, const std::string& name) {
    Service* target = service(id);
    if (!target) return false;
    target->name = name;
    return true;
}

std::string NetworkPreferences::createCurrentSet(const std::string& name) {
    sets_.push_back({UUID::make(), name, {}});
    currentSet_ = sets_.back().id;
    return *currentSet_;
}

bool NetworkPreferences::addToSet(const std::string& setID, const std::string& serviceID) {
    for (auto& set : sets_) {
        if (set.id != setID) continue;
        // Adding a service twice leaves one entry and still succeeds.
        if (std::find(set.services.begin(), set.services.end(), serviceID) == set.services.end())
            set.services.push_back(serviceID);
        return true;
    }
    fail("set not found");
    return false;
}

void NetworkPreferences::setPassword(const std::string& serviceID, PasswordType type,
                                     const std::string& text) {
    // Appended without merging: two changes to one secret both stay, in call order.
    secretChanges_.push_back({serviceID, type, text});
}

void NetworkPreferences::removePassword(const std::string& serviceID, PasswordType type) {
    secretChanges_.push_back({serviceID, type, std::nullopt});
}

void NetworkPreferences::fail(std::string text, ErrorKind kind) {
    lastError_ = std::move(text);
    errorKind_ = kind;
}

std::string NetworkPreferences::newServiceID() const {
    return UUID::make();
}

void NetworkPreferences::clearStaged() {
    secretChanges_.clear();
    removed_.clear();
}

} // namespace qarvo
