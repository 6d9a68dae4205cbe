// NetworkConnection::connect: the decision and wait rules for bringing a host's service up.
#include "Network/NetworkConnection.h"

#include <algorithm>

namespace qarvo {

namespace {

// A start that the system ignores is repeated at most this often while the service shows no sign of life.
constexpr double restartInterval = 1.0;
// A service that never leaves "Disconnected" is given up after this long.
constexpr double lifeSignWait = 8.0;

// The per-call state of the wait after a start.
struct StartWatch {
    WaitClock& clock;
    std::string id;
    double startedAt = clock.now();
    double lastStart = startedAt;
    bool moved = false;

    bool done(const std::optional<NetworkConnection::Service>& service) {
        if (!service) return true;
        if (service->status != "Disconnected") moved = true;
        if (!moved && clock.now() - lastStart >= restartInterval) {
            lastStart = clock.now();
            NetworkConnection::start(id);
        }
        if (service->status == "Connected") return true;
        if (service->status != "Disconnected") return false;
        return moved || clock.now() - startedAt > lifeSignWait;
    }
};

} // namespace

bool NetworkConnection::connect(const std::string& name, Category category, bool explicitly, bool confirm,
                                double timeout, const AskReconnect& askReconnect, const Notice& notice,
                                WaitClock& clock) {
    const auto candidates = services(category);
    std::vector<Service> active;
    std::copy_if(candidates.begin(), candidates.end(), std::back_inserter(active),
                 [](const Service& s) { return s.isActive(); });
    const auto wanted =
        std::find_if(candidates.begin(), candidates.end(), [&](const Service& s) { return s.name == name; });
    if (!active.empty()) {
        if (!explicitly) return false;
        if (std::any_of(active.begin(), active.end(), [&](const Service& s) { return s.name == name; }))
            return false;
        if (confirm && !askReconnect()) return false;
        // An unknown name fails before anything is stopped: a typo must not end a working service.
        if (wanted == candidates.end()) throw Failure{Failure::Kind::notFound, name};
        disconnectAll(active, notice, clock);
    }
    if (wanted == candidates.end()) throw Failure{Failure::Kind::notFound, name};

    notice(Event::connecting);
    start(wanted->id);
    StartWatch watch{clock, wanted->id};
    const auto last = waitForService(
        wanted->id, [&](const std::optional<Service>& s) { return watch.done(s); }, timeout, clock);
    if (last && last->isConnected()) return true;
    throw Failure{Failure::Kind::failed, name};
}

} // namespace qarvo
