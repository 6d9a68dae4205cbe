/*
 * Checks the conversion between bytes and Unicode scalars for Shift_JIS, EUC-JP, ISO-2022-JP and
 * UTF-8, and the widening of half-width katakana. The decoder, the encoder and the widener each
 * keep state between calls: a cut sequence, the character set in force, or an open run of kana.
 * Several tests therefore split their input over calls, and the decoder and the widener need a
 * final flag on the last one to release what they hold. Results are compared as hex text, so a
 * failure shows code points or bytes and not unreadable characters.
 */
#include "Text/KanaWidener.h"
#include "Text/ScalarDecoder.h"
#include "Text/ScalarEncoder.h"
#include "TextBytes.h"

#include <gtest/gtest.h>

using namespace qarvo;
using qarvo::test::bytesOf;
using qarvo::test::hex;

namespace {

std::string scalarsHex(std::u32string_view scalars) {
    std::string out;
    for (const char32_t scalar : scalars) {
        char buffer[16];
        // Pads to at least four digits, so "a" gives U+0061 while U+1F600 keeps its five.
        std::snprintf(buffer, sizeof buffer, "%sU+%04X", out.empty() ? "" : " ",
                      static_cast<unsigned>(scalar));
        out += buffer;
    }
    return out;
}

std::u32string decodeChunks(TextEncoding encoding, const std::vector<std::string>& chunks, bool final,
                            std::vector<std::u32string>* perChunk = nullptr) {
    ScalarDecoder decoder(encoding);
    std::u32string all;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        // A new string for each call, so that perChunk records what that call alone produced.
        std::u32string out;
        // Even with final set, just the last chunk is marked as final; a sequence cut at the end
        // of an earlier one has to wait for more bytes.
        decoder.decode(bytesOf(chunks[i]), final && i + 1 == chunks.size(), out);
        if (perChunk) perChunk->push_back(out);
        all += out;
    }
    return all;
}

// Does not return to ASCII at the end, so JIS output may stop with the kanji set still in force.
std::string encodeAll(TextEncoding encoding, std::u32string_view scalars) {
    ScalarEncoder encoder(encoding);
    std::vector<std::uint8_t> out;
    encoder.encode(scalars, out);
    return {out.begin(), out.end()};
}

struct DecodeCase {
    TextEncoding encoding;
    std::string bytes;
    std::u32string scalars;
};

} // namespace

TEST(ScalarDecoder, DecodesWholeTexts) {
    // Some literals are split because \x takes as many hex digits as follow: "\x40a" would be one
    // escape. In UTF-8 a valid but cut start such as E3 81 gives one U+FFFD, while ED A0 80 gives
    // three, since A0 cannot follow ED and each byte then fails by itself. In JIS a line end
    // inside a pair gives U+FFFD but leaves the kanji set in force, and an unknown escape comes
    // out as plain characters.
    const DecodeCase cases[] = {
        {TextEncoding::sjis, "\x82\xA0", U"\u3042"},
        {TextEncoding::sjis, "\\~\x80", U"\\~\u0080"},
        {TextEncoding::sjis, "\xA0\xFD\xFE\xFF", U"\uF8F0\uF8F1\uF8F2\uF8F3"},
        {TextEncoding::sjis, "\xB1\xDF", U"\uFF71\uFF9F"},
        // An invalid trail is read afresh; a valid pair outside the table consumes both bytes.
        {TextEncoding::sjis, "\x82 ", U"\uFFFD "},
        {TextEncoding::sjis,
         "\x85\x40"
         "a",
         U"\uFFFD"
         "a"},
        {TextEncoding::sjis, "\x82", U"\uFFFD"},
        {TextEncoding::euc, "\xA4\xA2", U"\u3042"},
        {TextEncoding::euc, "\x8E\xB1", U"\uFF71"},
        {TextEncoding::euc, "\x8E\xE0", U"\uFFFD"},
        {TextEncoding::euc, "\xAD\xA1", U"\u2460"},
        {TextEncoding::euc, "\x8F\xB0\xA1", U"\u4E02"},
        {TextEncoding::euc,
         "\xA4"
         "a",
         U"\uFFFD"
         "a"},
        {TextEncoding::euc,
         "\x8F\xB0"
         "a",
         U"\uFFFD"
         "a"},
        {TextEncoding::euc, "\x8F\xB0", U"\uFFFD"},
        {TextEncoding::euc, "\x80\xFF", U"\uFFFD\uFFFD"},
        {TextEncoding::jis,
         "\x1B$B$\"\x1B(B"
         "a",
         U"\u3042"
         "a"},
        {TextEncoding::jis, "\x1B(I1", U"\uFF71"},
        {TextEncoding::jis,
         "\x0E"
         "1\x0F"
         "1",
         U"\uFF711"},
        {TextEncoding::jis, "\x1B$(D0!", U"\u4E02"},
        {TextEncoding::jis, "\x1B$(Q$\"", U"\u3042"},
        {TextEncoding::jis, "\x1B$@$\"\x1B(J~\x1B$(O$\"\x1B(H~", U"\u3042~\u3042~"},
        {TextEncoding::jis, "\x1B$(B", U"\x1B$(B"},
        {TextEncoding::jis, "\x1B$B$\r\n$\"", U"\uFFFD\r\n\u3042"},
        {TextEncoding::jis,
         "\x1B"
         "x",
         U"\x1B"
         "x"},
        {TextEncoding::jis, "\x1B$", U"\x1B$"},
        {TextEncoding::jis, "\x1B$(", U"\x1B$("},
        {TextEncoding::jis, "\xB1\x80", U"\uFF71\uFFFD"},
        {TextEncoding::utf8, "\xE3\x81\x82", U"\u3042"},
        {TextEncoding::utf8, "\xF0\x9F\x98\x80", U"\U0001F600"},
        {TextEncoding::utf8,
         "\xE3\x81"
         "A",
         U"\uFFFD"
         "A"},
        {TextEncoding::utf8, "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
        {TextEncoding::utf8, "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {TextEncoding::utf8, "\xC0\xAF", U"\uFFFD\uFFFD"},
        {TextEncoding::utf8, "\xE3\x81", U"\uFFFD"},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.encoding)) + ": " + hex(c.bytes));
        EXPECT_EQ(scalarsHex(ScalarDecoder::decodeAll(c.encoding, bytesOf(c.bytes))), scalarsHex(c.scalars));
    }
}

TEST(ScalarDecoder, KeepsCutSequencesForTheNextChunk) {
    struct Case {
        TextEncoding encoding;
        std::vector<std::string> chunks;
        std::u32string firstChunk;
        std::u32string all;
    };
    // In the chunks "\x1B$B$" and "\"", the first call takes in the escape and holds the byte 24;
    // the second adds 22, and the pair 24 22 gives U+3042.
    const Case cases[] = {
        {TextEncoding::sjis, {"a\x82", "\xA0"}, U"a", U"a\u3042"},
        {TextEncoding::euc, {"\xA4", "\xA2"}, U"", U"\u3042"},
        {TextEncoding::euc, {"\x8F\xB0", "\xA1"}, U"", U"\u4E02"},
        {TextEncoding::utf8, {"\xE3\x81", "\x82"}, U"", U"\u3042"},
        {TextEncoding::jis, {"\x1B$", "B$\"\x1B(B"}, U"", U"\u3042"},
        {TextEncoding::jis, {"\x1B$B$", "\""}, U"", U"\u3042"},
        // The character set stays in force from one chunk to the next.
        {TextEncoding::jis, {"\x1B$B$\"", "$\"\x1B(B"}, U"\u3042", U"\u3042\u3042"},
        {TextEncoding::jis,
         {"\x0E"
          "1",
          "1\x0F"
          "1"},
         U"", // a shift-out counts only once its shift-in is seen
         U"\uFF71\uFF711"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(hex(c.chunks[0]) + " | " + hex(c.chunks[1]));
        std::vector<std::u32string> perChunk;
        EXPECT_EQ(scalarsHex(decodeChunks(c.encoding, c.chunks, true, &perChunk)), scalarsHex(c.all));
        // Checks the first call separately, as the joined text would look the same if the decoder
        // gave out its characters too early or too late.
        EXPECT_EQ(scalarsHex(perChunk[0]), scalarsHex(c.firstChunk));
    }
    // Without the next chunk, the final call flushes what waited.
    EXPECT_EQ(scalarsHex(decodeChunks(TextEncoding::jis, {"\x1B$", ""}, true)), scalarsHex(U"\x1B$"));
    // A waiting lead byte turns into U+FFFD, unlike the cut escape above, which comes out as it
    // is.
    EXPECT_EQ(scalarsHex(decodeChunks(TextEncoding::sjis, {"\x82", ""}, true)), scalarsHex(U"\uFFFD"));
}

TEST(ScalarEncoder, EncodesScalarsInEachCode) {
    struct Case {
        TextEncoding encoding;
        std::u32string scalars;
        std::string bytes;
    };
    // A scalar the code cannot express becomes "?". In JIS that "?" is ASCII, so an escape back to
    // ASCII comes before it, and a line end needs the same: after CR LF the kanji set is selected
    // anew. U+2170 is 7C 71 in JIS and FC F1 in EUC-JP, the same pair with the high bits set.
    const Case cases[] = {
        {TextEncoding::sjis, U"\u3042\u0080", "\x82\xA0\x80"},
        {TextEncoding::sjis, U"\uF8F0\uF8F1\uF8F2\uF8F3\uFF71", "\xA0\xFD\xFE\xFF\xB1"},
        // Where several codes decode to a character, the precedence of the code groups decides.
        {TextEncoding::sjis, U"\u2252\u2160\u2170\uFFE2", "\x81\xE0\x87\x54\xFA\x40\x81\xCA"},
        {TextEncoding::sjis, U"\u00A5\uFFFD\u3099", "???"},
        {TextEncoding::euc, U"\u3042\uFF71\u2170\u2460", "\xA4\xA2\x8E\xB1\xFC\xF1\xAD\xA1"},
        {TextEncoding::euc, U"\u0080\uFFFD", "??"},
        {TextEncoding::jis, U"a\u3042\uFF71b", "a\x1B$B$\"\x1B(I1\x1B(Bb"},
        {TextEncoding::jis, U"\u3042\u00A5\u2170", "\x1B$B$\"\x1B(B?\x1B$B|q"},
        {TextEncoding::jis, U"\u3042\r\n\u3044", "\x1B$B$\"\x1B(B\r\n\x1B$B$$"},
        {TextEncoding::utf8, U"a\u00E9\u3042\U0001F600", "a\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(scalarsHex(c.scalars));
        EXPECT_EQ(hex(encodeAll(c.encoding, c.scalars)), hex(c.bytes));
    }
}

TEST(ScalarEncoder, ISO2022JPModeCarriesOverAndSwitchesBackOnlyWhenNeeded) {
    ScalarEncoder encoder(TextEncoding::jis);
    std::vector<std::uint8_t> out;
    encoder.encode(U"\u3042", out);
    // The kanji set is still in force from the call before, so this adds the two bytes "$$" and no
    // escape.
    encoder.encode(U"\u3044", out);
    encoder.setMode(ScalarEncoder::JISMode::ascii, out);
    // Already in ASCII, so the second call must write nothing.
    encoder.setMode(ScalarEncoder::JISMode::ascii, out);
    EXPECT_EQ(hex(out), hex("\x1B$B$\"$$\x1B(B"));
}

TEST(KanaWidener, WidensRunsAcrossChunks) {
    struct Case {
        std::vector<std::u32string> chunks;
        std::u32string widened;
    };
    // A sound mark merges with the kana before it where a combined character is expected: U+FF76
    // U+FF9E gives U+30AC, even across two chunks. After U+FF71 or U+FF9C, or at the start of a
    // run, it stays a character of its own, U+309B.
    const Case cases[] = {
        {{U"\uFF76\uFF9E"}, U"\u30AC"},
        {{U"\uFF76", U"\uFF9E"}, U"\u30AC"},
        {{U"\uFF8A\uFF9F\uFF73\uFF9E\uFF70"}, U"\u30D1\u30F4\u30FC"},
        {{U"\uFF61\uFF62\uFF64\uFF65"}, U"\u3002\u300C\u3001\u30FB"},
        {{U"a\uFF71\uFF9E", U"b"}, U"a\u30A2\u309Bb"},
        {{U"\uFF9E\uFF76"}, U"\u309B\u30AB"},
        {{U"\uFF9C\uFF9E\uFF66\uFF9F"}, U"\u30EF\u309B\u30F2\u309C"},
        {{U"\uFF73\uFF9E\uFF8D\uFF9F\uFF8D\uFF9E"}, U"\u30F4\u30DA\u30D9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(scalarsHex(c.chunks[0]));
        KanaWidener widener;
        std::u32string out;
        for (std::size_t i = 0; i < c.chunks.size(); ++i)
            widener.process(c.chunks[i], i + 1 == c.chunks.size(), out);
        EXPECT_EQ(scalarsHex(out), scalarsHex(c.widened));
    }
    // An open run waits for the next call.
    KanaWidener widener;
    std::u32string out;
    // The "a" comes out at once, but U+FF76 is held back because the next chunk might begin with a
    // sound mark.
    widener.process(U"a\uFF76", false, out);
    EXPECT_EQ(scalarsHex(out), "U+0061");
    // An empty final call releases the held kana unmarked, as U+30AB, and adds it to what out
    // already contains.
    widener.process(U"", true, out);
    EXPECT_EQ(scalarsHex(out), "U+0061 U+30AB");
}
