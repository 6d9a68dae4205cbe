/*
 * Converts between the bytes of an SFTP attribute block and SFTPAttrs. The leading flags word
 * alone says which fields follow, so reading and writing must both keep the order size, uid and
 * gid, permissions, times. Decoding moves the caller's reader along and lets its exception through
 * when a field is cut off.
 */
#include "SSH/SFTPAttrs.h"

#include "SSH/SFTPPacket.h"

#include <cstdint>

namespace qarvo {

SFTPAttrs SFTPAttrs::decode(SFTPReader& reader) {
    SFTPAttrs attrs;
    const std::uint32_t flags = reader.readUInt32();
    if (flags & flagSize) {
        const std::uint64_t size = reader.readUInt64();
        // An out-of-range size has still been read, so the fields after it stay aligned; 2^63 is
        // the first value that sets sizeBeyondRange.
        if (size <= static_cast<std::uint64_t>(INT64_MAX))
            attrs.size = static_cast<std::int64_t>(size);
        else
            attrs.sizeBeyondRange = true;
    }
    if (flags & flagUidGid) {
        attrs.uid = reader.readUInt32();
        attrs.gid = reader.readUInt32();
    }
    if (flags & flagPermissions) attrs.permissions = reader.readUInt32();
    if (flags & flagTimes) {
        attrs.atime = reader.readUInt32();
        attrs.mtime = reader.readUInt32();
    }
    if (flags & flagExtended) {
        // Each pair holds at least eight bytes, so a hostile count ends at the payload's end.
        for (std::uint32_t count = reader.readUInt32(); count > 0; --count) {
            reader.readString();
            reader.readString();
        }
    }
    return attrs;
}

void SFTPAttrs::encode(const SFTPAttrs& attrs, std::vector<std::uint8_t>& packet) {
    const bool hasSize = attrs.size && *attrs.size >= 0;
    const std::uint32_t flags =
        (hasSize ? flagSize : 0) | (attrs.permissions ? flagPermissions : 0) | (attrs.mtime ? flagTimes : 0);
    SFTPPacket::appendUInt32(packet, flags);
    if (hasSize) SFTPPacket::appendUInt64(packet, static_cast<std::uint64_t>(*attrs.size));
    if (attrs.permissions) SFTPPacket::appendUInt32(packet, *attrs.permissions);
    if (attrs.mtime) {
        // One flag covers both times, so a missing atime repeats mtime; an atime without an mtime
        // is not sent.
        SFTPPacket::appendUInt32(packet, attrs.atime.value_or(*attrs.mtime));
        SFTPPacket::appendUInt32(packet, *attrs.mtime);
    }
}

} // namespace qarvo
