#pragma once
// The last bytes of a partly downloaded file, which a resume asks the server for again and compares
// before it appends anything: a size alone does not show that the server still has the same file.
// A part of up to `window` bytes is compared whole, so its resume starts at the file's beginning.
#include "Platform/Bytes.h"
#include "Session/FTPError.h"

#include <cstdint>
#include <span>

namespace qarvo {

class PartFile;

class ResumeOverlap {
public:
    static constexpr std::int64_t window = 64 * 1024;

    // Nothing to compare: a download that does not resume, whose every byte is new.
    ResumeOverlap() = default;
    // The overlap of a part file opened for resuming.
    explicit ResumeOverlap(const PartFile& file);

    // Where the server is asked to start: the part's size less the overlap.
    std::int64_t start() const { return partSize_ - static_cast<std::int64_t>(expected_.size()); }
    // Bytes of the overlap still to come.
    std::int64_t remaining() const { return static_cast<std::int64_t>(expected_.size() - compared_); }

    // Compares the bytes that belong to the overlap with the part and returns the rest, which the
    // file may take. A difference throws FTPError notTheFile.
    std::span<const std::uint8_t> pass(std::span<const std::uint8_t> bytes);
    // At the end of the server's file: throws notTheFile when it ended inside the overlap.
    void requireComplete() const;

    // notTheFile: the server's file, of `serverSize` bytes, is smaller than the part.
    static FTPError smallerThanPart(std::int64_t serverSize, std::int64_t partSize);

private:
    Bytes expected_;
    std::size_t compared_ = 0;
    std::int64_t partSize_ = 0;
};

} // namespace qarvo
