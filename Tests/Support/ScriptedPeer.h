#pragma once
// A loopback TCP peer of our own for replies no real server gives: the test's script runs on a
// thread against each accepted connection and sees exactly the lines the client sent.
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qarvo::test {

class ScriptedPeer {
public:
    class Connection {
    public:
        Connection(int fd, ScriptedPeer& owner) : fd_(fd), owner_(owner) {}
        // Sends the bytes as they are (the script writes its own CR LF).
        void send(const std::string& bytes);
        // One line without its CR LF; empty at the end of the stream.
        std::string readLine();
        void close();
        int fd() const { return fd_; }

    private:
        int fd_;
        ScriptedPeer& owner_;
        std::string pending_;
    };
    using Script = std::function<void(Connection&)>;

    // Listens on 127.0.0.1 (or ::1) and runs the script for each of `connections` connections in turn.
    explicit ScriptedPeer(Script script, int connections = 1, bool ipv6 = false);
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    int port() const { return port_; }
    // Every line the client sent, over all connections.
    std::vector<std::string> received() const;

private:
    void serve(Script script, int connections);

    int listener_ = -1;
    int port_ = 0;
    mutable std::mutex lock_;
    std::vector<std::string> received_;
    std::thread thread_;
};

} // namespace qarvo::test
