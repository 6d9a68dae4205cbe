/*
 * Checks the byte-level half of the SFTP client, with payloads written out by hand and no server
 * behind them. Small helpers build big-endian numbers, counted strings and whole replies, which
 * the tests hand to the reader, the attribute decoder and the session's static parsers. The
 * encoders are checked the other way round, against the exact bytes they append. Much of the input
 * is broken on purpose, since a reply must fail by a known error when its fields do not fit. The
 * tests share no state, so their order does not matter.
 */
#include "SSH/LossyUTF8.h"
#include "SSH/SFTPAttrs.h"
#include "SSH/SFTPPacket.h"
#include "SSH/SFTPReader.h"
#include "SSH/SFTPSession.h"

#include <gtest/gtest.h>
#include <tuple>

using namespace qarvo;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes ints so that numbers and character literals mix in one list; each value is cut to its low
// eight bits.
Bytes bytes(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values)
        out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

// The left side is a copy that grows and is returned, so a chain of sums reads left to right in
// wire order.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Uses the encoder under test, whose byte order is pinned by the literal bytes in
// FramesCarryTheirLengthAndBigEndianFields.
Bytes u32(std::uint32_t v) {
    Bytes out;
    SFTPPacket::appendUInt32(out, v);
    return out;
}

// A four-byte count and then the bytes: "ab" becomes 0 0 0 2 'a' 'b'.
Bytes str(std::string_view s) {
    Bytes out;
    SFTPPacket::appendString(out, s);
    return out;
}

// The body starts with the type and a four-byte id, here 9, so the payload begins at 5. The
// frame's length is not part of it.
SFTPSession::Reply reply(std::uint8_t type, const Bytes& payload) {
    SFTPSession::Reply r;
    r.type = type;
    r.body = bytes({type, 0, 0, 0, 9}) + payload;
    r.payloadAt = 5;
    return r;
}

} // namespace

TEST(SFTPReader, FieldsThatDoNotFitFailAndLeaveTheCursor) {
    const Bytes data = u32(7) + bytes({0, 0, 0, 1, 0, 0, 0, 2}) + bytes({0, 0, 0, 9, 'a'});
    SFTPReader reader(data);
    EXPECT_EQ(reader.readUInt32(), 7u);
    EXPECT_EQ(reader.readUInt64(), 0x100000002ULL);
    // The count itself can be read, but its string cannot. The cursor must go back before the
    // count, which leaves 4 + 1 = 5 bytes and lets the next read return the 9.
    EXPECT_THROW(reader.readString(), SFTPReader::Short) << "count 9 with one byte left";
    EXPECT_EQ(reader.remaining(), 5u);
    EXPECT_EQ(reader.readUInt32(), 9u);
    EXPECT_THROW(reader.readUInt32(), SFTPReader::Short);
    EXPECT_EQ(reader.readByte(), 'a');
    try {
        reader.readByte();
        FAIL();
    } catch (const FTPError& e) {
        EXPECT_EQ(e.message(), "Invalid SFTP response.");
    }
}

TEST(SFTPPacket, FramesCarryTheirLengthAndBigEndianFields) {
    Bytes frame;
    SFTPPacket::begin(frame, SFTPPacket::init);
    SFTPPacket::appendUInt32(frame, 3);
    SFTPPacket::finish(frame);
    // The length 5 is the type byte and the four-byte number; its own four bytes are not counted.
    EXPECT_EQ(frame, bytes({0, 0, 0, 5, 1, 0, 0, 0, 3}));
    // A second frame goes after the first; its length counts data sent after the packet.
    const std::size_t second = SFTPPacket::begin(frame, SFTPPacket::write);
    // One type byte is in the buffer and three more bytes are announced, so the length is 4. The
    // start of the second frame has to be passed, or the length would not land in it.
    SFTPPacket::finish(frame, second, 3);
    EXPECT_EQ(frame, bytes({0, 0, 0, 5, 1, 0, 0, 0, 3, 0, 0, 0, 4, 6}));

    Bytes out;
    SFTPPacket::appendUInt64(out, 0x0102030405060708ULL);
    SFTPPacket::appendString(out, std::string_view("ab"));
    EXPECT_EQ(out, bytes({1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 2, 'a', 'b'}));
}

TEST(SFTPAttrs, DecodesEveryFlagAndSkipsExtensions) {
    // The flags announce size, owner ids, permissions, times and extensions, and the fields must
    // follow in this order. The size is 1 * 2^32 + 2. The last byte belongs to no field and must
    // still be unread afterwards.
    const Bytes block = u32(0x8000000F) + u32(1) + u32(2) /* size */ + u32(1000) + u32(100) /* uid gid */ +
                        u32(0100644) + u32(11) + u32(22) /* atime mtime */ + u32(1) + str("ext") +
                        str("data") + bytes({0xEE});
    SFTPReader reader(block);
    const SFTPAttrs attrs = SFTPAttrs::decode(reader);
    EXPECT_EQ(attrs.size, 0x100000002LL);
    EXPECT_EQ(attrs.uid, 1000u);
    EXPECT_EQ(attrs.gid, 100u);
    EXPECT_EQ(attrs.permissions, 0100644u);
    EXPECT_EQ(attrs.atime, 11u);
    EXPECT_EQ(attrs.mtime, 22u);
    EXPECT_EQ(reader.remaining(), 1u);

    const Bytes empty = u32(0);
    SFTPReader none(empty);
    EXPECT_EQ(SFTPAttrs::decode(none), SFTPAttrs{});

    // A hostile extension count ends at the payload's end instead of looping or allocating.
    const Bytes hostile = u32(0x80000000) + u32(0xFFFFFFFF) + str("a") + str("b");
    SFTPReader bad(hostile);
    EXPECT_THROW(SFTPAttrs::decode(bad), SFTPReader::Short);
}

// A size no file can have (above 2^63 - 1) is no size, and marked so the session can say why; the
// largest possible one stays.
TEST(SFTPAttrs, ASizeBeyondAnyFilesIsNone) {
    const std::tuple<std::uint32_t, std::uint32_t, std::optional<std::int64_t>> cases[] = {
        {0x7FFFFFFF, 0xFFFFFFFF, INT64_MAX},
        {0x80000000, 0, std::nullopt},
        {0xFFFFFFFF, 0xFFFFFFFF, std::nullopt}};
    for (const auto& [high, low, size] : cases) {
        SCOPED_TRACE(high);
        const Bytes block =
            u32(SFTPAttrs::flagSize | SFTPAttrs::flagPermissions) + u32(high) + u32(low) + u32(0100644);
        SFTPReader reader(block);
        const SFTPAttrs attrs = SFTPAttrs::decode(reader);
        EXPECT_EQ(attrs.size, size);
        // The size is empty here although one was sent; this mark is what records that.
        EXPECT_EQ(attrs.sizeBeyondRange, !size);
        EXPECT_EQ(attrs.permissions, 0100644u) << "the fields after it are read as before";
    }
}

// The flags add up from what is set: 1 for the size, 4 for permissions and 8 for times make 0x0D.
// Both times share one flag and travel together, so a lone mtime of 77 is also sent as the atime.
TEST(SFTPAttrs, EncodesSizePermissionsAndTimes) {
    Bytes out;
    SFTPAttrs::encode({.size = 5, .permissions = 0644, .mtime = 77}, out);
    EXPECT_EQ(out, u32(0x0D) + u32(0) + u32(5) + u32(0644) + u32(77) + u32(77));
    out.clear();
    SFTPAttrs::encode({.permissions = 0755}, out);
    EXPECT_EQ(out, u32(0x04) + u32(0755));
    out.clear();
    // The access time goes first on the wire, whatever the order of the members.
    SFTPAttrs::encode({.mtime = 9, .atime = 8}, out);
    EXPECT_EQ(out, u32(0x08) + u32(8) + u32(9));
    out.clear();
    SFTPAttrs::encode({}, out);
    EXPECT_EQ(out, u32(0));
}

TEST(SFTPSession, StatusRepliesBecomeErrorsWithTheServersText) {
    struct Case {
        Bytes payload;
        std::uint32_t code;
        std::string text;
    };
    // Code, message and language, of which just the code is required. A message that is missing or
    // does not fit is replaced by a text made from the code.
    const Case cases[] = {
        {u32(2) + str("No such file") + str("en"), 2, "No such file"},
        {u32(4), 4, "SFTP error 4"},                                 // id and code only
        {u32(3) + u32(50) + bytes({'x'}), 3, "SFTP error 3"},        // message count past the end
        {u32(5) + str("bad \xff name"), 5, "bad \xEF\xBF\xBD name"}, // not UTF-8
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            SFTPSession::checkStatus(reply(SFTPPacket::status, c.payload));
            FAIL();
        } catch (const SFTPStatusError& e) {
            EXPECT_EQ(e.code(), c.code);
            EXPECT_EQ(e.description(), c.text);
        }
    }
    EXPECT_NO_THROW(SFTPSession::checkStatus(reply(SFTPPacket::status, u32(0))));
    EXPECT_THROW(SFTPSession::checkStatus(reply(SFTPPacket::handle, str("h"))), FTPError);
    // Three bytes cannot hold the code, and without it there is no status to report.
    EXPECT_THROW(SFTPSession::parseStatus(bytes({0, 0, 1})), SFTPReader::Short);
}

TEST(SFTPSession, HandleRepliesNeedAHandle) {
    EXPECT_EQ(SFTPSession::parseHandle(reply(SFTPPacket::handle, str("h1"))), bytes({'h', '1'}));
    try {
        SFTPSession::parseHandle(reply(SFTPPacket::status, u32(0)));
        FAIL() << "an OK status is no handle";
    } catch (const SFTPStatusError& e) {
        EXPECT_STREQ(e.what(), "SFTP error 0");
    }
    try {
        // The payload would pass as a handle; the reply is refused for its type.
        SFTPSession::parseHandle(reply(SFTPPacket::data, str("h1")));
        FAIL();
    } catch (const FTPError& e) {
        EXPECT_EQ(e.message(), "Invalid SFTP response.");
    }
}

TEST(SFTPSession, NameRepliesKeepRawBytesAndRejectHostileCounts) {
    // Each entry is a name, a long listing line and attributes. The first has flag 1 and the size
    // 3, the second no attributes at all.
    const Bytes payload = u32(2) + str("a\xff") + str("-rw-r--r-- 1 u g 1 Jan 1 a") + u32(1) + u32(0) +
                          u32(3) + str(".") + str("") + u32(0);
    std::vector<SFTPSession::Entry> entries;
    SFTPSession::parseNames(payload, entries);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, bytes({'a', 0xff}));
    EXPECT_EQ(entries[0].attrs.size, 3);
    EXPECT_EQ(entries[1].name, bytes({'.'}));

    entries.clear();
    // The count promises 2147483647 entries and the data ends within the first, so parsing must
    // stop there and not trust the count.
    EXPECT_THROW(SFTPSession::parseNames(u32(0x7FFFFFFF) + str("x"), entries), SFTPReader::Short);
}

// One replacement for each bad byte, not one for each broken sequence: the cut-off E6 97 gives
// two. Many decoders give one there, so swapping in another one would change the text.
TEST(LossyUTF8, ReplacesEachByteOfAnInvalidSequence) {
    const std::string r = "\xEF\xBF\xBD";
    const struct {
        std::string_view bytes;
        std::string text;
    } cases[] = {
        {"ok \xE6\x97\xA5", "ok \xE6\x97\xA5"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"\xC0\xAF", r + r},         // overlong
        {"\xED\xA0\x80", r + r + r}, // surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},
        {"a\xE6\x97", "a" + r + r},    // cut short
        {"\xE3\x81\x41", r + r + "A"}, // broken by ASCII
        {"\xFF\x80", r + r},
    };
    for (const auto& c : cases) {
        // Printed with escapes, as the raw bytes are not valid text for a test log.
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        EXPECT_EQ(lossyUTF8(c.bytes), c.text);
    }
}
