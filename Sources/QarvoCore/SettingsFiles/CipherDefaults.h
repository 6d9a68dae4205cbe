#pragma once
// The two built-in values of the settings cipher, the default master password and the scramble
// multiplier. Both are user-defaults settings whose defaults are the built-in values, read once per
// process; files written with the defaults read back with the defaults.
#include <cstdint>
#include <string>

namespace qarvo {

struct CipherDefaults {
    static inline const std::string masterPasswordKey = "SettingsDefaultMasterPassword";
    static inline const std::string scrambleMultiplierKey = "SettingsScrambleMultiplier";

    // The password that stands in for an empty master password: the setting when it holds a
    // usable text (1 to 128 bytes without NUL), else the built-in one.
    static const std::string& masterPassword();
    // The odd 32-bit multiplier of the encrypt-all scramble: the setting when it holds an odd
    // number from 1 to 2^32 - 1, else the built-in one.
    static std::uint32_t scrambleMultiplier();

    static std::string builtInMasterPassword();
    static constexpr std::uint32_t builtInScrambleMultiplier = 0x9E3779B1u;
};

} // namespace qarvo
