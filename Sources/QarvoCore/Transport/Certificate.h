#pragma once
// A server certificate as the trust handler and the certificate panel see it: its DER bytes and
// the few facts a user decides on.
#include "Transport/SocketAddress.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qarvo {

class Certificate {
public:
    explicit Certificate(std::vector<std::uint8_t> der) : der_(std::move(der)) {}

    const std::vector<std::uint8_t>& der() const { return der_; }
    // One-line distinguished names ("CN=…, O=…"); empty when the bytes do not parse.
    std::string subject() const;
    std::string issuer() const;
    // Validity bounds as the library prints them ("Jan  1 00:00:00 2030 GMT").
    std::string notBefore() const;
    std::string notAfter() const;
    // SHA-256 of the DER bytes as lower-case hexadecimal without separators.
    std::string sha256Hex() const;

private:
    std::vector<std::uint8_t> der_;
};

// Decides about a certificate the system did not trust: host name, the system's reason (possibly
// empty), the chain, leaf first, and the address the connection itself reached (a proxy's, when
// it runs through one; none when the socket cannot tell). True accepts it for this host for the
// rest of the run.
using TrustHandler =
    std::function<bool(const std::string& host, const std::string& reason,
                       const std::vector<Certificate>& chain, const std::optional<SocketAddress>& peer)>;

} // namespace qarvo
