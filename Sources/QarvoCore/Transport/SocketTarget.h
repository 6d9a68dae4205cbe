#pragma once
// What a connection is meant to reach: a resolved address, or a host name and port that a SOCKS
// proxy is to resolve.
#include "Transport/SocketAddress.h"

#include <string>
#include <variant>

namespace qarvo {

struct SocketTarget {
    struct Name {
        std::string host;
        int port = 0;
        friend bool operator==(const Name&, const Name&) = default;
    };

    std::variant<SocketAddress, Name> value;

    static SocketTarget address(SocketAddress a) { return {std::move(a)}; }
    static SocketTarget name(std::string host, int port) { return {Name{std::move(host), port}}; }

    const SocketAddress* addressIfAny() const { return std::get_if<SocketAddress>(&value); }
    // The name, or the numeric text of the address.
    std::string hostString() const {
        if (const auto* a = addressIfAny()) return a->addressString();
        return std::get<Name>(value).host;
    }

    friend bool operator==(const SocketTarget&, const SocketTarget&) = default;
};

} // namespace qarvo
