/*
 * Checks how file names turn into server bytes and back in each character code, including the
 * colon escapes of the Samba codes and the decomposed form of HFS+. A single name goes through
 * encode and decode. A listing takes two steps: decodeListing turns the whole text readable but
 * leaves escapes in place, and listedName resolves them once a name has been cut out. The tests
 * check both paths and that a listed name encodes back to the bytes the server holds.
 */
#include "Text/FileNameCodec.h"
#include "TextBytes.h"

#include <gtest/gtest.h>

using namespace qarvo;
using qarvo::test::bytesOf;
using qarvo::test::hex;

namespace {

struct EncodeCase {
    std::string name;
    KanjiCode code;
    bool kana;
    std::string bytes;
};

} // namespace

TEST(FileNameCodec, EncodesNamesInEveryCode) {
    const std::string a = "\u3042";
    const std::string halfA = "\uFF71";
    // The codes are related: U+3042 is 24 22 in JIS, written between escape sequences, and A4 A2
    // in EUC, the same bytes with the high bit set. The kana flag widens U+FF71 only for jis and
    // euc; Shift_JIS and the Samba codes keep the single byte B1. For utf8hfsx, U+304C splits into
    // a base and a mark, but U+2126 stays whole.
    const EncodeCase cases[] = {
        {a, KanjiCode::sjis, false, "\x82\xA0"},
        {a, KanjiCode::jis, false, "\x1B$B$\"\x1B(B"},
        {a, KanjiCode::euc, false, "\xA4\xA2"},
        {a, KanjiCode::smbHex, false, ":82:a0"},
        {a, KanjiCode::smbCap, false, ":82:a0"},
        {a, KanjiCode::utf8n, false, "\xE3\x81\x82"},
        {a, KanjiCode::utf8bom, false, "\xE3\x81\x82"},
        {a, KanjiCode::noConversion, false, "\xE3\x81\x82"},
        // U+80FD has an ASCII backslash as its trail byte.
        {"\u80FD", KanjiCode::smbHex, false, ":94:5c"},
        {"\u80FD", KanjiCode::smbCap, false, ":94\\"},
        {halfA, KanjiCode::smbHex, true, ":b1"},
        {halfA, KanjiCode::smbCap, true, ":b1"},
        {halfA, KanjiCode::sjis, true, "\xB1"},
        {halfA, KanjiCode::jis, true, "\x1B$B%\"\x1B(B"},
        {halfA, KanjiCode::euc, true, "\xA5\xA2"},
        {halfA, KanjiCode::jis, false, "\x1B(I1\x1B(B"},
        {halfA, KanjiCode::euc, false, "\x8E\xB1"},
        {"\u304C", KanjiCode::utf8hfsx, false, "\xE3\x81\x8B\xE3\x82\x99"},
        {"\u00E9", KanjiCode::utf8hfsx, false, "e\xCC\x81"},
        {"\u2126", KanjiCode::utf8hfsx, false, "\xE2\x84\xA6"},
        {"\u00E9\u2126\u00E9", KanjiCode::utf8hfsx, false,
         "e\xCC\x81\xE2\x84\xA6"
         "e\xCC\x81"},
        // A character the code lacks.
        {"\u00A5", KanjiCode::sjis, false, "?"},
        {"a\u00A5", KanjiCode::jis, false, "a?"},
    };
    for (const EncodeCase& c : cases) {
        SCOPED_TRACE(KanjiCodes::title(c.code) + " " + hex(c.name));
        // Both sides are compared as hex, so a failure shows the bytes readably.
        EXPECT_EQ(hex(FileNameCodec::encode(c.name, c.code, c.kana)), hex(c.bytes));
    }
}

TEST(FileNameCodec, AsciiNamesAreTheSameBytesInEveryCode) {
    // The name must stay free of colons: a colon followed by two hex digits would be read back as
    // an escape by smbHex.
    const std::string name = "Report-2024_final (copy).txt";
    for (const KanjiCode code : KanjiCodes::allCases) {
        SCOPED_TRACE(KanjiCodes::title(code));
        EXPECT_EQ(FileNameCodec::encode(name, code, true), bytesOf(name));
        EXPECT_EQ(FileNameCodec::decode(name, code), name);
    }
}

TEST(FileNameCodec, DecodesNamesInEveryCode) {
    struct Case {
        std::string bytes;
        KanjiCode code;
        std::string name;
    };
    // Escapes are read in either letter case, and raw Shift_JIS bytes are accepted beside them. In
    // a:8g:82:a0 the failed escape gives up only its own colon, so the next one is still found.
    // Bytes that form no character become U+FFFD. Only utf8hfsx joins e and U+0301 into one
    // character; utf8n leaves them apart, and utf8bom keeps a mark at the start of a name.
    const Case cases[] = {
        {"\x82\xA0", KanjiCode::sjis, "\u3042"},
        {"\x82", KanjiCode::sjis, "\uFFFD"},
        {"\x1B$B$\"\x1B(B", KanjiCode::jis, "\u3042"},
        {"\xA4\xA2", KanjiCode::euc, "\u3042"},
        {":82:A0", KanjiCode::smbHex, "\u3042"},
        {":82:a0", KanjiCode::smbCap, "\u3042"},
        {":94\\", KanjiCode::smbCap, "\u80FD"},
        {"\x82\xA0", KanjiCode::smbHex, "\u3042"},
        // Colons that do not start an escape stay as they are.
        {"a:8", KanjiCode::smbHex, "a:8"},
        {"a:zz", KanjiCode::smbHex, "a:zz"},
        {":", KanjiCode::smbCap, ":"},
        {"a:8g:82:a0", KanjiCode::smbHex, "a:8g\u3042"},
        {"e\xCC\x81", KanjiCode::utf8hfsx, "\u00E9"},
        // Characters HFS+ keeps composed come back as they were stored.
        {"\xE2\x84\xA6\xEF\xA4\x9D", KanjiCode::utf8hfsx, "\u2126\uF91D"},
        {"\xE2\x84\xA6", KanjiCode::utf8n, "\u2126"},
        {"e\xCC\x81", KanjiCode::utf8n, "e\u0301"},
        {"\xEF\xBB\xBF"
         "a",
         KanjiCode::utf8bom,
         "\uFEFF"
         "a"},
        {"a\xFF", KanjiCode::noConversion, "a\uFFFD"},
        {"", KanjiCode::sjis, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(KanjiCodes::title(c.code) + " " + hex(c.bytes));
        EXPECT_EQ(FileNameCodec::decode(c.bytes, c.code), c.name);
    }
}

TEST(FileNameCodec, SambaListingKeepsEscapesUntilTheNameIsRepaired) {
    const std::string listing = "-rw-r--r-- 1 u g 0 Jan 1 00:00 :82:a0.txt\r\n";
    for (const KanjiCode code : {KanjiCode::smbHex, KanjiCode::smbCap}) {
        SCOPED_TRACE(KanjiCodes::title(code));
        // Resolving the escapes this early would put decoded characters into the line before its
        // columns are split, so the text must come back unchanged.
        EXPECT_EQ(FileNameCodec::decodeListing(listing, code), listing);
        EXPECT_EQ(FileNameCodec::listedName(":82:a0.txt", code), "\u3042.txt");
        // A name that is already readable passes through, so listedName can be applied to names
        // with or without escapes.
        EXPECT_EQ(FileNameCodec::listedName("plain \u3042.txt", code), "plain \u3042.txt");
    }
    // Only the Samba codes carry escapes.
    EXPECT_EQ(FileNameCodec::listedName(":82:a0", KanjiCode::sjis), ":82:a0");
    EXPECT_EQ(FileNameCodec::listedName(":82:a0", KanjiCode::utf8n), ":82:a0");
    // A Shift_JIS byte in a Samba listing is still decoded as Shift_JIS.
    EXPECT_EQ(FileNameCodec::decodeListing(std::string_view("\x82\xA0 :b1"), KanjiCode::smbCap),
              "\u3042 :b1");
    // Codes without escapes are fully decoded in this first step, and line ends are kept.
    EXPECT_EQ(FileNameCodec::decodeListing(std::string_view("\xA4\xA2\n"), KanjiCode::euc), "\u3042\n");
}

TEST(FileNameCodec, JapaneseNamesRoundTripThroughEveryCode) {
    // U+8868 has a backslash as its second Shift_JIS byte, so a trail byte taken for ASCII would
    // break the name.
    const std::string name = "\u8868\u793A\u30C6\u30B9\u30C8 (\u2460) \uFF71\uFF72 \u3000\u30FC\u2015.txt";
    for (const KanjiCode code : KanjiCodes::allCases) {
        SCOPED_TRACE(KanjiCodes::title(code));
        // Widening is off because it cannot be undone: the half-width kana would come back wide
        // from jis and euc.
        EXPECT_EQ(FileNameCodec::decode(FileNameCodec::encode(name, code, false), code), name);
    }
    // A name listed from an HFS+ server encodes back to the bytes it was listed with.
    const std::string stored = "\xE2\x84\xA6 \xEF\xA4\x9D \xE3\x81\x8B\xE3\x82\x99";
    const std::string listed = FileNameCodec::decode(stored, KanjiCode::utf8hfsx);
    // Decoding joins U+304B and U+3099 into U+304C, and encoding must split them again, while
    // U+2126 and U+F91D pass through whole both ways.
    EXPECT_EQ(hex(FileNameCodec::encode(listed, KanjiCode::utf8hfsx, false)), hex(stored));
}

// Samba's own name codes: HEX takes only 0x81 to 0x9F and 0xE0 to 0xEF as lead bytes, so IBM
// extensions and user-defined characters stay raw; CAP escapes every byte of 0x80 and above, so
// only ":8x" to ":fx" are escapes when it reads a name back.
TEST(FileNameCodec, SambaCodesFollowSambasOwnRules) {
    const std::string ibmWithKanaTrail = FileNameCodec::decode(std::string_view("\xFA\xB1"), KanjiCode::sjis);
    const std::string ibmOne = "\u2170";
    // The name must really be one two-byte code, or the cases below would not test a raw lead byte
    // followed by a kana-like trail.
    ASSERT_EQ(FileNameCodec::encode(ibmWithKanaTrail, KanjiCode::sjis, false).size(), 2u);
    // In smbHex the lead FA stays raw and the next byte is judged on its own: 40 is ASCII and
    // stays raw, while B1 looks like a half-width kana and becomes :b1. smbCap escapes FA too, and
    // its trail 40 is the at sign.
    const EncodeCase encodes[] = {
        {ibmOne, KanjiCode::smbHex, false, "\xFA\x40"},
        {"\uE000", KanjiCode::smbHex, false, "\xF0\x40"},
        {ibmOne + "\uFF71", KanjiCode::smbHex, false, "\xFA\x40:b1"},
        {ibmWithKanaTrail, KanjiCode::smbHex, false, "\xFA:b1"},
        {"\u3042" + ibmOne, KanjiCode::smbHex, false, ":82:a0\xFA\x40"},
        {ibmOne, KanjiCode::smbCap, false, ":fa@"},
    };
    for (const EncodeCase& c : encodes) {
        SCOPED_TRACE(KanjiCodes::title(c.code) + " " + hex(c.name));
        EXPECT_EQ(hex(FileNameCodec::encode(c.name, c.code, false)), hex(c.bytes));
        // A raw lead and an escaped trail must join into one character again, so FA:b1 is read as
        // the code FA B1 and not as two characters.
        EXPECT_EQ(FileNameCodec::decode(c.bytes, c.code), c.name);
    }
    struct DecodeCase {
        std::string bytes;
        KanjiCode code;
        std::string name;
    };
    // In smbHex the :30 of 12:30.txt is the byte 30, the digit 0, which gives 120.txt. In smbCap,
    // :30, :7e and :41 lie below 0x80 and stay text.
    const DecodeCase decodes[] = {
        {"12:30.txt", KanjiCode::smbCap, "12:30.txt"},   {"a:7e:41", KanjiCode::smbCap, "a:7e:41"},
        {":82:A0 :8g", KanjiCode::smbCap, "\u3042 :8g"}, {":94\\", KanjiCode::smbCap, "\u80FD"},
        {"12:30.txt", KanjiCode::smbHex, "120.txt"}, // Samba's HEX reads every pair back
        {":94:5c", KanjiCode::smbHex, "\u80FD"},
    };
    for (const DecodeCase& c : decodes) {
        SCOPED_TRACE(KanjiCodes::title(c.code) + " " + c.bytes);
        EXPECT_EQ(FileNameCodec::decode(c.bytes, c.code), c.name);
    }
}

TEST(FileNameCodec, SambaHexListingsKeepRawLeadBytesForTheirNames) {
    // Names as Samba stored them, after a Japanese date that must still read as text.
    const std::string listing = "12\x8C\x8E 3\x93\xFA \xFA\x40.txt \xFA:b1.txt :82:a0.txt\r\n";
    // The byte FA occurs in two roles. In the date it is the trail of 93 and belongs to U+65E5;
    // before the names it is a lead byte. The bytes must therefore be read in pairs from the left,
    // not searched for FA.
    const std::string text = FileNameCodec::decodeListing(listing, KanjiCode::smbHex);
    // The raw lead comes out as :fa, which keeps the byte recoverable: decoding it here would lose
    // whether the server held it raw or escaped.
    EXPECT_EQ(text, "12\u6708 3\u65E5 :fa@.txt :fa:b1.txt :82:a0.txt\r\n");
    const std::string ibmWithKanaTrail = FileNameCodec::decode(std::string_view("\xFA\xB1"), KanjiCode::sjis);
    EXPECT_EQ(FileNameCodec::listedName(":fa@.txt", KanjiCode::smbHex), "\u2170.txt");
    EXPECT_EQ(FileNameCodec::listedName(":fa:b1.txt", KanjiCode::smbHex), ibmWithKanaTrail + ".txt");
    // Each listed name encodes back to the bytes the server has.
    for (const std::string stored : {"\xFA\x40.txt", "\xFA:b1.txt", ":82:a0.txt"}) {
        const std::string listed = FileNameCodec::decodeListing(stored, KanjiCode::smbHex);
        // The :fa added by decodeListing must not reach the server; going through listedName and
        // encode turns it back into the raw byte.
        EXPECT_EQ(hex(FileNameCodec::encode(FileNameCodec::listedName(listed, KanjiCode::smbHex),
                                            KanjiCode::smbHex, false)),
                  hex(stored));
    }
}
