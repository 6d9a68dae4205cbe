#pragma once
// Clears a password kept in memory: its bytes are overwritten in a way the compiler cannot drop
// before the string lets them go.
#include <openssl/crypto.h>
#include <optional>
#include <string>

namespace qarvo {

inline void wipeSecret(std::string& secret) noexcept {
    OPENSSL_cleanse(secret.data(), secret.size());
    secret.clear();
}

inline void wipeSecret(std::optional<std::string>& secret) noexcept {
    if (secret) wipeSecret(*secret);
    secret.reset();
}

} // namespace qarvo
