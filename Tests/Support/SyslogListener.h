#pragma once
// A datagram socket in the place of /dev/log for a program that logs through syslog from inside a
// chroot (sshd's own SFTP server): every message that arrives is kept, in order. Listens from
// construction to destruction on a thread of its own.
#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace qarvo::test {

class SyslogListener {
public:
    // Throws std::runtime_error when the socket cannot be made at `socketPath`.
    explicit SyslogListener(std::filesystem::path socketPath);
    ~SyslogListener();
    SyslogListener(const SyslogListener&) = delete;
    SyslogListener& operator=(const SyslogListener&) = delete;

    // The messages so far, one a line.
    std::string messages() const;

private:
    void listen();

    std::filesystem::path path_;
    int socket_ = -1;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::string messages_;
    std::thread thread_;
};

} // namespace qarvo::test
