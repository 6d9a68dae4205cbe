// The Japanese encoders checked against glibc iconv and Python's codecs where those agree: the JIS
// forms of six characters, EUC-JP's three-byte kanji, widening without lost sound marks, and
// ISO-2022-JP text that reads back as it was written.
#include "ChildProcess.h"
#include "TempDir.h"
#include "Text/CP932Table.h"
#include "Text/FileNameCodec.h"
#include "Text/IconvConverter.h"
#include "Text/JISX0212Table.h"
#include "Text/KanaWidener.h"
#include "Text/KanjiTextConverter.h"
#include "Text/ScalarDecoder.h"
#include "Text/ScalarEncoder.h"
#include "TextBytes.h"

#include <gtest/gtest.h>
#include <random>

using namespace qarvo;
using qarvo::test::bytesOf;
using qarvo::test::hex;

namespace {

std::string encoded(TextEncoding encoding, std::u32string_view scalars) {
    ScalarEncoder encoder(encoding);
    std::vector<std::uint8_t> out;
    encoder.encode(scalars, out);
    encoder.setMode(ScalarEncoder::JISMode::ascii, out);
    return {out.begin(), out.end()};
}

// The system converter's bytes for the scalars, or none when it cannot encode them.
std::optional<std::string> iconvEncoded(const char* encoding, std::u32string_view scalars) {
    const std::string utf32(reinterpret_cast<const char*>(scalars.data()), scalars.size() * 4);
    return IconvConverter(encoding, "UTF-32LE").convert(utf32, scalars.size() * 8 + 8);
}

struct Oracle {
    TextEncoding encoding;
    const char* iconvName;
    const char* pythonName;
};
constexpr Oracle oracles[] = {{TextEncoding::sjis, "SHIFT_JIS", "shift_jis"},
                              {TextEncoding::euc, "EUC-JP", "euc_jp"},
                              {TextEncoding::jis, "ISO-2022-JP", "iso2022_jp"}};

// Python's bytes for each character in each oracle's codec, in the form of test::hex, one line
// per character and codec. One process answers them all, since starting Python is the slow part.
std::string pythonEncoded(std::u32string_view scalars) {
    std::string codes, codecs;
    for (const char32_t scalar : scalars)
        codes += std::to_string(static_cast<unsigned>(scalar)) + ",";
    for (const Oracle& oracle : oracles)
        codecs += "'" + std::string(oracle.pythonName) + "',";
    const std::string script = "for s in [" + codes + "]:\n    for c in [" + codecs +
                               "]:\n        print(' '.join('%02X' % b for b in chr(s).encode(c)))\n";
    test::TempDir dir;
    const auto log = dir / "out";
    EXPECT_EQ(test::runProgram({test::python3, "-c", script}, log), 0);
    return test::readFile(log);
}

} // namespace

TEST(JapaneseRepertoire, JISFormsEncodeLikeTheirCodePage932Forms) {
    struct Pair {
        char32_t jis, cp932;
    };
    const Pair pairs[] = {{0x301C, 0xFF5E}, {0x2212, 0xFF0D}, {0x2016, 0x2225},
                          {0x00A2, 0xFFE0}, {0x00A3, 0xFFE1}, {0x00AC, 0xFFE2}};
    std::string python;
    std::u32string jisForms;
    for (const Pair& pair : pairs) {
        SCOPED_TRACE(static_cast<unsigned>(pair.jis));
        jisForms += pair.jis;
        for (const Oracle& oracle : oracles) {
            const std::string ours = encoded(oracle.encoding, std::u32string(1, pair.jis));
            EXPECT_EQ(hex(ours), hex(encoded(oracle.encoding, std::u32string(1, pair.cp932))));
            EXPECT_EQ(hex(ours),
                      hex(iconvEncoded(oracle.iconvName, std::u32string(1, pair.jis)).value_or("")));
            EXPECT_NE(ours, "?");
            python += hex(ours) + "\n";
            // The bytes list back in the code page 932 form, and names compare equal by it.
            EXPECT_EQ(ScalarDecoder::decodeAll(oracle.encoding, bytesOf(ours)),
                      std::u32string(1, pair.cp932));
        }
        const std::string jisName = "a" + ScalarEncoder::utf8String(std::u32string(1, pair.jis)) + ".txt";
        const std::string cp932Name = "a" + ScalarEncoder::utf8String(std::u32string(1, pair.cp932)) + ".txt";
        EXPECT_EQ(FileNameCodec::comparableName(jisName), cp932Name);
        EXPECT_EQ(FileNameCodec::comparableName(cp932Name), cp932Name);
    }
    EXPECT_EQ(pythonEncoded(jisForms), python);
}

TEST(JapaneseRepertoire, EUCJPWritesSupplementaryKanjiInThreeBytes) {
    const JISX0212Table& supplement = JISX0212Table::shared();
    const CP932Table& table = CP932Table::shared();
    int threeByte = 0;
    for (unsigned row = 0x21; row <= 0x7E; ++row) {
        for (unsigned cell = 0x21; cell <= 0x7E; ++cell) {
            const char32_t scalar =
                supplement.toUnicode(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(cell));
            if (scalar == 0) continue;
            SCOPED_TRACE(static_cast<unsigned>(scalar));
            const std::u32string text(1, scalar);
            const std::string ours = encoded(TextEncoding::euc, text);
            if (table.fromUnicodeForJIS(scalar) != 0 || scalar < 0x80) {
                // A character with a two-byte code keeps it, IBM rows included.
                EXPECT_EQ(ours.size(), scalar < 0x80 ? 1u : 2u);
                continue;
            }
            ++threeByte;
            ASSERT_EQ(hex(ours), hex(std::string{'\x8F', static_cast<char>(row | 0x80),
                                                 static_cast<char>(cell | 0x80)}));
            EXPECT_EQ(hex(ours), hex(iconvEncoded("EUC-JP", text).value_or("")));
            EXPECT_EQ(ScalarDecoder::decodeAll(TextEncoding::euc, bytesOf(ours)), text);
        }
    }
    EXPECT_GT(threeByte, 5000);
    // IBM characters that also have a supplementary position keep their two-byte code.
    EXPECT_EQ(hex(encoded(TextEncoding::euc, U"\u2170\u7E8A")), hex("\xFC\xF1\xF9\xA1"));
    // EUC-JP to EUC-JP with kana widening leaves three-byte kanji as they were.
    const std::vector<std::uint8_t> text = bytesOf("\x8F\xB0\xA1\x8E\xB6\x8E\xDE\xA4\xA2\x8F\xED\xE3");
    KanjiTextConverter converter(KanjiCode::euc, KanjiCode::euc, true);
    std::vector<std::uint8_t> out = converter.convert(text);
    const std::vector<std::uint8_t> rest = converter.finish();
    out.insert(out.end(), rest.begin(), rest.end());
    EXPECT_EQ(hex(out), hex("\x8F\xB0\xA1\xA5\xAC\xA4\xA2\x8F\xED\xE3"));
}

TEST(JapaneseRepertoire, WideningNeverLosesACharacter) {
    // Every half-width kana alone and before each sound mark, in every Japanese code.
    std::vector<std::u32string> inputs;
    for (char32_t kana = 0xFF61; kana <= 0xFF9F; ++kana) {
        inputs.push_back(std::u32string(1, kana));
        inputs.push_back(std::u32string{kana, 0xFF9E});
        inputs.push_back(std::u32string{kana, 0xFF9F});
    }
    for (const std::u32string& input : inputs) {
        std::u32string wide;
        KanaWidener().process(input, true, wide);
        SCOPED_TRACE(static_cast<unsigned>(input[0]));
        EXPECT_EQ(wide.find_first_of(U"?\uFFFD\u3099\u309A"), std::u32string::npos);
        // Read back rather than searched for "?": ISO-2022-JP writes kanji with ASCII bytes.
        for (const Oracle& oracle : oracles) {
            const std::string bytes = encoded(oracle.encoding, wide);
            EXPECT_EQ(ScalarDecoder::decodeAll(oracle.encoding, bytesOf(bytes)), wide);
        }
    }
}

TEST(JapaneseRepertoire, WideningStreamsALongRunOfKana) {
    // ｶﾞ over and over: every chunk comes out at once but for the one kana a mark may still join.
    std::string chunk;
    for (int i = 0; i < 4096; ++i)
        chunk += "\xB6\xDE";
    KanjiTextConverter converter(KanjiCode::sjis, KanjiCode::sjis, true);
    std::size_t written = 0;
    for (int i = 1; i <= 64; ++i) {
        written += converter.convert(bytesOf(chunk)).size();
        EXPECT_EQ(written, chunk.size() * i);
    }
    const std::vector<std::uint8_t> split = converter.convert(bytesOf("\xB6"));
    EXPECT_TRUE(split.empty());
    EXPECT_EQ(hex(converter.convert(bytesOf("\xDE"))), hex("\x83\x4B"));
    EXPECT_EQ(hex(converter.finish()), "");
}

TEST(JapaneseRepertoire, ISO2022JPStrayShiftsSpoilOnlyThemselves) {
    struct Case {
        std::string bytes;
        std::u32string scalars;
    };
    const Case cases[] = {
        {"\x0E"
         "ABC def",
         U"\uFFFDABC def"},
        {"a\x0E"
         "1\x0F"
         "b",
         U"a\uFF71b"},
        {"\x0F"
         "abc",
         U"\uFFFDabc"},
        {"\x0E"
         "12\r\n"
         "\x0F",
         U"\uFFFD12\r\n\uFFFD"},
        {"\x0E", U"\uFFFD"},
        {"\x0E"
         "1\x0E"
         "2\x0F"
         "3",
         U"\uFF71\uFF723"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(hex(c.bytes));
        EXPECT_EQ(ScalarDecoder::decodeAll(TextEncoding::jis, bytesOf(c.bytes)), c.scalars);
    }
    // A shifted run cut by chunks still reads as kana.
    ScalarDecoder decoder(TextEncoding::jis);
    std::u32string out;
    decoder.decode(bytesOf("x\x0E"
                           "12"),
                   false, out);
    decoder.decode(bytesOf("3"), false, out);
    decoder.decode(bytesOf("\x0F"
                           "y"),
                   true, out);
    EXPECT_EQ(out, U"x\uFF71\uFF72\uFF73y");
}

TEST(JapaneseRepertoire, ISO2022JPTextReadsBackAsWritten) {
    // Random texts of ASCII with every control character, kanji, kana and half-width kana: what
    // the encoder writes decodes to the same text, but for the three steering bytes, which it
    // writes as "?".
    const std::u32string pool =
        U"\x01\x0E\x0F\x1B\t\r\n ()$@ABIJ!~\u3042\u30AB\u4E9C\u2460\uFF71\uFF9E\uFF61";
    std::mt19937 random(29);
    for (int round = 0; round < 500; ++round) {
        std::u32string text;
        const int length = std::uniform_int_distribution<int>(1, 24)(random);
        for (int i = 0; i < length; ++i)
            text += pool[std::uniform_int_distribution<std::size_t>(0, pool.size() - 1)(random)];
        std::u32string expected = text;
        for (char32_t& scalar : expected)
            if (scalar == 0x0E || scalar == 0x0F || scalar == 0x1B) scalar = '?';
        const std::string bytes = encoded(TextEncoding::jis, text);
        ASSERT_EQ(ScalarDecoder::decodeAll(TextEncoding::jis, bytesOf(bytes)), expected) << hex(bytes);
    }
}
