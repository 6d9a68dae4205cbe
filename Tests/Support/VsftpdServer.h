#pragma once
// A vsftpd started by a test on a free loopback port with its own configuration: plain, explicit
// TLS (session reuse required on data connections) or implicit TLS; IPv4 or ::1; anonymous access
// to one temporary folder and a local test login chrooted into another. Stopped in the destructor.
#include "ChildProcess.h"
#include "TempDir.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace qarvo::test {

class VsftpdServer {
public:
    enum class Security { plain, explicitTLS, implicitTLS };
    enum class Certificate { trusted, selfSigned, wrongHost };

    struct Config {
        Security security = Security::plain;
        bool ipv6 = false;
        Certificate certificate = Certificate::trusted;
        int idleSessionTimeout = 300;
        // Further vsftpd settings, written after (and so overriding) the fixture's own.
        std::map<std::string, std::string> extra{};
    };

    VsftpdServer();
    explicit VsftpdServer(Config config);
    ~VsftpdServer();

    // vsftpd is installed and we may start it as root (it needs root to chroot and switch users).
    static bool available();
    static const std::string& userName();
    static const std::string& password();

    const std::string& host() const { return host_; }
    int port() const { return port_; }
    // What the anonymous user sees as "/" (read-only) and its writable folder "pub".
    std::filesystem::path anonymousRoot() const { return dir_ / "anon"; }
    // What the local test user sees as "/"; writable.
    std::filesystem::path userRoot() const { return dir_ / "home"; }
    // Every command and reply the server logged (PASS shown masked by vsftpd).
    std::string protocolLog() const;

private:
    void writeConfig(const Config& config);

    TempDir dir_{"qarvo-vsftpd"};
    std::string host_;
    int port_ = 0;
    std::unique_ptr<ChildProcess> process_;
};

} // namespace qarvo::test
