#pragma once
// Guesses a server's file-name code from the raw bytes of a listing: each line is scored as
// ISO-2022-JP, Shift_JIS, EUC-JP and UTF-8, and the best score wins.
#include "Settings/KanjiCode.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace qarvo {

class NameCodeDetector {
public:
    // Adds the evidence of one line, given without its line end.
    void test(std::span<const std::uint8_t> line);
    // One of jis, sjis, euc, utf8n and utf8hfsx; ties go to UTF-8, then Shift_JIS, then EUC-JP.
    KanjiCode result() const;

    static KanjiCode detect(std::span<const std::uint8_t> listing);
    static KanjiCode detect(std::string_view listing);

    int utf8Score() const { return utf8_; }
    int sjisScore() const { return sjis_; }
    int eucScore() const { return euc_; }
    int jisScore() const { return jis_; }
    bool sawComposed() const { return nfc_; }
    bool sawDecomposed() const { return nfd_; }

private:
    void noteNormalForm(std::u32string_view scalars);

    int utf8_ = 0;
    int sjis_ = 0;
    int euc_ = 0;
    int jis_ = 0;
    // The first UTF-8 line that shows a precomposed or a combining character decides the form.
    bool nfc_ = false;
    bool nfd_ = false;
};

} // namespace qarvo
