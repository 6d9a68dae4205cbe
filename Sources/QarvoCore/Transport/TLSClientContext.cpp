#include "Transport/TLSClientContext.h"

#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace qarvo {
namespace {

// Sessions by identifier, kept serialized: the library marks a TLS 1.3 session used once as not
// resumable, while every data connection of a control connection must resume it. Only the newest
// few identifiers are kept, since every connection attempt makes a new one.
class SessionStore {
public:
    void store(const std::string& peerID, SSL_SESSION* session) {
        const int size = i2d_SSL_SESSION(session, nullptr);
        if (size <= 0) return;
        std::vector<unsigned char> der(static_cast<size_t>(size));
        unsigned char* p = der.data();
        i2d_SSL_SESSION(session, &p);
        std::lock_guard guard(lock_);
        if (sessions_.find(peerID) == sessions_.end()) order_.push_back(peerID);
        sessions_[peerID] = std::move(der);
        while (order_.size() > limit) {
            sessions_.erase(order_.front());
            order_.pop_front();
        }
    }
    // A fresh session object, or null.
    SSL_SESSION* take(const std::string& peerID) {
        std::lock_guard guard(lock_);
        auto found = sessions_.find(peerID);
        if (found == sessions_.end()) return nullptr;
        const unsigned char* p = found->second.data();
        return d2i_SSL_SESSION(nullptr, &p, static_cast<long>(found->second.size()));
    }

private:
    static constexpr size_t limit = 64;
    std::mutex lock_;
    std::map<std::string, std::vector<unsigned char>> sessions_;
    std::deque<std::string> order_;
};

SessionStore& sessionStore() {
    static SessionStore shared;
    return shared;
}

void freePeerID(void*, void* pointer, CRYPTO_EX_DATA*, int, long, void*) {
    delete static_cast<std::string*>(pointer);
}

int peerIDFreeingIndex() {
    static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, freePeerID);
    return index;
}

int rememberNewSession(SSL* ssl, SSL_SESSION* session) {
    auto* peerID = static_cast<std::string*>(SSL_get_ex_data(ssl, peerIDFreeingIndex()));
    // Only the control connection's own session is kept: servers that insist on reuse want that
    // one, not the tickets a resumed data connection hands out.
    if (!peerID || peerID->empty() || SSL_session_reused(ssl)) return 0;
    sessionStore().store(*peerID, session);
    return 0; // the store keeps its own copy
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace

TLSClientContext::TLSClientContext() {
    context_ = SSL_CTX_new(TLS_client_method());
    if (!context_) throw std::runtime_error("SSL_CTX_new");
    SSL_CTX_set_min_proto_version(context_, TLS1_VERSION);
    SSL_CTX_set_default_verify_paths(context_);
    // The decision is ours, taken after the handshake and before any application byte.
    SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, [](int, X509_STORE_CTX*) { return 1; });
    // A data connection's end without close_notify is still the end of the data.
    SSL_CTX_set_options(context_, SSL_OP_IGNORE_UNEXPECTED_EOF);
    // One receive per record instead of one for its header and one for its body. A larger
    // read-ahead buffer than the default costs every short data connection more than it saves.
    SSL_CTX_set_read_ahead(context_, 1);
    SSL_CTX_set_session_cache_mode(context_, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
    SSL_CTX_sess_set_new_cb(context_, rememberNewSession);
}

TLSClientContext::~TLSClientContext() {
    SSL_CTX_free(context_);
}

std::shared_ptr<TLSClientContext> TLSClientContext::shared() {
    static std::mutex lock;
    static std::shared_ptr<TLSClientContext> current;
    static std::string madeFor;
    std::lock_guard guard(lock);
    const std::string trustSettings = environment("SSL_CERT_FILE") + "\n" + environment("SSL_CERT_DIR");
    if (!current || madeFor != trustSettings) {
        current.reset(new TLSClientContext());
        madeFor = trustSettings;
    }
    return current;
}

SSL* TLSClientContext::newConnection(const std::string& peerID) {
    SSL* ssl = SSL_new(context_);
    if (!ssl) return nullptr;
    SSL_set_ex_data(ssl, peerIDFreeingIndex(), new std::string(peerID));
    if (!peerID.empty()) {
        if (SSL_SESSION* session = sessionStore().take(peerID)) {
            SSL_set_session(ssl, session);
            SSL_SESSION_free(session);
        }
    }
    return ssl;
}

} // namespace qarvo
