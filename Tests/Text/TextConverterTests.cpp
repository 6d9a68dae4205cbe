/*
 * Feeds byte strings to KanjiTextConverter and TransferCodeConverter chunk by chunk and compares
 * what comes out of each convert call and of the closing finish call. Both converters carry state
 * from one chunk to the next, such as half a character, a pending CR or a reached Ctrl-Z, so the
 * tables check when bytes come out as well as which ones. For the same reason each table case gets
 * a fresh converter, and finish comes last. Expected and actual bytes both go through hex, so a
 * failure prints readable byte values.
 */
#include "Text/KanjiTextConverter.h"
#include "Text/TransferCodeConverter.h"
#include "TextBytes.h"

#include <gtest/gtest.h>

using namespace qarvo;
using qarvo::test::bytesOf;
using qarvo::test::hex;

namespace {

using Direction = TransferCodeConverter::Direction;
using LineEnding = TransferCodeConverter::LocalLineEnding;
using HostLineEnding = TransferCodeConverter::HostLineEnding;

// The output of each call: one per chunk, then the one of finish.
template <typename Converter>
std::vector<std::string> outputs(Converter& converter, const std::vector<std::string>& chunks) {
    // The converter comes by non-const reference because a call may change what it holds back. The
    // result has one element more than chunks, and a case whose expected list leaves out the
    // finish entry fails even when that entry would be empty.
    std::vector<std::string> result;
    for (const std::string& chunk : chunks)
        result.push_back(hex(converter.convert(bytesOf(chunk))));
    result.push_back(hex(converter.finish()));
    return result;
}

// The texts are std::string values built from literals, which end at the first zero byte, so a
// case written this way cannot hold 0x00.
std::vector<std::string> hexAll(const std::vector<std::string>& texts) {
    std::vector<std::string> result;
    for (const std::string& text : texts)
        result.push_back(hex(text));
    return result;
}

} // namespace

TEST(KanjiTextConverter, PassesThroughOnlyWhenNothingChanges) {
    // Equal codes, or noConversion on either side, leave nothing to do. Widening kana is work even
    // when both codes are sjis, though not when one side is noConversion, and taking off the
    // utf8bom mark is a change too.
    EXPECT_TRUE(KanjiTextConverter(KanjiCode::sjis, KanjiCode::sjis, false).isPassthrough());
    EXPECT_TRUE(KanjiTextConverter(KanjiCode::noConversion, KanjiCode::euc, true).isPassthrough());
    EXPECT_TRUE(KanjiTextConverter(KanjiCode::utf8n, KanjiCode::noConversion, false).isPassthrough());
    EXPECT_FALSE(KanjiTextConverter(KanjiCode::sjis, KanjiCode::sjis, true).isPassthrough());
    EXPECT_FALSE(KanjiTextConverter(KanjiCode::utf8bom, KanjiCode::utf8n, false).isPassthrough());
    KanjiTextConverter passthrough(KanjiCode::sjis, KanjiCode::sjis, false);
    // The input code reads back as noConversion although sjis was passed in, while the output code
    // keeps its value.
    EXPECT_EQ(passthrough.inputCode(), KanjiCode::noConversion);
    EXPECT_EQ(passthrough.outputCode(), KanjiCode::sjis);
}

TEST(KanjiTextConverter, ConvertsChunkByChunk) {
    struct Case {
        const char* what;
        KanjiCode from, to;
        bool kana;
        std::vector<std::string> chunks;
        std::vector<std::string> outputs; // per chunk, then finish
    };
    // A hex escape takes in all hex digits that follow it, so a literal is split before letters
    // such as A or a. EF BB BF counts as a mark only at the start; a later one is text, which sjis
    // cannot hold and turns into "?". An empty chunk does not use up the mark to be added, so the
    // chunks "", "a", "b" get it before the a.
    const Case cases[] = {
        {"re-encoding widens kana", KanjiCode::sjis, KanjiCode::sjis, true, {"\xB6\xDE"}, {"\x83\x4B", ""}},
        {"mark split over chunks",
         KanjiCode::utf8bom,
         KanjiCode::utf8n,
         false,
         {"\xEF", "\xBB",
          "\xBF"
          "A"},
         {"", "", "A", ""}},
        {"short file without mark",
         KanjiCode::utf8bom,
         KanjiCode::utf8n,
         false,
         {"\xEF\xBB"},
         {"", "\xEF\xBB"}},
        {"mark only at the start",
         KanjiCode::utf8bom,
         KanjiCode::sjis,
         false,
         {"\xEF\xBB\xBF\xE3\x81\x82\xEF\xBB\xBF"},
         {"\x82\xA0?", ""}},
        {"mark added once",
         KanjiCode::utf8n,
         KanjiCode::utf8bom,
         false,
         {"", "a", "b"},
         {"",
          "\xEF\xBB\xBF"
          "a",
          "b", ""}},
        {"empty file stays empty", KanjiCode::utf8n, KanjiCode::utf8bom, false, {""}, {"", ""}},
        {"mark added to a converted text",
         KanjiCode::sjis,
         KanjiCode::utf8bom,
         false,
         {"\x82\xA0"},
         {"\xEF\xBB\xBF\xE3\x81\x82", ""}},
        {"no normalisation of contents",
         KanjiCode::utf8hfsx,
         KanjiCode::utf8n,
         false,
         {"e\xCC\x81"},
         {"e\xCC\x81", ""}},
        {"JIS ends in ASCII at finish",
         KanjiCode::sjis,
         KanjiCode::jis,
         false,
         {"\x82\xA0"},
         {"\x1B$B$\"", "\x1B(B"}},
        {"pair split over chunks",
         KanjiCode::euc,
         KanjiCode::sjis,
         false,
         {"\xA4", "\xA2"},
         {"", "\x82\xA0", ""}},
        // A kana that a sound mark may still join waits; joined, it goes at once.
        {"kana waits for its mark",
         KanjiCode::sjis,
         KanjiCode::euc,
         true,
         {"\xB6", "\xDE"},
         {"", "\xA5\xAC", ""}},
        {"kana waits for the end", KanjiCode::sjis, KanjiCode::euc, true, {"\xB6"}, {"", "\xA5\xAB"}},
        {"kana run ends at other text",
         KanjiCode::sjis,
         KanjiCode::euc,
         true,
         {"\xB6", "\xDE"
                  "a"},
         {"",
          "\xA5\xAC"
          "a",
          ""}},
        {"kana kept without widening",
         KanjiCode::sjis,
         KanjiCode::euc,
         false,
         {"\xB6", "\xDE"},
         {"\x8E\xB6", "\x8E\xDE", ""}},
        {"Samba outputs are never widened",
         KanjiCode::euc,
         KanjiCode::smbHex,
         true,
         {"\x8E\xB6"},
         {"\xB6", ""}},
        {"undecodable to Japanese", KanjiCode::utf8n, KanjiCode::euc, false, {"a\xFF"}, {"a?", ""}},
        {"undecodable to UTF-8", KanjiCode::sjis, KanjiCode::utf8n, false, {"\x82"}, {"", "\xEF\xBF\xBD"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KanjiTextConverter converter(c.from, c.to, c.kana);
        EXPECT_EQ(outputs(converter, c.chunks), hexAll(c.outputs));
    }
}

TEST(TransferCodeConverter, BinaryModePassesEverythingUnchanged) {
    for (const Direction direction : {Direction::download, Direction::upload}) {
        // The codes differ, the local line end is LF and the Ctrl-Z cut is on, so text mode would
        // have work to do; the false in the second argument switches all of it off.
        TransferCodeConverter converter(direction, false, KanjiCode::sjis, KanjiCode::utf8n, true,
                                        LineEnding::lf, true, HostLineEnding::crlf);
        EXPECT_TRUE(converter.isPassthrough());
        EXPECT_EQ(outputs(converter, {"\x82\xA0\r\n\x1A"
                                      "ab\r"}),
                  hexAll({"\x82\xA0\r\n\x1A"
                          "ab\r",
                          ""}));
        EXPECT_FALSE(converter.reachedEOF());
    }
}

TEST(TransferCodeConverter, PassthroughFlag) {
    const auto make = [](Direction direction, KanjiCode host, KanjiCode local, LineEnding lineEnding) {
        return TransferCodeConverter(direction, true, host, local, false, lineEnding, false,
                                     HostLineEnding::crlf);
    };
    // An upload to a CRLF host has work even with no codes to convert and CRLF on the local side:
    // a bare CR or LF may still have to become CRLF.
    EXPECT_FALSE(make(Direction::upload, KanjiCode::noConversion, KanjiCode::noConversion, LineEnding::crlf)
                     .isPassthrough());
    // The missing host code rules out re-encoding, but CRLF still has to become LF.
    EXPECT_FALSE(
        make(Direction::download, KanjiCode::noConversion, KanjiCode::utf8n, LineEnding::lf).isPassthrough());
    EXPECT_TRUE(make(Direction::download, KanjiCode::noConversion, KanjiCode::utf8n, LineEnding::crlf)
                    .isPassthrough());
    EXPECT_FALSE(
        make(Direction::download, KanjiCode::sjis, KanjiCode::utf8n, LineEnding::crlf).isPassthrough());
}

TEST(TransferCodeConverter, DownloadTurnsCRLFIntoLFBeforeConverting) {
    struct Case {
        const char* what;
        std::vector<std::string> chunks;
        std::vector<std::string> outputs;
    };
    // A CR at the end of a chunk is held until the next byte decides: before LF it is dropped,
    // otherwise it stays, and finish writes it when nothing follows. In "a\rb\r\r\n" the first CR
    // meets b and stays, the second meets a CR and stays, and the third is dropped before LF. In
    // the last case the lead byte 82 waits for A0 across one chunk border and the CR for LF across
    // the next.
    const Case cases[] = {
        {"line end", {"\x82\xA0\r\n"}, {"\xE3\x81\x82\n", ""}},
        {"CR LF split", {"a\r", "\nb"}, {"a", "\nb", ""}},
        {"lone CR at the end", {"a\r"}, {"a", "\r"}},
        {"lone CR inside", {"a\rb\r\r\n"}, {"a\rb\r\n", ""}},
        {"lead byte and CR", {"\x82\xA0\x82", "\xA0\r", "\n"}, {"\xE3\x81\x82", "\xE3\x81\x82", "\n", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TransferCodeConverter converter(Direction::download, true, KanjiCode::sjis, KanjiCode::utf8n, false,
                                        LineEnding::lf, false, HostLineEnding::crlf);
        EXPECT_FALSE(converter.isPassthrough());
        EXPECT_EQ(outputs(converter, c.chunks), hexAll(c.outputs));
    }
    TransferCodeConverter keepCRLF(Direction::download, true, KanjiCode::sjis, KanjiCode::utf8n, false,
                                   LineEnding::crlf, false, HostLineEnding::crlf);
    EXPECT_EQ(outputs(keepCRLF, {"\x82\xA0\r\n"}), hexAll({"\xE3\x81\x82\r\n", ""}));
}

TEST(TransferCodeConverter, UploadCutsAtCtrlZAndWritesCRLF) {
    TransferCodeConverter cut(Direction::upload, true, KanjiCode::noConversion, KanjiCode::noConversion,
                              false, LineEnding::lf, true, HostLineEnding::crlf);
    EXPECT_EQ(hex(cut.convert(bytesOf("AB\x1A"
                                      "CD"))),
              hex("AB"));
    EXPECT_TRUE(cut.reachedEOF());
    // The cut lasts: a chunk after it gives nothing, and finish adds nothing either.
    EXPECT_EQ(hex(cut.convert(bytesOf("EF\n"))), "");
    EXPECT_EQ(hex(cut.finish()), "");

    TransferCodeConverter keep(Direction::upload, true, KanjiCode::noConversion, KanjiCode::noConversion,
                               false, LineEnding::lf, false, HostLineEnding::crlf);
    EXPECT_EQ(hex(keep.convert(bytesOf("AB\x1A"
                                       "CD"))),
              hex("AB\x1A"
                  "CD"));
    EXPECT_FALSE(keep.reachedEOF());

    struct Case {
        std::vector<std::string> chunks;
        std::vector<std::string> outputs;
    };
    // Upload does not hold a CR back. It writes CRLF at once and drops an LF that comes next, even
    // at the start of the next chunk: "a\r" gives "a\r\n", then "\nb" gives just "b". So "\r\r\n"
    // is two line ends, one for the lone CR and one for the pair.
    const Case cases[] = {
        {{"a\nb"}, {"a\r\nb", ""}},           {{"a\r\nb"}, {"a\r\nb", ""}},   {{"a\rb"}, {"a\r\nb", ""}},
        {{"a\r", "\nb"}, {"a\r\n", "b", ""}}, {{"\r\r\n"}, {"\r\n\r\n", ""}},
    };
    for (const Case& c : cases) {
        // The chunk is shown as hex because raw CR and LF would garble the trace message.
        SCOPED_TRACE(hex(c.chunks[0]));
        TransferCodeConverter converter(Direction::upload, true, KanjiCode::noConversion, KanjiCode::utf8n,
                                        false, LineEnding::lf, false, HostLineEnding::crlf);
        EXPECT_EQ(outputs(converter, c.chunks), hexAll(c.outputs));
    }
    // The ISO-2022-JP upload switches back to ASCII before each line end, so no escape is split.
    TransferCodeConverter jis(Direction::upload, true, KanjiCode::jis, KanjiCode::utf8n, false,
                              LineEnding::lf, true, HostLineEnding::crlf);
    // The second chunk starts with 0x1A, so its kana is cut, but the first chunk ended in two-byte
    // mode. finish must still write ESC ( B after the cut, or the text would not end in ASCII.
    EXPECT_EQ(outputs(jis, {"\xE3\x81\x82\n\xE3\x81\x82", "\x1A\xE3\x81\x82"}),
              hexAll({"\x1B$B$\"\x1B(B\r\n\x1B$B$\"", "", "\x1B(B"}));
}

// Uploads to an SSH server write its Unix text: the text code changes, line ends stay as they are.
TEST(TransferCodeConverter, UploadToAnLFHostKeepsLineEnds) {
    const auto make = [](KanjiCode host, bool removeEOF) {
        return TransferCodeConverter(Direction::upload, true, host, KanjiCode::utf8n, false, LineEnding::lf,
                                     removeEOF, HostLineEnding::lf);
    };
    EXPECT_TRUE(make(KanjiCode::utf8n, false).isPassthrough());
    EXPECT_FALSE(make(KanjiCode::utf8n, true).isPassthrough()) << "the Ctrl-Z cut still applies";
    auto sjis = make(KanjiCode::sjis, true);
    // The bytes E3 81 wait for the 82 of the next chunk and then give 82 A0. The CRLF passes as it
    // is, b goes out, and the c after 0x1A is cut.
    EXPECT_EQ(outputs(sjis, {"a\n\xE3\x81", "\x82\r\nb\x1A"
                                            "c"}),
              hexAll({"a\n", "\x82\xA0\r\nb", ""}));
}
