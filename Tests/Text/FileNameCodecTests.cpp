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
        EXPECT_EQ(hex(FileNameCodec::encode(c.name, c.code, c.kana)), hex(c.bytes));
    }
}

TEST(FileNameCodec, AsciiNamesAreTheSameBytesInEveryCode) {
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
        EXPECT_EQ(FileNameCodec::decodeListing(listing, code), listing);
        EXPECT_EQ(FileNameCodec::listedName(":82:a0.txt", code), "\u3042.txt");
        EXPECT_EQ(FileNameCodec::listedName("plain \u3042.txt", code), "plain \u3042.txt");
    }
    // Only the Samba codes carry escapes.
    EXPECT_EQ(FileNameCodec::listedName(":82:a0", KanjiCode::sjis), ":82:a0");
    EXPECT_EQ(FileNameCodec::listedName(":82:a0", KanjiCode::utf8n), ":82:a0");
    // A Shift_JIS byte in a Samba listing is still decoded as Shift_JIS.
    EXPECT_EQ(FileNameCodec::decodeListing(std::string_view("\x82\xA0 :b1"), KanjiCode::smbCap),
              "\u3042 :b1");
    EXPECT_EQ(FileNameCodec::decodeListing(std::string_view("\xA4\xA2\n"), KanjiCode::euc), "\u3042\n");
}

TEST(FileNameCodec, JapaneseNamesRoundTripThroughEveryCode) {
    const std::string name = "\u8868\u793A\u30C6\u30B9\u30C8 (\u2460) \uFF71\uFF72 \u3000\u30FC\u2015.txt";
    for (const KanjiCode code : KanjiCodes::allCases) {
        SCOPED_TRACE(KanjiCodes::title(code));
        EXPECT_EQ(FileNameCodec::decode(FileNameCodec::encode(name, code, false), code), name);
    }
    // A name listed from an HFS+ server encodes back to the bytes it was listed with.
    const std::string stored = "\xE2\x84\xA6 \xEF\xA4\x9D \xE3\x81\x8B\xE3\x82\x99";
    const std::string listed = FileNameCodec::decode(stored, KanjiCode::utf8hfsx);
    EXPECT_EQ(hex(FileNameCodec::encode(listed, KanjiCode::utf8hfsx, false)), hex(stored));
}
