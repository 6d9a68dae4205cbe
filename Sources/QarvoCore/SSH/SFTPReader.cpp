/*
 * Decodes the big-endian fields of a reply by moving one cursor forward. Each read goes through
 * take, which compares the count with what is left before it moves.
 */
#include "SSH/SFTPReader.h"

#include "Session/SessionMessages.h"
#include "Settings/AppLanguage.h"

namespace qarvo {

SFTPReader::Short::Short() : FTPError(SessionMessages::invalidSFTPResponse.text()) {}

std::span<const std::uint8_t> SFTPReader::take(std::size_t count) {
    if (count > remaining()) throw Short();
    auto field = data_.subspan(position_, count);
    position_ += count;
    return field;
}

std::uint8_t SFTPReader::readByte() {
    return take(1)[0];
}

std::uint32_t SFTPReader::readUInt32() {
    auto b = take(4);
    return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 |
           std::uint32_t(b[3]);
}

std::uint64_t SFTPReader::readUInt64() {
    const std::uint64_t high = readUInt32();
    return high << 32 | readUInt32();
}

std::span<const std::uint8_t> SFTPReader::readString() {
    const std::size_t start = position_;
    const std::uint32_t count = readUInt32();
    if (count > remaining()) {
        // The count has been consumed by now, so the cursor goes back: a count of 5 with three
        // bytes left returns to the count's first byte.
        position_ = start;
        throw Short();
    }
    return take(count);
}

} // namespace qarvo
