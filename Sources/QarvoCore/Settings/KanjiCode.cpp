/*
 * Turns stored numbers into text codes and text codes into the names shown to the user.
 */
#include "Settings/KanjiCode.h"

#include "Settings/AppLanguage.h"

namespace qarvo {

std::optional<KanjiCode> KanjiCodes::fromRaw(long long raw) {
    // The enumerators run from -1 to 7 without a gap, so this check alone guarantees that the cast
    // gives a named case.
    if (raw < -1 || raw > 7) return std::nullopt;
    return static_cast<KanjiCode>(raw);
}

std::string KanjiCodes::title(KanjiCode code) {
    switch (code) {
    case KanjiCode::noConversion:
        return L("無変換", "No conversion");
    case KanjiCode::sjis:
        return "Shift_JIS";
    case KanjiCode::jis:
        return "JIS";
    case KanjiCode::euc:
        return "EUC";
    case KanjiCode::smbHex:
        return "Samba-HEX";
    case KanjiCode::smbCap:
        return "Samba-CAP";
    case KanjiCode::utf8n:
        return "UTF-8";
    case KanjiCode::utf8bom:
        return "UTF-8 BOM";
    case KanjiCode::utf8hfsx:
        return "UTF-8 HFS+";
    }
    return {};
}

} // namespace qarvo
