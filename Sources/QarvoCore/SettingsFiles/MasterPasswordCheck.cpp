#include "SettingsFiles/MasterPasswordCheck.h"

#include "SettingsFiles/SettingsStrings.h"

namespace qarvo::SettingsIO {
namespace {

constexpr std::size_t saltLength = 16;
// Far above the 65535 rounds that files are written with; a larger count in a hostile file would
// keep the check busy for minutes at every attempt, so it counts as a malformed check value.
constexpr std::int32_t maxStretch = 1 << 20;

CheckOutcome outcomeOf(int result) {
    return static_cast<CheckOutcome>(result);
}

} // namespace

CheckOutcome checkMasterPassword(const ConfigKey& root, SettingsCipher& cipher) {
    const std::string& path = root.keyName();
    if (const auto stored = root.readString("CredentialCheck1")) {
        const std::string check = decodeSettingString(*stored);
        if (auto salt = root.readBytes("CredentialSalt1")) {
            cipher.scrambleValue(path, "CredentialSalt1", *salt, SettingsCipher::ScrambleMode::everyByte);
            salt->resize(saltLength, 0);
            cipher.setSaltBytes(std::move(*salt));
        } else {
            cipher.setSaltBytes({});
        }
        const auto stretch = root.readInt("CredentialStretch");
        const int rounds = stretch ? cipher.scrambleInt(path, "CredentialStretch", *stretch) : 0;
        if (rounds > maxStretch) return CheckOutcome::malformed;
        return outcomeOf(cipher.verifyCheck(check, rounds));
    }
    if (const auto stored = root.readString("CredentialCheck")) {
        const std::string check = decodeSettingString(*stored);
        if (const auto salt = root.readInt("CredentialSalt")) {
            cipher.setSalt(cipher.scrambleInt(path, "CredentialSalt", *salt));
        } else {
            cipher.setSaltBytes({});
        }
        return outcomeOf(cipher.verifyCheck(check, 0));
    }
    return CheckOutcome::accepted;
}

} // namespace qarvo::SettingsIO
