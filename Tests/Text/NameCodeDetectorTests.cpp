/*
 * Checks how the detector picks a Japanese file name encoding from raw bytes, and the Unicode
 * range tables about composed and combining characters. Lines go into a detector one at a time
 * through test(), which keeps what it learned for the next line; result() then weighs the four
 * scores and, for UTF-8, whether composed or decomposed text came first. detect() does the same
 * for a whole listing in one call.
 */
#include "Text/NameCodeDetector.h"
#include "Text/NameCodeRanges.h"
#include "TextBytes.h"

#include <gtest/gtest.h>

using namespace qarvo;
using qarvo::test::bytesOf;
using qarvo::test::hex;

namespace {

struct Scores {
    int utf8, sjis, euc, jis;
    bool operator==(const Scores&) const = default;
};

// Lets a failed comparison print the four scores by name.
std::ostream& operator<<(std::ostream& out, const Scores& s) {
    return out << "utf8 " << s.utf8 << " sjis " << s.sjis << " euc " << s.euc << " jis " << s.jis;
}

// The values are matched by position, so their order has to follow the fields of Scores.
Scores scoresOf(const NameCodeDetector& detector) {
    return {detector.utf8Score(), detector.sjisScore(), detector.eucScore(), detector.jisScore()};
}

std::size_t codePoints(std::span<const NameCodeRanges::Range> ranges) {
    std::size_t count = 0;
    // Both ends belong to the range, hence the + 1: 0xC0 to 0xC5 counts 6.
    for (const NameCodeRanges::Range& range : ranges)
        count += range.last - range.first + 1;
    return count;
}

} // namespace

TEST(NameCodeDetector, ScoresSingleLines) {
    struct Case {
        std::string line;
        Scores scores;
        KanjiCode result;
    };
    // "caf\xC3\xA9" is readable in three codes at 2 points each, and UTF-8 wins that tie. E3 81 82
    // leaves Shift_JIS a lone lead byte after its first pair, so it scores 0 there, while E3 81 8B
    // E3 82 99 falls into three pairs and scores 2. High bytes on a line rule out JIS even when an
    // escape sequence follows.
    const Case cases[] = {
        {"\x82\xA0", {0, 2, 0, 0}, KanjiCode::sjis},
        {"\xE3\x81\x82", {2, 0, 0, 0}, KanjiCode::utf8n},
        {"\xC6\xFC\xCB\xDC\xB8\xEC", {0, 0, 2, 0}, KanjiCode::euc},
        // Two half-width katakana in Shift_JIS, one character in EUC-JP: the tie goes to Shift_JIS.
        {"\xA4\xA2", {0, 2, 2, 0}, KanjiCode::sjis},
        {"caf\xC3\xA9", {2, 2, 2, 0}, KanjiCode::utf8n},
        {"\xE3\x81\x8B\xE3\x82\x99", {2, 2, 0, 0}, KanjiCode::utf8hfsx},
        {"\x1B$B$\"\x1B(B", {0, 0, 0, 2}, KanjiCode::jis},
        {"\x82\xA0\x1B$B$\"", {0, 2, 0, 0}, KanjiCode::sjis},
        {"plain ascii \x1B$", {0, 0, 0, 0}, KanjiCode::utf8n},
        // Unusual forms score one point.
        {"\x85\x40", {0, 1, 0, 0}, KanjiCode::sjis},
        {"\xAD\xA1", {0, 2, 1, 0}, KanjiCode::sjis},
        {"\x8F\xB0\xA1", {0, 2, 1, 0}, KanjiCode::sjis},
        {"\xED\xA0\x80", {1, 0, 0, 0}, KanjiCode::utf8n},
        {"\xEE\x80\x80", {1, 0, 0, 0}, KanjiCode::utf8n},
        {"\xF4\x80\x80\x80", {1, 0, 0, 0}, KanjiCode::utf8n},
        // Invalid everywhere.
        {"\xFF\xFF", {0, 0, 0, 0}, KanjiCode::utf8n},
        {"\x82", {0, 0, 0, 0}, KanjiCode::utf8n},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(hex(c.line));
        // A new detector for each case, as scores and flags would otherwise carry over.
        NameCodeDetector detector;
        detector.test(bytesOf(c.line));
        EXPECT_EQ(scoresOf(detector), c.scores);
        EXPECT_EQ(detector.result(), c.result);
    }
}

TEST(NameCodeDetector, TheFirstUTF8LineDecidesComposedOrDecomposed) {
    // U+304C is composed, and U+304B with U+3099 is the same character decomposed. Once the first
    // has been seen, the second must leave both the flags and the result alone.
    NameCodeDetector composedFirst;
    composedFirst.test(bytesOf("\xE3\x81\x8C"));
    EXPECT_TRUE(composedFirst.sawComposed());
    composedFirst.test(bytesOf("\xE3\x81\x8B\xE3\x82\x99"));
    EXPECT_FALSE(composedFirst.sawDecomposed());
    EXPECT_EQ(composedFirst.result(), KanjiCode::utf8n);

    // The same rule the other way round, with U+0301 after "e" and then U+00E9.
    NameCodeDetector decomposedFirst;
    decomposedFirst.test(bytesOf("e\xCC\x81"));
    decomposedFirst.test(bytesOf("\xC3\xA9"));
    EXPECT_TRUE(decomposedFirst.sawDecomposed());
    EXPECT_FALSE(decomposedFirst.sawComposed());
    EXPECT_EQ(decomposedFirst.result(), KanjiCode::utf8hfsx);

    // Characters HFS+ keeps composed say nothing either way.
    NameCodeDetector kept;
    // These are U+2126 and U+F900. Both have a canonical decomposition, so a composed table built
    // without this exception would wrongly report them.
    kept.test(bytesOf("\xE2\x84\xA6\xEF\xA4\x80"));
    EXPECT_FALSE(kept.sawComposed());
    EXPECT_FALSE(kept.sawDecomposed());
}

TEST(NameCodeDetector, DetectsWholeListings) {
    struct Case {
        const char* what;
        std::string listing;
        KanjiCode result;
    };
    // JIS and Shift_JIS get one line each, and Shift_JIS wins the tie. The first EUC-JP line could
    // also be half-width katakana in Shift_JIS; the lines after it settle the matter. In 95 5C the
    // second byte equals an ASCII backslash but belongs to the pair.
    const Case cases[] = {
        {"ascii only", "drwxr-xr-x 2 u g 4096 Jan 1 00:00 dir\r\n-rw-r--r-- 1 u g 1 Jan 1 00:00 a.txt\r\n",
         KanjiCode::utf8n},
        {"JIS and Shift_JIS tie", "\x1B$B$\"\x1B(B\n\x82\xA0\n", KanjiCode::sjis},
        {"EUC-JP over several lines", "\xA4\xA2\xA4\xA4\n\xC6\xFC\xCB\xDC\n\xB8\xEC\n", KanjiCode::euc},
        {"Shift_JIS with CR LF", "-rw 1 \x95\x5C.txt\r\n-rw 1 \x83\x65\x83\x58\x83\x67\r\n", KanjiCode::sjis},
        {"decomposed UTF-8", "a\n\xE3\x81\x8B\xE3\x82\x99\n\n", KanjiCode::utf8hfsx},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(NameCodeDetector::detect(c.listing), c.result);
    }
    // CR LF and LF line ends and blank lines score the same.
    EXPECT_EQ(NameCodeDetector::detect(std::string_view("\xA4\xA2\r\n\r\n\xC6\xFC\r\n")),
              NameCodeDetector::detect(std::string_view("\xA4\xA2\n\n\n\xC6\xFC")));
}

TEST(NameCodeRanges, TablesHoldTheCanonicalDecompositionsBeforeUnicode16) {
    const auto composed = NameCodeRanges::composed();
    const auto combining = NameCodeRanges::combining();
    using Bounds = std::pair<char32_t, char32_t>;
    struct Case {
        const char* what;
        std::span<const NameCodeRanges::Range> ranges;
        std::size_t count, points;
        std::vector<Bounds> leading;
        Bounds last;
    };
    const Case cases[] = {
        {"composed", composed, 193, 1007, {{0xC0, 0xC5}, {0xC7, 0xCF}, {0xD1, 0xD6}}, {0x1D1BB, 0x1D1C0}},
        {"combining", combining, 54, 84, {{0x300, 0x304}, {0x306, 0x30C}}, {0x1D16E, 0x1D172}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto& ranges = c.ranges;
        // Has to stop the test on failure, since the indexing and back() below rely on the size.
        ASSERT_EQ(ranges.size(), c.count);
        EXPECT_EQ(codePoints(ranges), c.points);
        for (std::size_t i = 0; i < c.leading.size(); ++i)
            EXPECT_EQ(Bounds(ranges[i].first, ranges[i].last), c.leading[i]) << i;
        EXPECT_EQ(Bounds(ranges.back().first, ranges.back().last), c.last);
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            ASSERT_LE(ranges[i].first, ranges[i].last);
            if (i > 0) {
                // Ranges ascend with a gap between them: after 0xC0 to 0xC5 the next may start at
                // 0xC7, but one starting at 0xC6 should have been merged.
                ASSERT_GT(ranges[i].first, ranges[i - 1].last + 1);
            }
        }
    }
    EXPECT_TRUE(NameCodeRanges::contains(composed, 0x304C));
    EXPECT_FALSE(NameCodeRanges::contains(composed, 0xAC00)); // Hangul syllables are left out
    EXPECT_FALSE(NameCodeRanges::contains(composed, 0x2126)); // kept composed by HFS+
    EXPECT_TRUE(NameCodeRanges::contains(combining, 0x3099));
    // 0x3098 lies directly below 0x3099, so this checks the lower edge of that range.
    EXPECT_FALSE(NameCodeRanges::contains(combining, 0x3098));
}
