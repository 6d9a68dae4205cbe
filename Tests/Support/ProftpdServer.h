#pragma once
// A real proftpd on a free loopback port for tests: its configuration, logs and the login's home
// folder live in a temporary folder; one test login ("test") whose home is root(). MLSD is on.
// Started by the constructor, which waits until the server answers; stopped by the destructor.
// The program is $QARVO_PROFTPD, else the copy scripts/setup unpacks, else proftpd on PATH.
#include "ChildProcess.h"
#include "TempDir.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qarvo::test {

class ProftpdServer {
public:
    static constexpr const char* user = "test";
    static constexpr const char* password = "qarvo-test";

    // Throws std::runtime_error when proftpd is missing or does not start. The extra directives
    // (such as "TimeoutIdle 2") follow the fixture's own. A port of 0 picks a free one; the
    // address is a local one the server listens on.
    explicit ProftpdServer(std::vector<std::string> extraDirectives = {}, int port = 0,
                           std::string address = "127.0.0.1");
    ~ProftpdServer();

    // Directives that offer explicit TLS (AUTH TLS) with the test authority's certificate for
    // localhost and 127.0.0.1; plain logins stay allowed. Empty when mod_tls is not unpacked.
    static std::vector<std::string> explicitTLS();
    ProftpdServer(const ProftpdServer&) = delete;
    ProftpdServer& operator=(const ProftpdServer&) = delete;

    int port() const { return port_; }
    // The login's home folder, where an FTP session starts.
    const std::filesystem::path& root() const { return root_; }
    // "ftp://<address>:<port>/" followed by a path relative to root().
    std::string url(const std::string& relativePath = {}) const;
    std::string log() const;

private:
    void writeConfiguration(const std::vector<std::string>& extraDirectives);

    TempDir folder_{"qarvo-proftpd"};
    std::filesystem::path root_;
    std::string address_;
    int port_ = 0;
    std::unique_ptr<ChildProcess> process_;
};

} // namespace qarvo::test
