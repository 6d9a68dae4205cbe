#pragma once
// A bounds-checked read cursor over one SFTP reply payload. A field that does not fit in what is
// left fails with Short and the cursor stays where it was, so a hostile length never drives a read
// or an allocation past the packet.
#include "Session/FTPError.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qarvo {

class SFTPReader {
public:
    // The payload ended inside a field. It carries the one message a user can act on.
    class Short : public FTPError {
    public:
        Short();
    };

    explicit SFTPReader(std::span<const std::uint8_t> payload) : data_(payload) {}
    // The reader only views the bytes; a temporary would be gone before the first read.
    explicit SFTPReader(std::vector<std::uint8_t>&&) = delete;

    std::uint8_t readByte();
    std::uint32_t readUInt32();
    std::uint64_t readUInt64();
    // A string's bytes as a view into the payload.
    std::span<const std::uint8_t> readString();

    std::size_t remaining() const { return data_.size() - position_; }
    std::span<const std::uint8_t> rest() const { return data_.subspan(position_); }

private:
    std::span<const std::uint8_t> take(std::size_t count);

    std::span<const std::uint8_t> data_;
    std::size_t position_ = 0;
};

} // namespace qarvo
