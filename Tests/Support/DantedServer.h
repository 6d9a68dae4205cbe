#pragma once
// A danted SOCKS proxy started by a test on a free loopback port with its own configuration:
// SOCKS4/4a and SOCKS5, CONNECT and BIND, without authentication or with the system's user names
// and passwords. Its outside face is 127.0.0.1 too, so it reaches nothing but loopback.
#include "ChildProcess.h"
#include "TempDir.h"

#include <memory>
#include <string>

namespace qarvo::test {

class DantedServer {
public:
    enum class Method { none, username };

    explicit DantedServer(Method method = Method::none);
    ~DantedServer();

    // danted is installed and we are root (it starts as root and drops to nobody).
    static bool available();

    const std::string& host() const { return host_; }
    int port() const { return port_; }
    std::string log() const;

private:
    void writeConfig(Method method);

    TempDir dir_{"qarvo-danted"};
    std::string host_ = "127.0.0.1";
    int port_ = 0;
    std::unique_ptr<ChildProcess> process_;
};

} // namespace qarvo::test
