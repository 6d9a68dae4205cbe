#pragma once
// A private Secret Service for tests: a D-Bus session bus of our own with gnome-keyring-daemon
// unlocked by a test password, never the user's keyring. One per test process (the D-Bus client
// library caches its session connection), started on first use and stopped at exit.
#include <functional>
#include <map>
#include <string>

namespace qarvo::test {

class KeyringSession {
public:
    // Starts the bus and the keyring daemon once and points DBUS_SESSION_BUS_ADDRESS at them.
    // Fails the calling test (and returns false) when they cannot be started.
    static bool start();
    static std::string busAddress();
    // Every password item of the service in the running keyring: account → password.
    static std::map<std::string, std::string> items(const std::string& service);
};

// Runs the body with the private keyring in place; the test fails when it cannot be started.
void withKeyring(const std::function<void()>& body);

} // namespace qarvo::test
