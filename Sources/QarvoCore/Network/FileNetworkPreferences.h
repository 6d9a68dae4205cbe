#pragma once
// Network preferences kept in one JSON file, for tests: services, sets and the computer's
// interfaces in the file, secrets in a 0600 file beside it ("<file>.secrets", never in the JSON),
// flock on "<file>.lock" between writers, temp file + rename for each commit. It refuses a service
// name another service of the same set has, and refuses authorisation as often as
// "<file>.authorization" says ({"deny": times}; "requests" counts the requests).
#include "Network/NetworkPreferences.h"
#include "Platform/UniqueFd.h"

#include <filesystem>

namespace qarvo {

class FileNetworkPreferences final : public NetworkPreferences {
public:
    // Reads the file (a missing file is an empty store). Throws std::runtime_error when it is damaged.
    explicit FileNetworkPreferences(std::filesystem::path file);
    ~FileNetworkPreferences() override;

    // Counts one request in the file; false when the file says to refuse it.
    static bool authorize(const std::filesystem::path& file);

    std::vector<Interface> interfaces() override { return interfaces_; }
    bool lock() override;
    void unlock() override;
    bool commit() override;
    void synchronize() override;
    bool setServiceName(const std::string& id, const std::string& name) override;

    // The stored secret, for tests of what was written.
    static std::optional<std::string> storedSecret(const std::filesystem::path& file,
                                                   const std::string& serviceID, PasswordType type);

private:
    static nlohmann::json read(const std::filesystem::path& path);
    bool writeSecrets();

    std::filesystem::path file_;
    nlohmann::json document_;
    std::vector<Interface> interfaces_;
    UniqueFd lockFd_;
};

} // namespace qarvo
