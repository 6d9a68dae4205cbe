/*
 * Keeps no copy in memory: a getter parses the whole file, and a setter loads it, changes one key
 * and writes it all back. The public calls take the lock, which load and store leave to them
 * because the mutex is not recursive.
 */
#include "Platform/UserDefaults.h"

#include "Platform/AppPaths.h"
#include "Platform/AtomicFile.h"

#include <fstream>
#include <sstream>

namespace qarvo {

UserDefaults& UserDefaults::shared() {
    static UserDefaults instance;
    return instance;
}

nlohmann::json UserDefaults::load() const {
    std::ifstream in(AppPaths::userDefaultsFile(), std::ios::binary);
    if (!in) return nlohmann::json::object();
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions off, malformed text gives a discarded value, which is no object and so reads
    // as an empty store, like a missing file.
    nlohmann::json all = nlohmann::json::parse(text.str(), nullptr, false);
    return all.is_object() ? all : nlohmann::json::object();
}

bool UserDefaults::store(const nlohmann::json& all) const {
    try {
        AtomicFile::write(AppPaths::userDefaultsFile(), all.dump(2) + "\n", 0600);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::optional<nlohmann::json> UserDefaults::value(const std::string& key) const {
    std::lock_guard lock(mutex_);
    nlohmann::json all = load();
    auto it = all.find(key);
    // A stored null counts as absent.
    if (it == all.end() || it->is_null()) return std::nullopt;
    return *it;
}

std::string UserDefaults::string(const std::string& key, const std::string& fallback) const {
    auto v = value(key);
    return v && v->is_string() ? v->get<std::string>() : fallback;
}

bool UserDefaults::boolean(const std::string& key, bool fallback) const {
    auto v = value(key);
    return v && v->is_boolean() ? v->get<bool>() : fallback;
}

std::int64_t UserDefaults::integer(const std::string& key, std::int64_t fallback) const {
    auto v = value(key);
    // A value of another type gives the fallback: 3 is accepted, 3.0 and "3" are not.
    return v && v->is_number_integer() ? v->get<std::int64_t>() : fallback;
}

bool UserDefaults::set(const std::string& key, nlohmann::json value) {
    // One lock spans load and store, so two threads setting different keys cannot lose each
    // other's change.
    std::lock_guard lock(mutex_);
    nlohmann::json all = load();
    all[key] = std::move(value);
    return store(all);
}

bool UserDefaults::remove(const std::string& key) {
    std::lock_guard lock(mutex_);
    nlohmann::json all = load();
    all.erase(key);
    return store(all);
}

} // namespace qarvo
