/*
 * Keeps the accepted pairs of host and fingerprint in one process-wide set; both calls take its
 * lock, so connections on different threads can ask and add without racing.
 */
#include "Transport/AcceptedCertificates.h"

#include <mutex>
#include <set>
#include <utility>

namespace qarvo {
namespace {

struct Store {
    std::mutex lock;
    std::set<std::pair<std::string, std::string>> entries;
};

Store& store() {
    static Store shared;
    return shared;
}

} // namespace

bool AcceptedCertificates::contains(const std::string& host, const std::string& sha256Hex) {
    std::lock_guard guard(store().lock);
    return store().entries.count({host, sha256Hex}) > 0;
}

void AcceptedCertificates::insert(const std::string& host, const std::string& sha256Hex) {
    std::lock_guard guard(store().lock);
    // Adding a pair twice changes nothing.
    store().entries.insert({host, sha256Hex});
}

} // namespace qarvo
