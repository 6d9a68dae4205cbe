#pragma once
// Converts file names, command arguments, replies and listings between strings and the bytes of a
// server's file-name code, including the Samba HEX/CAP escapes and the HFS+ decomposed form.
#include "Settings/KanjiCode.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qarvo {

class FileNameCodec {
public:
    FileNameCodec() = delete;

    // The bytes of `name` in `code`; `kana` widens half-width katakana for JIS and EUC-JP.
    static std::vector<std::uint8_t> encode(std::string_view name, KanjiCode code, bool kana);
    // The string of bytes in `code`; what does not decode becomes U+FFFD.
    static std::string decode(std::span<const std::uint8_t> bytes, KanjiCode code);
    static std::string decode(std::string_view bytes, KanjiCode code);
    // A whole listing as text. Samba escapes stay in the text; `listedName` undoes them per name.
    static std::string decodeListing(std::span<const std::uint8_t> listing, KanjiCode code);
    static std::string decodeListing(std::string_view listing, KanjiCode code);
    // A name parsed from the text of `decodeListing` with its Samba escapes undone.
    static std::string listedName(std::string_view name, KanjiCode code);
    // The name as it lists back from a Japanese byte code: the JIS forms of the six characters that
    // code page 932 writes otherwise (〜 U+301C as ～ U+FF5E …) in the code page 932 form. Local
    // and remote names are compared by this.
    static std::string comparableName(std::string_view name);

private:
    static std::vector<std::uint8_t> sambaHexEscape(std::span<const std::uint8_t> bytes);
    static std::vector<std::uint8_t> sambaCapEscape(std::span<const std::uint8_t> bytes);
    static std::vector<std::uint8_t> sambaUnescape(std::span<const std::uint8_t> bytes, bool cap);
    static std::u32string hfsDecompose(std::u32string_view name);
    static std::u32string hfsCompose(std::u32string_view name);
    static std::u32string normalizeOutsideKept(std::u32string_view name, bool compose);
};

} // namespace qarvo
