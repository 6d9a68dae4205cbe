/*
 * Carries bytes over one stream descriptor, plain or through OpenSSL, and turns failures into
 * FTPError. A socket starts plain from connect or adopt; startTLS or startDataTLS runs the
 * handshake, judges the certificate and only then sets tls_, which switches read and write to TLS.
 * OpenSSL reaches the descriptor through a custom BIO that calls back into the same Socket, so the
 * read deadline and the output queue apply there too. For an orderly TLS end, shutdownTLS has to
 * come before close. A lock covers abort and close, so one thread can interrupt another that is
 * blocked.
 */
#include "Transport/Socket.h"

#include "Platform/ScopeGuard.h"
#include "Platform/StringHelpers.h"
#include "Session/FTPError.h"
#include "Session/SessionMessages.h"
#include "Settings/AppLanguage.h"
#include "Transport/AcceptedCertificates.h"
#include "Transport/SystemErrorText.h"
#include "Transport/TLSClientContext.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qarvo {
namespace {

// Zero or less means no limit, which poll spells -1. Otherwise 2.5 seconds becomes 2500, and huge
// values are capped before the cast to int could overflow.
int pollMilliseconds(double seconds) {
    if (seconds <= 0) return -1;
    return static_cast<int>(std::min(seconds * 1000.0, static_cast<double>(INT_MAX)));
}

std::string timedOutMessage() {
    return L("応答がありません (時間切れ)", "No response (timed out)");
}

// Records go out in batches of this size: one send for many records instead of one each.
constexpr size_t tlsBatch = 262144;

// The TLS layer's transport: our descriptor, sends without SIGPIPE, a time-out as a retry. Writes
// are gathered and sent on a flush, which OpenSSL asks for after handshake messages and alerts,
// and Socket::write after application data.
int bioWrite(BIO* bio, const char* data, int size) {
    // The result is all or nothing: either the whole piece is queued and size is returned, or none
    // of it is and OpenSSL keeps it.
    auto* socket = static_cast<Socket*>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    if (socket->queueTLSOutput({reinterpret_cast<const std::uint8_t*>(data), static_cast<size_t>(size)}))
        return size;
    // errno still comes from the failed send inside queueTLSOutput. A send time-out appears as
    // EAGAIN and is marked as a retry, not as a broken connection.
    if (errno == EAGAIN || errno == EWOULDBLOCK) BIO_set_retry_write(bio);
    return -1;
}

int bioRead(BIO* bio, char* data, int size) {
    auto* socket = static_cast<Socket*>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    // Without a deadline this returns at once, and the receive time-out set on the descriptor is
    // the limit.
    if (!socket->awaitInputBeforeDeadline()) {
        BIO_set_retry_read(bio);
        return -1;
    }
    const int fd = socket->fd();
    ssize_t n;
    do
        n = ::recv(fd, data, static_cast<size_t>(size), 0);
    while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) BIO_set_retry_read(bio);
    // OpenSSL is told to take a bare close as the end too; only here can the two be told apart.
    if (n == 0) socket->noteTransportEnd();
    return static_cast<int>(n);
}

long bioControl(BIO* bio, int command, long, void*) {
    // Flush is the one control request handled; the others get 0, meaning unsupported.
    if (command != BIO_CTRL_FLUSH) return 0;
    return static_cast<Socket*>(BIO_get_data(bio))->sendTLSOutput() ? 1 : 0;
}

// SIGPIPE held back for this thread while a call that cannot be told MSG_NOSIGNAL (sendfile)
// writes to a socket the peer may have closed; the failure comes back as EPIPE instead.
class QuietPipe {
public:
    QuietPipe() {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        // A SIGPIPE that was already pending belongs to someone else, so the destructor must know
        // not to swallow it.
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe, &old_);
    }
    ~QuietPipe() {
        if (!wasPending_) {
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            const timespec now{};
            // The zero time-out makes this a poll: it takes a SIGPIPE raised while blocked. It has
            // to happen before the old mask returns, or the signal would be delivered then.
            while (sigtimedwait(&pipe, nullptr, &now) == SIGPIPE) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    QuietPipe(const QuietPipe&) = delete;
    QuietPipe& operator=(const QuietPipe&) = delete;

private:
    sigset_t old_;
    bool wasPending_;
};

BIO_METHOD* socketBIOMethod() {
    // Built once, on first use, and shared by all connections for the life of the process. No
    // destroy callback is set, so freeing the BIO leaves the descriptor to Socket.
    static BIO_METHOD* method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "qarvo socket");
        BIO_meth_set_write(m, bioWrite);
        BIO_meth_set_read(m, bioRead);
        BIO_meth_set_ctrl(m, bioControl);
        BIO_meth_set_create(m, [](BIO* bio) {
            // OpenSSL refuses reads and writes on a BIO that is not marked as initialized.
            BIO_set_init(bio, 1);
            return 1;
        });
        return m;
    }();
    return method;
}

// Tells handshake whether to check the certificate against an IP address or a host name. The
// buffer has the IPv6 size, which also holds IPv4.
bool isAddressLiteral(const std::string& host) {
    unsigned char buffer[sizeof(in6_addr)];
    return ::inet_pton(AF_INET, host.c_str(), buffer) == 1 ||
           ::inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

std::string validationNotice(long code, const std::string& description) {
    char hex[16];
    // The mask keeps 32 bits, so the text has eight digits: code 18 gives 0x00000012.
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code & 0xffffffff));
    return L(std::string("証明書の検証エラー: ") + hex + ": ",
             std::string("Certificate validation error: ") + hex + ": ") +
           description;
}

std::vector<std::uint8_t> derBytes(X509* certificate) {
    // The first call only measures. The second writes and moves its pointer past the end, hence
    // the separate p instead of the vector's own pointer.
    const int size = i2d_X509(certificate, nullptr);
    if (size <= 0) return {};
    std::vector<std::uint8_t> der(static_cast<size_t>(size));
    unsigned char* p = der.data();
    i2d_X509(certificate, &p);
    return der;
}

std::string closedMessage() {
    return L("接続が切れました", "The connection was closed");
}

// One connect attempt; a socket in blocking mode again, or -1 with the reason updated.
int connectOne(const SocketAddress& address, int pollTimeout, std::string& reason) {
    const int protocol = address.family() == AF_UNIX ? 0 : IPPROTO_TCP; // a local proxy's socket
    int fd = ::socket(address.family(), SOCK_STREAM | SOCK_CLOEXEC, protocol);
    if (fd < 0) return -1;
    // Non-blocking mode lets poll limit the wait for the connection. The saved flags are put back
    // on success, because the rest of the class relies on blocking calls with socket time-outs.
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    if (::connect(fd, address.sockaddrPointer(), address.length()) != 0) {
        if (errno != EINPROGRESS) {
            reason = systemErrorText(errno);
            ::close(fd);
            return -1;
        }
        pollfd p{fd, POLLOUT, 0};
        int ready;
        do
            ready = ::poll(&p, 1, pollTimeout);
        while (ready < 0 && errno == EINTR);
        if (ready == 1) {
            // poll also reports a failed connect as ready, so SO_ERROR has to tell whether the
            // connection stands.
            int error = 0;
            socklen_t size = sizeof error;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
            if (error != 0) {
                reason = systemErrorText(error);
                ::close(fd);
                return -1;
            }
        } else {
            reason = ready == 0 ? L("時間内につながりませんでした", "Connection timed out")
                                : systemErrorText(errno);
            ::close(fd);
            return -1;
        }
    }
    ::fcntl(fd, F_SETFL, flags);
    return fd;
}

} // namespace

std::shared_ptr<Socket> Socket::connect(const std::string& host, int port, double timeout) {
    auto addresses = SocketAddress::resolve(host, port);
    if (addresses.empty())
        throw FTPError(L("ホスト " + host + " が見つかりません.", "Host " + host + " not found."));
    return connect(addresses, host, timeout);
}

// Tries the addresses in order and keeps the first that connects. The time-out applies to each
// attempt, so three silent addresses at 10 seconds can take 30. An empty list fails with the
// general reason and the host name.
std::shared_ptr<Socket> Socket::connect(const std::vector<SocketAddress>& addresses, const std::string& host,
                                        double timeout) {
    std::string reason = L("つながりません", "Cannot connect");
    const int pollTimeout = pollMilliseconds(timeout);
    for (const auto& address : addresses) {
        const int fd = connectOne(address, pollTimeout, reason);
        if (fd < 0) continue;
        std::shared_ptr<Socket> socket(new Socket(fd, host));
        socket->setTimeout(timeout);
        socket->target = SocketTarget::address(address);
        socket->isIPv6Net = address.isIPv6();
        return socket;
    }
    const std::string where = addresses.empty() ? host : addresses.front().addressPortString();
    throw FTPError(
        L(where + " につながりません (" + reason + ")", "Cannot connect to " + where + " (" + reason + ")"));
}

// Takes over the descriptor: close or the destructor will close it. Unlike connect, it leaves
// target and isIPv6Net alone.
std::shared_ptr<Socket> Socket::adopt(int fd, const std::string& host, double timeout) {
    std::shared_ptr<Socket> socket(new Socket(fd, host));
    socket->setTimeout(timeout);
    return socket;
}

Socket::~Socket() {
    // SSL_free sends nothing, so it can follow the close. A peer sees a close alert only if
    // shutdownTLS ran earlier.
    close();
    releaseTLS();
}

void Socket::releaseTLS() {
    if (tls_) SSL_free(tls_);
    tls_ = nullptr;
}

std::optional<SocketAddress> Socket::peerSocketAddress() const {
    sockaddr_storage storage{};
    socklen_t size = sizeof storage;
    if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&storage), &size) != 0) return std::nullopt;
    return SocketAddress(reinterpret_cast<sockaddr*>(&storage), size);
}

std::optional<std::string> Socket::peerAddress() const {
    auto address = peerSocketAddress();
    if (!address) return std::nullopt;
    auto text = address->addressString();
    if (text == "?") return std::nullopt;
    return text;
}

// Splits the time for the kernel: 2.5 becomes 2 seconds and 500000 microseconds. Zero, and
// negatives raised to it, mean waiting without limit. The same value limits receives and sends,
// and expiry appears as EAGAIN.
void Socket::setTimeout(double seconds) {
    if (seconds < 0) seconds = 0;
    timeval interval{};
    interval.tv_sec = static_cast<time_t>(seconds);
    interval.tv_usec = static_cast<suseconds_t>((seconds - std::floor(seconds)) * 1000000.0);
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &interval, sizeof interval);
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &interval, sizeof interval);
}

// Urgent data stays inline in the stream and small commands go out without delay. With a positive
// argument, probes start after that many idle seconds and repeat every second, since on also
// serves as the interval of 1.
void Socket::setControlOptions(int keepAliveSeconds) {
    const int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_OOBINLINE, &on, sizeof on);
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ::setsockopt(fd_, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    if (keepAliveSeconds > 0) {
        ::setsockopt(fd_, IPPROTO_TCP, TCP_KEEPIDLE, &keepAliveSeconds, sizeof keepAliveSeconds);
        ::setsockopt(fd_, IPPROTO_TCP, TCP_KEEPINTVL, &on, sizeof on);
    }
}

void Socket::setNoDelay() {
    const int on = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

size_t Socket::read(std::uint8_t* buffer, size_t capacity) {
    return tls_ ? readTLS(buffer, capacity) : readPlain(buffer, capacity);
}

size_t Socket::read(std::uint8_t* buffer, size_t capacity, Deadline deadline) {
    // The guard clears the deadline even when the read throws; otherwise a later read without one
    // would inherit it, already expired.
    ScopeGuard clearDeadline([this]() noexcept { readDeadline_.reset(); });
    readDeadline_ = deadline;
    return read(buffer, capacity);
}

bool Socket::awaitInputBeforeDeadline() {
    if (!readDeadline_) return true;
    // Rounded up, so 0.3 ms left waits 1 ms; rounding down would give poll a zero wait while time
    // remains. Once the deadline has passed the answer is false, even if input is there.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(*readDeadline_ - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    // The descriptor itself: bytes the TLS layer holds do not satisfy a receive it asks for.
    return pollInput(static_cast<int>(std::min<std::int64_t>(left.count(), INT_MAX)));
}

size_t Socket::readPlain(std::uint8_t* buffer, size_t capacity) {
    if (!awaitInputBeforeDeadline()) throw FTPError(timedOutMessage());
    ssize_t n;
    do
        n = ::recv(fd_, buffer, capacity, 0);
    while (n < 0 && errno == EINTR);
    return checkedReceive(n);
}

// Moves bytes from the socket into a pipe inside the kernel. They are taken as they arrive on the
// wire, without passing through the TLS layer. Returns 0 at the end of the stream.
size_t Socket::spliceInto(int pipe, size_t most) {
    if (!awaitInputBeforeDeadline()) throw FTPError(timedOutMessage());
    ssize_t n;
    do
        n = ::splice(fd_, nullptr, pipe, nullptr, most, SPLICE_F_MOVE | SPLICE_F_MORE);
    while (n < 0 && errno == EINTR);
    return checkedReceive(n);
}

// Reads errno, so it must directly follow the system call. Zero passes through as the end of the
// stream, and EAGAIN is the receive time-out.
size_t Socket::checkedReceive(ssize_t n) {
    if (n >= 0) return static_cast<size_t>(n);
    if (errno == EAGAIN || errno == EWOULDBLOCK) throw FTPError(timedOutMessage());
    const std::string text = systemErrorText(errno);
    throw FTPError(L("読み込みに失敗しました (" + text + ")", "Read failed (" + text + ")"));
}

void Socket::widenTLSReads() {
    // The read buffer can only be replaced while it holds nothing; otherwise it stays as it is.
    if (tls_ && SSL_free_buffers(tls_) == 1) SSL_set_default_read_buffer_len(tls_, tlsBatch);
}

size_t Socket::readTLS(std::uint8_t* buffer, size_t capacity) {
    // close leaves tls_ set until the destructor, so a read after it still comes here and is
    // answered as the end of the stream.
    if (fd_ < 0) return 0;
    size_t count = 0;
    // SSL_get_error also looks at this thread's error queue, and the SYSCALL case below looks at
    // errno. Leftovers in either would make this read look like a different failure.
    ERR_clear_error();
    errno = 0;
    if (SSL_read_ex(tls_, buffer, capacity, &count) == 1) return count;
    // Saved at once, before another call can change it.
    const int error = errno;
    const int status = SSL_get_error(tls_, 0);
    switch (status) {
    case SSL_ERROR_ZERO_RETURN: // a close alert, or (as the context is set up) a bare end of stream
        return 0;
    case SSL_ERROR_SYSCALL: {
        // A reset loses whatever was still on its way: an error, as without TLS.
        if (error == 0) return 0;
        const std::string text = systemErrorText(error);
        throw FTPError(L("読み込みに失敗しました (" + text + ")", "Read failed (" + text + ")"));
    }
    case SSL_ERROR_WANT_READ:
    case SSL_ERROR_WANT_WRITE: // the receive time-out or the read deadline ran out
        throw FTPError(timedOutMessage());
    default:
        throw FTPError(L("TLS の読み込みに失敗しました (" + std::to_string(status) + ")",
                         "TLS read failed (" + std::to_string(status) + ")"));
    }
}

// Asks for no more than is still missing, so it never reads past count. A stream that ends early
// is an error, not a short result; a count of 0 reads nothing.
std::vector<std::uint8_t> Socket::readFully(size_t count) {
    std::vector<std::uint8_t> bytes(count);
    size_t done = 0;
    while (done < count) {
        const size_t n = read(bytes.data() + done, count - done);
        if (n == 0) throw FTPError(closedMessage());
        done += n;
    }
    return bytes;
}

// Returns once every byte has been handed to the kernel. A plain send may take only part: of 1000
// bytes with 400 accepted, the loop goes on with 600.
void Socket::write(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        if (tls_) {
            size_t written = 0;
            ERR_clear_error();
            if (SSL_write_ex(tls_, bytes.data(), bytes.size(), &written) != 1) {
                const std::string status = std::to_string(SSL_get_error(tls_, 0));
                throw FTPError(
                    L("TLS の書き込みに失敗しました (" + status + ")", "TLS write failed (" + status + ")"));
            }
            bytes = bytes.subspan(written);
            continue;
        }
        ssize_t n;
        do
            n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        while (n < 0 && errno == EINTR);
        if (n <= 0) failWrite(n);
        bytes = bytes.subspan(static_cast<size_t>(n));
    }
    // SSL_write_ex may leave finished records in tlsOutput_. Without this flush a short command
    // could sit there while the caller waits for its answer.
    if (tls_ && !sendTLSOutput()) failWrite(-1);
}

// One sendfile call, which may move less than most; callers continue from the updated offset. It
// writes file bytes straight to the descriptor, past the TLS layer. Zero means nothing was left to
// read at that offset.
size_t Socket::sendFile(int file, std::int64_t& offset, size_t most) {
    off_t at = offset;
    ssize_t n;
    {
        QuietPipe quiet;
        do
            n = ::sendfile(fd_, file, &at, most);
        while (n < 0 && errno == EINTR);
    }
    if (n < 0) failWrite(n);
    offset = at;
    return static_cast<size_t>(n);
}

void Socket::failWrite(ssize_t n) {
    const std::string text = n < 0 ? systemErrorText(errno) : closedMessage();
    throw FTPError(L("書き込みに失敗しました (" + text + ")", "Write failed (" + text + ")"));
}

// Gathers encrypted output up to tlsBatch. With 250000 bytes queued, a piece of 16000 would pass
// 262144, so the queue is sent first and the piece then starts a new one. On false, errno tells
// bioWrite why.
bool Socket::queueTLSOutput(std::span<const std::uint8_t> record) {
    // A record is taken only once there is room, so a failed send never leaves half of it queued
    // for OpenSSL to hand over again.
    if (tlsOutput_.size() + record.size() > tlsBatch && !sendTLSOutput()) return false;
    tlsOutput_.insert(tlsOutput_.end(), record.begin(), record.end());
    return true;
}

bool Socket::sendTLSOutput() {
    size_t sent = 0;
    // Runs on every way out, so the queue keeps exactly the unsent bytes. If 30000 are queued and
    // 20000 go out before a time-out, the next call starts with the remaining 10000.
    ScopeGuard dropSent([&]() noexcept {
        tlsOutput_.erase(tlsOutput_.begin(), tlsOutput_.begin() + static_cast<std::ptrdiff_t>(sent));
    });
    while (sent < tlsOutput_.size()) {
        const ssize_t n = ::send(fd_, tlsOutput_.data() + sent, tlsOutput_.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A send of zero sets no errno, but the callers read it to explain the failure.
            if (n == 0) errno = EPIPE;
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Looks without waiting or consuming. Unread bytes hide an end that lies behind them, so the
// answer is then false; silence also counts as open.
bool Socket::isPeerClosed() {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 0) != 1) return false;
    std::uint8_t byte;
    const ssize_t n = ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

bool Socket::waitReadable(int milliseconds) {
    // Counts what the TLS layer read ahead but has not decrypted yet: poll cannot see it.
    return (tls_ && SSL_has_pending(tls_)) || pollInput(milliseconds);
}

// A hang-up or socket error also makes poll return 1, so true means that a receive would not
// block, not that data has arrived. A negative time waits without limit.
bool Socket::pollInput(int milliseconds) {
    pollfd p{fd_, POLLIN, 0};
    int ready;
    do
        ready = ::poll(&p, 1, milliseconds);
    while (ready < 0 && errno == EINTR);
    return ready == 1;
}

// Shows the next byte on the descriptor and leaves it for the next read. On a TLS connection that
// is a byte of a record, not decrypted data. A time-out, an end or an error gives no value.
std::optional<std::uint8_t> Socket::peekByte(int milliseconds) {
    if (!waitReadable(milliseconds)) return std::nullopt;
    std::uint8_t byte;
    if (::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) != 1) return std::nullopt;
    return byte;
}

// Shutting down wakes a thread blocked on this socket yet keeps the descriptor number taken, so
// that thread cannot end up on a reused one. The lock keeps close from releasing the number
// between the check and the call.
void Socket::abort() {
    std::lock_guard guard(lock_);
    if (!closed_) ::shutdown(fd_, SHUT_RDWR);
}

void Socket::close() {
    std::lock_guard guard(lock_);
    if (closed_) return;
    closed_ = true;
    ::close(fd_);
    fd_ = -1;
}

// Sends our close alert and does not wait for the peer's. The result of the send is ignored, as
// the connection is ending anyway.
void Socket::shutdownTLS() {
    if (!tls_) return;
    SSL_shutdown(tls_);
    sendTLSOutput();
}

void Socket::startTLS(const std::string& peerID, const TrustHandler& trust) {
    handshake(peerID, trust, true);
}

// A certificate that fails verification is accepted here only if it equals the one accepted on the
// control connection. If that one verified normally, its fingerprint is empty and the handler
// refuses. Remembered certificates are not consulted, so another one accepted earlier for this
// host does not count.
void Socket::startDataTLS(const std::string& peerID, const Socket& control) {
    const std::string expected = control.acceptedFingerprint_;
    const TrustHandler sameAsControl = [expected](const std::string&, const std::string&,
                                                  const std::vector<Certificate>& certificates,
                                                  const std::optional<SocketAddress>&) {
        return !expected.empty() && certificates.front().sha256Hex() == expected;
    };
    try {
        handshake(peerID, sameAsControl, false);
    } catch (const FTPError&) {
        // The flag separates a refused certificate from other handshake failures, which keep their
        // own message.
        if (!certificateRefused_) throw;
        throw FTPError(L("データ接続の証明書がサーバーの証明書と違います",
                         "The data connection's certificate is not the server's"));
    }
}

// remembered: certificates the user accepted before for this host count as trusted.
void Socket::handshake(const std::string& peerID, const TrustHandler& trust, bool remembered) {
    auto context = TLSClientContext::shared();
    SSL* ssl = context->newConnection(peerID);
    BIO* bio = ssl ? BIO_new(socketBIOMethod()) : nullptr;
    if (!bio) {
        if (ssl) SSL_free(ssl);
        throw FTPError(L("TLS を準備できません", "Cannot set up TLS"));
    }
    // The callbacks cast this pointer back to a Socket, so it has to be set before SSL_connect
    // starts using the BIO.
    BIO_set_data(bio, this);
    // With the same BIO for both directions, SSL takes over the single reference, so SSL_free
    // releases it too.
    SSL_set_bio(ssl, bio, bio);
    // An address is checked against the certificate's IP entries and sends no server name, since
    // that TLS extension carries host names only.
    if (isAddressLiteral(host_)) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host_.c_str());
    } else {
        SSL_set_tlsext_host_name(ssl, host_.c_str());
        SSL_set1_host(ssl, host_.c_str());
    }
    ERR_clear_error();
    if (SSL_connect(ssl) != 1) {
        const std::string status = std::to_string(SSL_get_error(ssl, 0));
        SSL_free(ssl);
        throw FTPError(
            L("TLS の接続に失敗しました (" + status + ")", "TLS handshake failed (" + status + ")"));
    }
    try {
        evaluateTrust(ssl, trust, remembered);
    } catch (...) {
        SSL_free(ssl);
        throw;
    }
    // Set last: until the certificate is accepted, read and write do not use this session, and on
    // failure the Socket keeps no pointer to the freed one.
    tls_ = ssl;
}

// Verification by OpenSSL comes first, then remembered certificates, then the handler. A missing
// handler counts as a refusal. isTrusted_ is set only for the first case, not for a certificate
// someone accepted by hand.
void Socket::evaluateTrust(SSL* ssl, const TrustHandler& trust, bool remembered) {
    // A resumed session brings no chain, only the leaf kept with the session.
    std::vector<Certificate> certificates;
    STACK_OF(X509)* chain = SSL_get_peer_cert_chain(ssl);
    for (int i = 0; chain && i < sk_X509_num(chain); ++i)
        certificates.emplace_back(derBytes(sk_X509_value(chain, i)));
    if (certificates.empty())
        if (X509* leaf = SSL_get0_peer_certificate(ssl)) certificates.emplace_back(derBytes(leaf));
    if (certificates.empty())
        throw FTPError(L("サーバーの証明書がありません", "The server sent no certificate"));
    const long result = SSL_get_verify_result(ssl);
    if (result == X509_V_OK) {
        isTrusted_ = true;
        return;
    }
    const std::string description = X509_verify_cert_error_string(result);
    if (notice) notice(validationNotice(result, description));
    // Host names ignore case, so the key is lowercased to find a certificate accepted under
    // another spelling.
    const std::string key = asciiLowercased(host_);
    // The server's own certificate comes first in the chain, and its fingerprint alone identifies
    // an accepted certificate.
    const std::string fingerprint = certificates.front().sha256Hex();
    if ((remembered && AcceptedCertificates::contains(key, fingerprint)) ||
        (trust && trust(host_, description, certificates, peerSocketAddress()))) {
        AcceptedCertificates::insert(key, fingerprint);
        // Kept for startDataTLS, which compares data connections with it.
        acceptedFingerprint_ = fingerprint;
        return;
    }
    certificateRefused_ = true;
    throw FTPError(SessionMessages::connectionCancelled.text());
}

} // namespace qarvo
