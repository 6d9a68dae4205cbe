/*
 * Proves that a resumed download continues the same file before new bytes are let through. The
 * constructor loads the end of the part, pass() takes the received chunks in order and strips the
 * overlap from them, and requireComplete() belongs after the last chunk. The count of compared
 * bytes carries the state between calls.
 */
#include "Session/ResumeOverlap.h"

#include "Platform/PartFile.h"
#include "Settings/AppLanguage.h"

#include <algorithm>
#include <string>

namespace qarvo {

// With a part of 100000 bytes and a full tail of 65536, start() is 34464.
ResumeOverlap::ResumeOverlap(const PartFile& file)
    : expected_(file.tail(static_cast<std::size_t>(std::min(file.resumeOffset(), window)))),
      partSize_(file.resumeOffset()) {}

std::span<const std::uint8_t> ResumeOverlap::pass(std::span<const std::uint8_t> bytes) {
    // A chunk may straddle the overlap's end: with 10 bytes left to compare, a chunk of 50 has 10
    // checked and 40 returned.
    const std::size_t count = std::min(bytes.size(), expected_.size() - compared_);
    if (!std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count),
                    expected_.begin() + static_cast<std::ptrdiff_t>(compared_))) {
        const std::string size = std::to_string(partSize_);
        throw FTPError(L("サーバーのファイルが変わっています: " + size +
                             " バイト目より前の内容が手元の途中までのファイルと違います",
                         "The server's file has changed: its bytes before byte " + size +
                             " differ from those of the partly downloaded file here"),
                       FTPError::Kind::notTheFile);
    }
    compared_ += count;
    return bytes.subspan(count);
}

void ResumeOverlap::requireComplete() const {
    // Zero also for a download that does not resume, which passes here at once.
    if (remaining() == 0) return;
    const std::string size = std::to_string(partSize_);
    throw FTPError(
        L("サーバーのファイルが手元の途中までのファイル (" + size + " バイト) より小さくなっています",
          "The server's file is smaller than the partly downloaded file here (" + size + " bytes)"),
        FTPError::Kind::notTheFile);
}

FTPError ResumeOverlap::smallerThanPart(std::int64_t serverSize, std::int64_t partSize) {
    const std::string server = std::to_string(serverSize);
    const std::string part = std::to_string(partSize);
    return FTPError(L("サーバーのファイル (" + server + " バイト) が手元の途中までのファイル (" + part +
                          " バイト) より小さくなっています",
                      "The server's file (" + server +
                          " bytes) is smaller than the partly downloaded file here (" + part + " bytes)"),
                    FTPError::Kind::notTheFile);
}

} // namespace qarvo
