#pragma once
// One blocking TCP connection with send and receive time-outs and an optional TLS layer: the
// control connection, every data connection and every SOCKS exchange run over it.
#include "Transport/Certificate.h"
#include "Transport/SocketAddress.h"
#include "Transport/SocketTarget.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

typedef struct ssl_st SSL;

namespace qarvo {

class Socket {
public:
    // When a wait must end, whatever trickles in before; none waits as long as the time-outs allow.
    using Deadline = std::optional<std::chrono::steady_clock::time_point>;

    // Resolves the name (any family) and connects to its addresses in order.
    static std::shared_ptr<Socket> connect(const std::string& host, int port, double timeout);
    // Tries the addresses in order; `host` is recorded as the peer name for TLS.
    static std::shared_ptr<Socket> connect(const std::vector<SocketAddress>& addresses,
                                           const std::string& host, double timeout);
    // Wraps an accepted descriptor (the listening side of an active data connection).
    static std::shared_ptr<Socket> adopt(int fd, const std::string& host, double timeout);

    ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    int fd() const { return fd_; }
    const std::string& host() const { return host_; }
    bool isTLS() const { return tls_ != nullptr; }
    // The system verified the certificate and the name; a certificate the user accepted does not count.
    bool isTrusted() const { return isTrusted_; }
    // The last startTLS failed because the certificate was refused (not because of the handshake).
    bool certificateRefused() const { return certificateRefused_; }

    // Told the text of a failed certificate check.
    std::function<void(const std::string&)> notice;
    std::optional<SocketTarget> target;
    bool isIPv6Net = false;

    std::optional<std::string> peerAddress() const;
    std::optional<SocketAddress> peerSocketAddress() const;

    // Receive and send time-outs; 0 or less means none.
    void setTimeout(double seconds);
    void setControlOptions(int keepAliveSeconds);
    void setNoDelay();

    // Returns 0 at the end of the stream. A reset fails, over TLS too: only an end is an end.
    size_t read(std::uint8_t* buffer, size_t capacity);
    // As read, but fails with the time-out message once the deadline has passed, even while bytes
    // keep arriving one by one.
    size_t read(std::uint8_t* buffer, size_t capacity, Deadline deadline);
    std::vector<std::uint8_t> readFully(size_t count);
    void write(std::span<const std::uint8_t> bytes);
    void write(const std::string& bytes) {
        write({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    }

    // Bulk data without passing through our memory (plain connections only), with the errors and
    // time-outs of read and write. Moves up to `most` received bytes into a pipe; 0 at the end.
    size_t spliceInto(int pipe, size_t most);
    // Sends up to `most` bytes of the file from `offset` on, advancing it; 0 when the file ended.
    size_t sendFile(int file, std::int64_t& offset, size_t most);
    // For a long TLS download: later receives take in many records at once.
    void widenTLSReads();

    // The TLS layer's output side: records are gathered and sent in batches, and all that is
    // gathered goes out on sendTLSOutput. False with errno set when a send fails.
    bool queueTLSOutput(std::span<const std::uint8_t> record);
    bool sendTLSOutput();

    // Without waiting: the peer closed (or the connection failed) and nothing is pending.
    bool isPeerClosed();
    // Whether bytes (or the end) can be read within the wait; counts bytes the TLS layer holds.
    bool waitReadable(int milliseconds);
    // The next byte without consuming it, when one arrives within the wait (plain connections).
    std::optional<std::uint8_t> peekByte(int milliseconds);

    // False when the read deadline passes before input arrives; the TLS transport asks it before
    // every receive, so a record that trickles in cannot stretch the wait.
    bool awaitInputBeforeDeadline();
    // The TLS transport met the end of the TCP stream. A close alert ends the TLS stream before
    // that, so a TLS stream that ended after it ended without the alert.
    void noteTransportEnd() { transportEnded_ = true; }
    bool endedWithoutCloseNotify() const { return tls_ && transportEnded_; }

    // Shuts the connection down both ways from any thread; a blocked read or write returns.
    void abort();
    void close();
    // Sends the TLS close alert; the descriptor stays open.
    void shutdownTLS();
    // Client handshake; the certificate decision is taken before any application byte is sent.
    void startTLS(const std::string& peerID, const TrustHandler& trust);
    // The handshake of a data connection: the system must trust its certificate, or it must be
    // the very certificate the user accepted for the control connection. Nobody is asked; another
    // certificate ends the connection with an error that says so.
    void startDataTLS(const std::string& peerID, const Socket& control);

private:
    Socket(int fd, std::string host) : fd_(fd), host_(std::move(host)) {}
    void evaluateTrust(SSL* ssl, const TrustHandler& trust, bool remembered);
    void handshake(const std::string& peerID, const TrustHandler& trust, bool remembered);
    size_t readTLS(std::uint8_t* buffer, size_t capacity);
    size_t readPlain(std::uint8_t* buffer, size_t capacity);
    size_t checkedReceive(ssize_t n);
    [[noreturn]] void failWrite(ssize_t n);
    void flushTLS();
    bool pollInput(int milliseconds);
    void releaseTLS();

    int fd_;
    const std::string host_;
    SSL* tls_ = nullptr;
    bool closed_ = false;
    std::mutex lock_;
    bool isTrusted_ = false;
    std::string acceptedFingerprint_; // the leaf's SHA-256 when the user, not the system, trusted it
    bool certificateRefused_ = false;
    Deadline readDeadline_;
    bool transportEnded_ = false;
    // Encrypted records waiting to go out together in one send.
    std::vector<std::uint8_t> tlsOutput_;
};

} // namespace qarvo
