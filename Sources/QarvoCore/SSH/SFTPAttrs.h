#pragma once
// The attributes of a remote file as SFTP version 3 carries them; each may be absent.
#include "SSH/SFTPReader.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace qarvo {

struct SFTPAttrs {
    static constexpr std::uint32_t flagSize = 0x01;
    static constexpr std::uint32_t flagUidGid = 0x02;
    static constexpr std::uint32_t flagPermissions = 0x04;
    static constexpr std::uint32_t flagTimes = 0x08;
    static constexpr std::uint32_t flagExtended = 0x80000000;

    static constexpr std::uint32_t typeMask = 0xF000;
    static constexpr std::uint32_t typeDirectory = 0x4000;
    static constexpr std::uint32_t typeLink = 0xA000;
    static constexpr std::uint32_t typeRegular = 0x8000;

    std::optional<std::int64_t> size{};
    // File type and mode bits as the server sends them.
    std::optional<std::uint32_t> permissions{};
    // Seconds since 1970-01-01 00:00 UTC.
    std::optional<std::uint32_t> mtime{};
    std::optional<std::uint32_t> atime{};
    std::optional<std::uint32_t> uid{};
    std::optional<std::uint32_t> gid{};
    // The server sent a size no file can have (above 2^63 - 1): `size` is then absent.
    bool sizeBeyondRange = false;

    bool isDirectory() const { return permissions && (*permissions & typeMask) == typeDirectory; }
    bool isLink() const { return permissions && (*permissions & typeMask) == typeLink; }

    // Reads one attribute block and leaves the reader after it; unknown flag bits are ignored.
    static SFTPAttrs decode(SFTPReader& reader);
    // Appends an attribute block with size, permissions and times (uid, gid and extensions are
    // never sent). A negative size cannot be sent and is left out.
    static void encode(const SFTPAttrs& attrs, std::vector<std::uint8_t>& packet);

    bool operator==(const SFTPAttrs&) const = default;
};

} // namespace qarvo
