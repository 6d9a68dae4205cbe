#pragma once
// The process's TLS client configuration (system trust store, library defaults and security level)
// and the sessions kept for resumption, keyed by the control connection's session identifier so
// that data connections resume the control connection's session.
#include <memory>
#include <openssl/ssl.h>
#include <string>

namespace qarvo {

class TLSClientContext {
public:
    // The shared context; rebuilt when SSL_CERT_FILE or SSL_CERT_DIR changed since it was made, so
    // a test can point the trust store at its own authority without turning verification off.
    static std::shared_ptr<TLSClientContext> shared();

    SSL_CTX* context() const { return context_; }
    // A new connection object that files new sessions under peerID and resumes the last one.
    SSL* newConnection(const std::string& peerID);

    ~TLSClientContext();
    TLSClientContext(const TLSClientContext&) = delete;
    TLSClientContext& operator=(const TLSClientContext&) = delete;

private:
    TLSClientContext();
    SSL_CTX* context_ = nullptr;
};

} // namespace qarvo
