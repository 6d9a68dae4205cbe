#pragma once
// The text code of file contents and file names on one side of a transfer.
#include <array>
#include <optional>
#include <string>

namespace qarvo {

enum class KanjiCode : int {
    noConversion = -1,
    sjis = 0,
    jis = 1,
    euc = 2,
    smbHex = 3,
    smbCap = 4,
    utf8n = 5,
    utf8bom = 6,
    utf8hfsx = 7,
};

struct KanjiCodes {
    static constexpr std::array<KanjiCode, 9> allCases = {
        KanjiCode::noConversion, KanjiCode::sjis,  KanjiCode::jis,     KanjiCode::euc,      KanjiCode::smbHex,
        KanjiCode::smbCap,       KanjiCode::utf8n, KanjiCode::utf8bom, KanjiCode::utf8hfsx,
    };
    // The case with this raw value, or none outside -1 to 7.
    static std::optional<KanjiCode> fromRaw(long long raw);
    static int rawValue(KanjiCode code) { return static_cast<int>(code); }
    // The name shown to the user; "No conversion" follows the message language.
    static std::string title(KanjiCode code);
};

} // namespace qarvo
