#pragma once
// The user-defaults store: a few named values kept in one JSON file (AppPaths::userDefaultsFile()).
// Every call reads or rewrites the small file under one lock, so any thread may use it and a test
// that moves the XDG folders sees its own file.
#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace qarvo {

class UserDefaults {
public:
    static UserDefaults& shared();

    std::optional<nlohmann::json> value(const std::string& key) const;
    std::string string(const std::string& key, const std::string& fallback = {}) const;
    bool boolean(const std::string& key, bool fallback = false) const;
    std::int64_t integer(const std::string& key, std::int64_t fallback = 0) const;

    // Writes the file at once (atomically). A write failure is returned as false, never thrown:
    // defaults are a convenience and the caller carries on with its value in memory.
    bool set(const std::string& key, nlohmann::json value);
    bool remove(const std::string& key);

private:
    nlohmann::json load() const;
    bool store(const nlohmann::json& all) const;
    mutable std::mutex mutex_;
};

} // namespace qarvo
