/*
 * Keeps the process-wide record of portable mode in one function-local static that the accessors
 * and the mode switches share. Entering or leaving rewrites the file, both store pointers and the
 * password map together, while the save-suppression flag is independent of the mode and survives
 * either switch. interceptSave looks only at that flag and at the identity of the stores.
 */
#include "Settings/PortableSettings.h"

#include "Settings/HostStore.h"
#include "Settings/OptionStore.h"

namespace qarvo {

namespace {

struct State {
    std::optional<std::filesystem::path> iniURL;
    bool saveSuppressed = false;
    std::map<std::string, std::string> passwords;
    HostStore* hostStore = nullptr;
    OptionStore* optionStore = nullptr;
};

State& state() {
    static State s;
    return s;
}

} // namespace

const std::optional<std::filesystem::path>& PortableSettings::iniURL() {
    return state().iniURL;
}

bool PortableSettings::saveSuppressed() {
    return state().saveSuppressed;
}

void PortableSettings::setSaveSuppressed(bool suppressed) {
    state().saveSuppressed = suppressed;
}

std::map<std::string, std::string>& PortableSettings::passwords() {
    return state().passwords;
}

bool PortableSettings::interceptSave(const HostStore* hostStore, const OptionStore* optionStore) {
    // Only the shared stores, by identity: a store a test or an import made for itself still saves.
    if (saveSuppressed() && (HostStore::isShared(hostStore) || OptionStore::isShared(optionStore)))
        return true;
    return false;
}

void PortableSettings::enterPortableMode(std::filesystem::path ini, HostStore* hostStore,
                                         OptionStore* optionStore) {
    State& s = state();
    s.iniURL = std::move(ini);
    s.hostStore = hostStore;
    s.optionStore = optionStore;
    // Passwords gathered under an earlier file must not answer lookups for the new one, so the map
    // starts over on each entry.
    s.passwords = {};
}

void PortableSettings::leavePortableMode() {
    State& s = state();
    s.iniURL.reset();
    s.hostStore = nullptr;
    s.optionStore = nullptr;
    s.passwords = {};
}

} // namespace qarvo
