/*
 * Checks that converting text piece by piece gives the same bytes as converting it whole, for
 * character codes alone and together with line endings. The helpers drive a converter in the order
 * it needs: convert for the pieces in sequence, then finish once for what is still held back. The
 * whole-text result serves as the reference for the random splits. Since both could be wrong in
 * the same way, the later tests check the content itself by round trips, against the system
 * converter and with known strings.
 */
#include "TempDir.h"
#include "Text/IconvConverter.h"
#include "Text/KanjiTextConverter.h"
#include "Text/TransferCodeConverter.h"
#include "TextBytes.h"

#include <gtest/gtest.h>
#include <random>

using namespace qarvo;
using qarvo::test::bytesOf;
using qarvo::test::hex;

namespace {

using Direction = TransferCodeConverter::Direction;
using LineEnding = TransferCodeConverter::LocalLineEnding;
using HostLineEnding = TransferCodeConverter::HostLineEnding;

// Mixed kanji, kana (also half-width), NEC and IBM characters, ASCII, LF and CR LF.
std::vector<std::uint8_t> fixtureText() {
    return bytesOf(
        qarvo::test::readFile(std::filesystem::path(QARVO_TEST_FIXTURES) / "Text" / "japanese.txt"));
}

// The converter is taken by value because it carries state between calls. Each run works on its
// own copy, so the caller's converter stays fresh and can be used again.
template <typename Converter>
std::vector<std::uint8_t> inOneChunk(Converter converter, std::span<const std::uint8_t> text) {
    std::vector<std::uint8_t> out = converter.convert(text);
    // An incomplete character or an open escape state can remain after the last piece, so the
    // bytes from finish belong to the result.
    const std::vector<std::uint8_t> rest = converter.finish();
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

// The random generator is taken by reference, unlike the converter, so successive calls continue
// its sequence and split the text at different places.
template <typename Converter>
std::vector<std::uint8_t> inRandomChunks(Converter converter, std::span<const std::uint8_t> text,
                                         std::mt19937& random, std::size_t maxChunk) {
    std::vector<std::uint8_t> out;
    std::size_t at = 0;
    while (at < text.size()) {
        // The size is at least 1, so the loop always advances, and is capped at what is left. A
        // maxChunk of 1 gives single bytes.
        const std::size_t size =
            std::min(text.size() - at, std::uniform_int_distribution<std::size_t>(1, maxChunk)(random));
        const std::vector<std::uint8_t> part = converter.convert(text.subspan(at, size));
        out.insert(out.end(), part.begin(), part.end());
        at += size;
    }
    const std::vector<std::uint8_t> rest = converter.finish();
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

std::vector<std::uint8_t> convertText(std::span<const std::uint8_t> text, KanjiCode from, KanjiCode to,
                                      bool kana = false) {
    return inOneChunk(KanjiTextConverter(from, to, kana), text);
}

std::vector<std::uint8_t> iconvText(std::span<const std::uint8_t> text, const char* to) {
    const auto output =
        IconvConverter(to, "UTF-8")
            .convert(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()),
                     text.size() * 4);
    // EXPECT does not leave the function, so a failed conversion goes on as an empty text instead
    // of reading an absent value.
    EXPECT_TRUE(output);
    return bytesOf(output.value_or(""));
}

} // namespace

TEST(TextChunking, AnyChunkSizesGiveTheSameBytesAsOneChunk) {
    const std::vector<std::uint8_t> utf8 = fixtureText();
    // A fixed seed repeats the same splits from run to run, so a failure can be reproduced.
    std::mt19937 random(20240601);
    for (const KanjiCode from : KanjiCodes::allCases) {
        // The input is the fixture rewritten in the source code under test, so its multi-byte
        // characters and escape sequences are the ones that get split.
        const std::vector<std::uint8_t> input = convertText(utf8, KanjiCode::utf8n, from);
        for (const KanjiCode to : KanjiCodes::allCases) {
            for (const bool kana : {false, true}) {
                SCOPED_TRACE(KanjiCodes::title(from) + " to " + KanjiCodes::title(to) +
                             (kana ? " kana" : ""));
                const KanjiTextConverter converter(from, to, kana);
                const std::vector<std::uint8_t> whole = inOneChunk(converter, input);
                // Size 1 cuts inside each multi-byte character and escape sequence; the larger
                // limits mix cuts inside and between them.
                for (const std::size_t maxChunk : {1, 2, 3, 5, 17}) {
                    ASSERT_EQ(hex(inRandomChunks(converter, input, random, maxChunk)), hex(whole))
                        << maxChunk;
                }
                for (const Direction direction : {Direction::download, Direction::upload}) {
                    for (const auto host : {HostLineEnding::crlf, HostLineEnding::lf}) {
                        const TransferCodeConverter transfer(direction, true, from, to, kana, LineEnding::lf,
                                                             true, host);
                        const std::vector<std::uint8_t> transferred = inOneChunk(transfer, input);
                        // At size 1 the CR and LF of a pair arrive in separate calls, so the
                        // converter must remember the CR to treat them as one line ending.
                        for (const std::size_t maxChunk : {1, 4}) {
                            ASSERT_EQ(hex(inRandomChunks(transfer, input, random, maxChunk)),
                                      hex(transferred))
                                << maxChunk;
                        }
                    }
                }
            }
        }
    }
}

TEST(TextChunking, ChunksLargerThanTheConverterSlicesGiveTheSameBytes) {
    const std::vector<std::uint8_t> fixture = fixtureText();
    std::vector<std::uint8_t> utf8;
    // Whole copies are appended, so no character is cut at a seam; the text ends at 100000 bytes
    // or a little more.
    while (utf8.size() < 100000)
        utf8.insert(utf8.end(), fixture.begin(), fixture.end());
    std::mt19937 random(7);
    const KanjiCode codes[] = {KanjiCode::sjis, KanjiCode::jis, KanjiCode::euc, KanjiCode::utf8n};
    for (const KanjiCode from : codes) {
        const std::vector<std::uint8_t> input = convertText(utf8, KanjiCode::utf8n, from);
        for (const KanjiCode to : codes) {
            SCOPED_TRACE(KanjiCodes::title(from) + " to " + KanjiCodes::title(to));
            const KanjiTextConverter converter(from, to, true);
            // Pieces of up to 3000 bytes are compared with one call holding the whole text, so
            // here the single call is the one that exceeds any internal slice.
            ASSERT_EQ(inOneChunk(converter, input), inRandomChunks(converter, input, random, 3000));
        }
    }
}

TEST(TextChunking, JapaneseTextRoundTripsThroughEveryCode) {
    const std::vector<std::uint8_t> utf8 = fixtureText();
    for (const KanjiCode code : KanjiCodes::allCases) {
        SCOPED_TRACE(KanjiCodes::title(code));
        const std::vector<std::uint8_t> encoded = convertText(utf8, KanjiCode::utf8n, code);
        // For utf8bom this also requires that the mark written at the start is taken off again on
        // reading.
        EXPECT_EQ(convertText(encoded, code, KanjiCode::utf8n), utf8);
        // Without a code there is nothing to convert from.
        if (code == KanjiCode::noConversion) continue;
        // The text passes through a second code as well, so the direct conversions between two
        // Japanese codes are checked and not only those from and to UTF-8.
        for (const KanjiCode other : {KanjiCode::sjis, KanjiCode::jis, KanjiCode::euc}) {
            EXPECT_EQ(convertText(convertText(encoded, code, other), other, KanjiCode::utf8n), utf8)
                << KanjiCodes::title(other);
        }
    }
    // Shift_JIS output is the system's code page 932 output.
    EXPECT_EQ(hex(convertText(utf8, KanjiCode::utf8n, KanjiCode::sjis)), hex(iconvText(utf8, "CP932")));
    const std::vector<std::uint8_t> marked = convertText(utf8, KanjiCode::utf8n, KanjiCode::utf8bom);
    EXPECT_EQ(hex(std::span(marked).first(3)), "EF BB BF");
}

TEST(TextChunking, WideningKanaChangesOnlyTheHalfWidthKana) {
    // A voiced half-width kana is two characters, a base and a mark, and must become one: U+FF76
    // U+FF9E turns into U+30AC. Six half-width characters thus give four wide ones, while the
    // kanji and the ASCII space stay.
    const std::string line = "\u534A\u89D2\uFF76\uFF9E\uFF8A\uFF9F\uFF70 \uFF71\n";
    const std::string wide = "\u534A\u89D2\u30AC\u30D1\u30FC \u30A2\n";
    for (const KanjiCode code : {KanjiCode::sjis, KanjiCode::jis, KanjiCode::euc}) {
        SCOPED_TRACE(KanjiCodes::title(code));
        const std::vector<std::uint8_t> widened = convertText(bytesOf(line), KanjiCode::utf8n, code, true);
        // Reading back leaves widening off, so wide kana here can only come from the first
        // conversion.
        EXPECT_EQ(convertText(widened, code, KanjiCode::utf8n), bytesOf(wide));
    }
}
