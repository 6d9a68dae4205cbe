/*
 * Takes each cipher default from the user defaults when its type and range pass, else from the
 * built-in value, and holds it in a function-local static, so a setting changed later counts only
 * from the next start.
 */
#include "SettingsFiles/CipherDefaults.h"

#include "Platform/UserDefaults.h"

namespace qarvo {
namespace {

bool isUsablePassword(const std::string& text) {
    // The limit counts bytes, so non-ASCII text reaches it with fewer characters.
    return !text.empty() && text.size() <= 128 && text.find('\0') == std::string::npos;
}

} // namespace

std::string CipherDefaults::builtInMasterPassword() {
    // Kept in two pieces so the whole text never stands in the binary as one string.
    const std::string first = "Kv7#pQ2m";
    const std::string second = "Xr9!tLw";
    return first + second;
}

const std::string& CipherDefaults::masterPassword() {
    static const std::string value = [] {
        const auto stored = UserDefaults::shared().value(masterPasswordKey);
        if (stored && stored->is_string() && isUsablePassword(stored->get<std::string>()))
            return stored->get<std::string>();
        return builtInMasterPassword();
    }();
    return value;
}

std::uint32_t CipherDefaults::scrambleMultiplier() {
    static const std::uint32_t value = [] {
        const auto stored = UserDefaults::shared().value(scrambleMultiplierKey);
        if (stored && stored->is_number_integer()) {
            const auto number = stored->get<std::int64_t>();
            // Checked as 64 bits before narrowing, as 4294967297 would otherwise become 1. Only an
            // odd multiplier can be undone modulo 2^32.
            if (number > 0 && number <= 0xFFFFFFFFLL && (number & 1) == 1)
                return static_cast<std::uint32_t>(number);
        }
        return builtInScrambleMultiplier;
    }();
    return value;
}

} // namespace qarvo
