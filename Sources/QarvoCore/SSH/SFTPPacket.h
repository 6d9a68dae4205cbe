#pragma once
// Building SFTP version 3 packets: the packet and status numbers, and big-endian fields appended to
// a frame whose length is filled in when it is sent.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace qarvo {

struct SFTPPacket {
    enum Type : std::uint8_t {
        init = 1,
        version = 2,
        open = 3,
        close = 4,
        read = 5,
        write = 6,
        lstat = 7,
        setstat = 9,
        opendir = 11,
        readdir = 12,
        remove = 13,
        mkdir = 14,
        rmdir = 15,
        realpath = 16,
        stat = 17,
        rename = 18,
        status = 101,
        handle = 102,
        data = 103,
        name = 104,
        attrs = 105,
        extended = 200,
        extendedReply = 201,
    };

    static constexpr std::uint32_t statusOK = 0;
    static constexpr std::uint32_t statusEOF = 1;

    static constexpr std::uint32_t openRead = 0x01;
    static constexpr std::uint32_t openWrite = 0x02;
    static constexpr std::uint32_t openCreate = 0x08;
    static constexpr std::uint32_t openTruncate = 0x10;

    // The largest frame body accepted from a server; anything larger is a framing error.
    static constexpr std::uint32_t maxLength = 0xFFFFFF;

    // Starts a frame at the end of `packet` (several frames can go out in one write): four bytes
    // for the length, then the type. Returns where the frame starts.
    static std::size_t begin(std::vector<std::uint8_t>& packet, Type type);
    // Writes the body length into the frame's first four bytes; `trailing` counts bytes of the
    // body that follow the packet in the same write.
    static void finish(std::vector<std::uint8_t>& packet, std::size_t frameStart = 0,
                       std::size_t trailing = 0);

    static void appendUInt32(std::vector<std::uint8_t>& packet, std::uint32_t value);
    static void appendUInt64(std::vector<std::uint8_t>& packet, std::uint64_t value);
    static void appendString(std::vector<std::uint8_t>& packet, std::span<const std::uint8_t> bytes);
    static void appendString(std::vector<std::uint8_t>& packet, std::string_view bytes);
};

} // namespace qarvo
