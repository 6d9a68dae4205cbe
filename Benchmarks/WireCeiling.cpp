// The least an FTP client can do for one transfer, as the ceiling the engine is measured against
// by Benchmarks/transfer_ceiling.sh: login, one passive data connection, and the bytes moved with
// as few copies as the kernel allows (splice from the socket to the file, sendfile from the file
// to the socket); over TLS, 1 MiB SSL_read and SSL_write calls with the control session reused.
//   bench_WireCeiling <ftp|ftps> <get|put> <port> <user> <remote name> <local file>
// The password comes from QARVO_BENCH_PASSWORD, the trusted certificate from SSL_CERT_FILE.
// No error recovery: any surprise ends the run with a message and exit status 1.
#include <arpa/inet.h>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <string>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t bulk = 1 << 20;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    ERR_print_errors_fp(stderr);
    std::exit(1);
}

int connectTo(const std::string& address, int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, address.c_str(), &to.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) fail("connect " + address);
    return fd;
}

SSL_SESSION* lastSession = nullptr;

// TLS 1.3 hands out its session after the handshake; the newest one is what the data
// connection resumes.
int keepSession(SSL*, SSL_SESSION* session) {
    if (lastSession) SSL_SESSION_free(lastSession);
    lastSession = session;
    return 1;
}

struct Connection {
    int fd = -1;
    SSL* tls = nullptr;

    std::size_t read(char* into, std::size_t size) {
        if (!tls) {
            const ssize_t n = ::recv(fd, into, size, 0);
            if (n < 0) fail("recv");
            return static_cast<std::size_t>(n);
        }
        std::size_t n = 0;
        if (SSL_read_ex(tls, into, size, &n) == 1) return n;
        if (SSL_get_error(tls, 0) == SSL_ERROR_ZERO_RETURN) return 0;
        fail("SSL_read");
    }

    void write(const char* from, std::size_t size) {
        while (size > 0) {
            std::size_t n = 0;
            if (tls) {
                if (SSL_write_ex(tls, from, size, &n) != 1) fail("SSL_write");
            } else {
                const ssize_t sent = ::send(fd, from, size, MSG_NOSIGNAL);
                if (sent <= 0) fail("send");
                n = static_cast<std::size_t>(sent);
            }
            from += n;
            size -= n;
        }
    }

    void startTLS(SSL_CTX* context, bool resume) {
        tls = SSL_new(context);
        SSL_set_fd(tls, fd);
        SSL_set1_host(tls, "127.0.0.1");
        if (resume && lastSession) SSL_set_session(tls, lastSession);
        if (SSL_connect(tls) != 1) fail("TLS handshake");
    }

    // Over TLS the peer's side of the close is awaited: closing with its records unread would
    // reset the connection, and the server would count the upload as broken.
    void close() {
        if (tls) {
            SSL_shutdown(tls);
            char rest[4096];
            std::size_t n = 0;
            while (SSL_read_ex(tls, rest, sizeof rest, &n) == 1) {
            }
            SSL_free(tls);
        }
        ::close(fd);
    }
};

class Control {
public:
    explicit Control(int port) { connection_.fd = connectTo("127.0.0.1", port); }

    // The code of the next reply; its last line stays in `line` for PASV.
    int reply() {
        for (;;) {
            line = nextLine();
            if (line.size() >= 4 && std::isdigit(static_cast<unsigned char>(line[0])) && line[3] == ' ')
                return std::atoi(line.c_str());
        }
    }

    int command(const std::string& text) {
        const std::string wire = text + "\r\n";
        connection_.write(wire.data(), wire.size());
        return reply();
    }

    void expect(const std::string& text, int wanted) {
        const int code = command(text);
        if (code / 100 != wanted / 100) fail(text + ": " + line);
    }

    Connection& connection() { return connection_; }
    std::string line;

private:
    std::string nextLine() {
        std::string out;
        for (;;) {
            if (at_ == end_) {
                end_ = connection_.read(buffer_, sizeof buffer_);
                at_ = 0;
                if (end_ == 0) fail("control connection closed");
            }
            const char c = buffer_[at_++];
            if (c == '\n') return out;
            if (c != '\r') out.push_back(c);
        }
    }

    Connection connection_;
    char buffer_[4096];
    std::size_t at_ = 0;
    std::size_t end_ = 0;
};

int passivePort(const std::string& line) {
    int h1, h2, h3, h4, p1, p2;
    const auto open = line.find('(');
    if (open == std::string::npos ||
        std::sscanf(line.c_str() + open, "(%d,%d,%d,%d,%d,%d)", &h1, &h2, &h3, &h4, &p1, &p2) != 6)
        fail("PASV: " + line);
    return p1 * 256 + p2;
}

void spliceToFile(int socket, int file) {
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) fail("pipe");
    ::fcntl(pipe[1], F_SETPIPE_SZ, static_cast<int>(bulk));
    for (;;) {
        const ssize_t in = ::splice(socket, nullptr, pipe[1], nullptr, bulk, SPLICE_F_MOVE | SPLICE_F_MORE);
        if (in < 0) fail("splice from the socket");
        if (in == 0) break;
        for (ssize_t left = in; left > 0;) {
            const ssize_t out = ::splice(pipe[0], nullptr, file, nullptr, static_cast<std::size_t>(left),
                                         SPLICE_F_MOVE | SPLICE_F_MORE);
            if (out <= 0) fail("splice to the file");
            left -= out;
        }
    }
    ::close(pipe[0]);
    ::close(pipe[1]);
}

void sendWhole(int file, int socket) {
    for (;;) {
        const ssize_t n = ::sendfile(socket, file, nullptr, 1 << 30);
        if (n < 0) fail("sendfile");
        if (n == 0) return;
    }
}

void readAll(Connection& data, int file) {
    std::vector<char> buffer(bulk);
    for (;;) {
        // Fill the buffer, so the file gets 1 MiB writes.
        std::size_t n = 0;
        while (n < bulk) {
            const std::size_t got = data.read(buffer.data() + n, bulk - n);
            if (got == 0) break;
            n += got;
        }
        if (n == 0) return;
        if (::write(file, buffer.data(), n) != static_cast<ssize_t>(n)) fail("write the file");
        if (n < bulk) return;
    }
}

void writeAll(int file, Connection& data) {
    std::vector<char> buffer(bulk);
    for (;;) {
        const ssize_t n = ::read(file, buffer.data(), bulk);
        if (n < 0) fail("read the file");
        if (n == 0) return;
        data.write(buffer.data(), static_cast<std::size_t>(n));
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 7) fail("usage: bench_WireCeiling <ftp|ftps> <get|put> <port> <user> <remote> <local>");
    const bool tls = std::string(argv[1]) == "ftps";
    const bool get = std::string(argv[2]) == "get";
    const char* password = std::getenv("QARVO_BENCH_PASSWORD");
    if (!password) fail("QARVO_BENCH_PASSWORD is not set");

    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_default_verify_paths(context);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_options(context, SSL_OP_IGNORE_UNEXPECTED_EOF);
    SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
    SSL_CTX_sess_set_new_cb(context, keepSession);

    Control control(std::atoi(argv[3]));
    if (control.reply() != 220) fail("greeting: " + control.line);
    if (tls) {
        control.expect("AUTH TLS", 234);
        control.connection().startTLS(context, false);
    }
    control.expect(std::string("USER ") + argv[4], 331);
    control.expect(std::string("PASS ") + password, 230);
    if (tls) {
        control.expect("PBSZ 0", 200);
        control.expect("PROT P", 200);
    }
    control.expect("TYPE I", 200);
    control.expect("PASV", 227);
    Connection data;
    data.fd = connectTo("127.0.0.1", passivePort(control.line));
    const int file = get ? ::open(argv[6], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)
                         : ::open(argv[6], O_RDONLY | O_CLOEXEC);
    if (file < 0) fail(std::string("open ") + argv[6]);
    control.expect((get ? "RETR " : "STOR ") + std::string(argv[5]), 150);
    if (tls) data.startTLS(context, true);
    if (get && tls) readAll(data, file);
    if (get && !tls) spliceToFile(data.fd, file);
    if (!get && tls) writeAll(file, data);
    if (!get && !tls) sendWhole(file, data.fd);
    data.close();
    if (control.reply() != 226) fail("transfer: " + control.line);
    ::close(file);
    control.command("QUIT");
    return 0;
}
