#pragma once
// A NetworkManager stand-in for tests: python-dbusmock's NetworkManager template on a private
// bus that DBUS_SYSTEM_BUS_ADDRESS names, never the machine's own. The bus lives as long as the test
// program; each object starts a fresh NetworkManager on it and stops it when it goes.
#include "ChildProcess.h"

#include <memory>
#include <string>

namespace qarvo::test {

class NetworkManagerMock {
public:
    NetworkManagerMock();
    ~NetworkManagerMock();
    NetworkManagerMock(const NetworkManagerMock&) = delete;
    NetworkManagerMock& operator=(const NetworkManagerMock&) = delete;

    // False (with a test failure) when the bus or the stand-in could not be started.
    bool running() const { return running_; }
    // Adds a wired or wireless device with that interface name.
    void addEthernet(const std::string& interface);
    void addWiFi(const std::string& interface);
    // A connection's settings or secrets as GVariant text ("{'connection': {'id': <'DSL'>, ...}}").
    std::string settings(const std::string& path);
    std::string secrets(const std::string& path, const std::string& setting);
    // The object paths of the stored connections.
    std::string connections();

    static std::string busAddress();

private:
    std::string call(const std::string& path, const std::string& interface, const std::string& method,
                     const std::vector<std::string>& arguments);
    std::unique_ptr<ChildProcess> mock_;
    bool running_ = false;
};

} // namespace qarvo::test
