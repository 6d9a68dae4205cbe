#pragma once
// The server kind that steers listing parsing and the host rules.
#include <optional>

namespace qarvo {

enum class HostType : int {
    auto_ = 0, // "auto" is a C++ keyword
    acos = 1,
    vms = 2,
    irmx = 3,
    acos4 = 4,
    stratus = 5,
    agilent = 6,
    shibasoku = 7,
    tandem = 8,
};

struct HostTypes {
    // The case with this raw value, or none outside 0 to 8.
    static std::optional<HostType> fromRaw(long long raw) {
        if (raw < 0 || raw > 8) return std::nullopt;
        return static_cast<HostType>(raw);
    }
    static int rawValue(HostType type) { return static_cast<int>(type); }
};

} // namespace qarvo
