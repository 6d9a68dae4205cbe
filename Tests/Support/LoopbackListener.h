#pragma once
// A listening TCP socket on 127.0.0.1 or ::1 and a free port, to play the far side of a connection
// (a peer for a socket, or a scripted server's data connection). Closed in the destructor.
namespace qarvo::test {

class LoopbackListener {
public:
    explicit LoopbackListener(bool ipv6 = false);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int port() const { return port_; }
    // An accepted descriptor (the caller closes it), or -1 when none came within the wait (-1: none).
    int accept(int milliseconds = -1);

private:
    int fd_ = -1;
    int port_ = 0;
};

} // namespace qarvo::test
