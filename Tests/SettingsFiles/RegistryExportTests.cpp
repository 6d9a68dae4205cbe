/*
 * Feeds registry export text in several encodings to SettingsIO and checks the RawSettings that
 * come out. The text is decoded by its mark or header, lines ending in a backslash are joined, and
 * keys under the Tolvek branch are stored by their lower-case path below it. Values become 32-bit
 * integers or bytes, and entries that do not parse are left out without an error. Lookups go
 * through valueOf with lower-case names, and comparing whole values also checks which of the two
 * types was stored.
 */
#include "ExternalTools.h"
#include "SettingsFiles/RegistryExport.h"
#include "SettingsFiles/SettingsIOError.h"

#include <chrono>
#include <gtest/gtest.h>

using namespace qarvo;
using qarvo::test::encoded;

namespace {

// Returns null when the key or the value is absent. The pointer leads into raw, so it must not be
// kept after raw is assigned again. Callers that dereference it directly rely on the value being
// there.
const RawSettings::Value* valueOf(const RawSettings& raw, const std::string& key, const std::string& name) {
    const auto k = raw.reg().find(key);
    if (k == raw.reg().end()) return nullptr;
    const auto v = k->second.find(name);
    return v == k->second.end() ? nullptr : &v->second;
}

// A plain literal ends at its first zero byte. Expected data with zeros inside must therefore come
// as a std::string built with an explicit length.
RawSettings::Value bytesValue(std::string_view text) {
    return bytesOf(text);
}

} // namespace

TEST(RegistryExport, DetectsExportsByMarkOrHeader) {
    // The UTF-16LE mark is enough without a header, and the big-endian mark is not accepted. The
    // header may follow a UTF-8 mark, but it must match in case and is not searched for behind 64
    // blanks.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"\xFF\xFE[Qarvo]\r\n", true},
        {"\xFE\xFF\0W", false},
        {"Windows Registry Editor Version 5.00\r\n", true},
        {"\xEF\xBB\xBFREGEDIT4\r\n", true},
        {"regedit4\r\n", false},
        {"# このファイル\r\n[Qarvo]\r\n", false},
        {std::string(64, ' ') + "REGEDIT4", false},
    };
    for (const auto& [data, expected] : cases)
        EXPECT_EQ(SettingsIO::isRegistryExport(data), expected) << data;
}

TEST(RegistryExport, ReadsKeysValuesAndContinuationLines) {
    const std::string text = "Windows Registry Editor Version 5.00\r\n"
                             "\r\n"
                             "[HKEY_CURRENT_USER\\Software\\Tolvek]\r\n"
                             "\"Ignored\"=dword:00000001\r\n"
                             "[HKEY_CURRENT_USER\\SOFTWARE\\TOLVEK\\Qarvo]\r\n"
                             "\"Version\"=dword:00001644\r\n"
                             "@=\"default\"\r\n"
                             "\"Na\\\"me\"=\"a \\\"quoted\\\" \\\\ text\"\r\n"
                             "\"Case\"=dword:1\r\n"
                             "\"CASE\"=dword:2\r\n"
                             "\"Spaced\" =dword:1\r\n"
                             "\"Empty\"=dword:\r\n"
                             "\"Trailing\"=dword:1 \r\n"
                             "\"TooBig\"=dword:100000000\r\n"
                             "\"Plain\"=hex:01,zz,02\r\n"
                             "\"Joined\"=hex:01,02,\\\r\n"
                             "  03,04\r\n"
                             "\"Three\"=hex(4):01,02,03\r\n"
                             "\"Four\"=hex(4):01,02,03,04\r\n"
                             "\"Five\"=hex(4):01,02,03,04,05\r\n"
                             "\"NoColon\"=hex\r\n"
                             "\"Other\"=hex(3):ff\r\n"
                             "\"Str\"=str:1\r\n"
                             "[-HKEY_CURRENT_USER\\Software\\Tolvek\\Qarvo\\Gone]\r\n"
                             "\"Lost\"=dword:1\r\n"
                             "[HKEY_CURRENT_USER\\Software\\Tolvek\\Qarvo\\Options]\\\r\n"
                             "\"Kept\"=dword:3\r\n"
                             "[HKEY_CURRENT_USER\\Software\\Other\\Qarvo]\r\n"
                             "\"Foreign\"=dword:1\r\n"
                             "[HKEY_CURRENT_USER\\Software\\Tolvek\\Qarvo]\r\n"
                             "\"Again\"=dword:4\r\n"
                             "\"Last\"=hex:01,\\";
    // The mark is put in front after the conversion, as raw bytes.
    const RawSettings raw = SettingsIO::parseRegistryExport(encoded(text, "UTF-16LE").insert(0, "\xFF\xFE"));
    ASSERT_TRUE(raw.isRegistry());
    // The two keys are qarvo and qarvo\options. Values of the Tolvek key itself, the deleted key
    // with the minus sign and the branch under Other add nothing, and the second Qarvo header goes
    // on with the first one's key although its case differs.
    EXPECT_EQ(raw.reg().size(), 2u);
    const auto& root = raw.reg().at("qarvo");
    // Integers are written in hexadecimal: 00001644 is 5700.
    EXPECT_EQ(*valueOf(raw, "qarvo", "version"), RawSettings::Value(std::uint32_t{5700}));
    // Backslash escapes are undone in the name as well as in the text, and the name is then found
    // in lower case.
    EXPECT_EQ(*valueOf(raw, "qarvo", "na\"me"), bytesValue("a \"quoted\" \\ text"));
    // Names that differ only in case are the same value, and the later line replaces the earlier
    // one.
    EXPECT_EQ(*valueOf(raw, "qarvo", "case"), RawSettings::Value(std::uint32_t{2}));
    // The unreadable item zz is skipped and the bytes around it are kept.
    EXPECT_EQ(*valueOf(raw, "qarvo", "plain"), bytesValue("\x01\x02"));
    EXPECT_EQ(*valueOf(raw, "qarvo", "joined"), bytesValue("\x01\x02\x03\x04"));
    // Type 4 data must be exactly four bytes, lowest first, so 01,02,03,04 becomes 0x04030201. The
    // three-byte and five-byte values are dropped.
    EXPECT_EQ(*valueOf(raw, "qarvo", "four"), RawSettings::Value(std::uint32_t{0x04030201}));
    EXPECT_EQ(*valueOf(raw, "qarvo", "other"), bytesValue("\xFF"));
    EXPECT_EQ(*valueOf(raw, "qarvo", "again"), RawSettings::Value(std::uint32_t{4}));
    // These are dropped for different reasons: the unnamed value @, a blank before the equals
    // sign, no digits, a blank after them, a number over 32 bits, a type without a colon or
    // unknown, a key that is not kept, and a last line whose backslash has nothing to continue
    // with.
    for (const std::string absent : {"", "@", "spaced", "empty", "trailing", "toobig", "three", "five",
                                     "nocolon", "str", "lost", "foreign", "ignored", "last"})
        EXPECT_FALSE(root.contains(absent)) << absent;
    // The backslash after the Options header does not swallow the next line, so Kept still reads
    // as a value of that key.
    EXPECT_EQ(*valueOf(raw, "qarvo\\options", "kept"), RawSettings::Value(std::uint32_t{3}));
}

TEST(RegistryExport, DecodesStringValuesByTheExportsEncoding) {
    // Two strings of a multi-string value, each with its zero, and the closing zero.
    const std::string multi = encoded(std::string("a\0日本\0\0", 10), "UTF-16LE");
    std::string hex;
    for (const unsigned char byte : multi)
        hex += (hex.empty() ? "" : ",") + test::hexOf(std::string(1, byte));
    const std::string unicode =
        "Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\Software\\Tolvek\\Qarvo]\r\n"
        "\"Multi\"=hex(7):" +
        hex + "\r\n\"Name\"=\"ホスト\"\r\n";
    RawSettings raw = SettingsIO::parseRegistryExport("\xFF\xFE" + encoded(unicode, "UTF-16LE"));
    // Type 7 data is converted as text with its zeros kept: six UTF-16 units, or 12 bytes, become
    // 10 bytes of UTF-8.
    EXPECT_EQ(*valueOf(raw, "qarvo", "multi"), bytesValue(std::string("a\0日本\0\0", 10)));
    EXPECT_EQ(*valueOf(raw, "qarvo", "name"), bytesValue("ホスト"));

    // REGEDIT4: text in code page 932, also inside hex(1) data.
    const std::string sjis = encoded("日本", "CP932");
    std::string sjisHex;
    // A comma follows every pair here, so the closing 00 can be appended directly in the text
    // below.
    for (const unsigned char byte : sjis)
        sjisHex += test::hexOf(std::string(1, byte)) + ",";
    const std::string ansi = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Tolvek\\Qarvo]\r\n\"Name\"=\"" +
                             sjis + "\"\r\n\"Hex1\"=hex(1):" + sjisHex + "00\r\n\"Bad\"=hex(2):81\r\n";
    raw = SettingsIO::parseRegistryExport(ansi);
    EXPECT_EQ(*valueOf(raw, "qarvo", "name"), bytesValue("日本"));
    // The two characters take three bytes each in UTF-8 and the zero is kept, which makes seven.
    EXPECT_EQ(*valueOf(raw, "qarvo", "hex1"), bytesValue(std::string("日本\0", 7)));
    // 0x81 is the first half of a two-byte character with no second half. The value stays present
    // but empty.
    EXPECT_EQ(*valueOf(raw, "qarvo", "bad"), bytesValue(""));
}

TEST(RegistryExport, UndecodableUnicodeTextIsUnreadable) {
    try {
        // The length is given because the data contains zero bytes. After the mark come the unit
        // D800, which needs a low surrogate behind it, and the letter A.
        SettingsIO::parseRegistryExport(std::string("\xFF\xFE\x00\xD8\x41\x00", 6)); // a lone surrogate
        FAIL() << "no error";
    } catch (const SettingsIOError& error) {
        EXPECT_EQ(error.kind(), SettingsIOError::Kind::unreadable);
        EXPECT_STREQ(error.what(), "Cannot read the settings file.");
    }
    // Text that is neither UTF-8 nor code page 932 gives an empty export, not an error.
    EXPECT_TRUE(SettingsIO::parseRegistryExport("REGEDIT4\r\n\x81\xFF").reg().empty());
}

TEST(RegistryExport, AValueOverVeryManyLinesReadsInLinearTime) {
    // Joining by copying all before each line took minutes for this file of under 1 MiB.
    constexpr int continuationLines = 200000;
    // The first line, the 200000 lines of the loop and the last line form one value of 200002
    // bytes.
    std::string text = "Windows Registry Editor Version 5.00\r\n"
                       "[HKEY_CURRENT_USER\\Software\\Tolvek\\Qarvo]\r\n"
                       "\"Long\"=hex:01,\\\r\n";
    for (int i = 0; i < continuationLines; ++i)
        text += "  02,\\\r\n";
    text += "  03\r\n\"After\"=dword:00000007\r\n";

    const auto start = std::chrono::steady_clock::now();
    const RawSettings raw = SettingsIO::parseRegistryExport(text);
    // The limit leaves ample room for a slow machine, while copying the whole text again for each
    // line would go past it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(*valueOf(raw, "qarvo", "long"),
              bytesValue("\x01" + std::string(continuationLines, '\x02') + "\x03"));
    // Joining has to stop at the first line without a backslash, or this next value would be lost
    // in the long one.
    EXPECT_EQ(*valueOf(raw, "qarvo", "after"), RawSettings::Value(std::uint32_t{7}));
}
