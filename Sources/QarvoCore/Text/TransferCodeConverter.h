#pragma once
// The text stage of one file transfer: text-code conversion, line ends and, on uploads, the cut at
// the first Ctrl-Z; in binary mode the bytes pass unchanged.
#include "Settings/KanjiCode.h"
#include "Text/CRLFDecoder.h"
#include "Text/CRLFEncoder.h"
#include "Text/KanjiTextConverter.h"

#include <cstdint>
#include <span>
#include <vector>

namespace qarvo {

class TransferCodeConverter {
public:
    enum class Direction { download, upload };
    enum class LocalLineEnding { lf, crlf };
    // How the server's side ends text lines: CR LF on an FTP connection in TYPE A; LF for the
    // Unix-like files of an SSH server, where no protocol converts and the client's text is the file.
    enum class HostLineEnding { crlf, lf };

    TransferCodeConverter(Direction direction, bool ascii, KanjiCode hostCode, KanjiCode localCode, bool kana,
                          LocalLineEnding lineEnding, bool removeEOF, HostLineEnding hostLineEnding);

    Direction direction() const { return direction_; }
    bool ascii() const { return ascii_; }
    LocalLineEnding lineEnding() const { return lineEnding_; }
    HostLineEnding hostLineEnding() const { return hostLineEnding_; }
    bool removeEOF() const { return removeEOF_; }
    // An upload met a Ctrl-Z and drops everything from there on.
    bool reachedEOF() const { return reachedEOF_; }
    // Every chunk comes out exactly as it went in.
    bool isPassthrough() const;

    std::vector<std::uint8_t> convert(std::span<const std::uint8_t> chunk) { return process(chunk, false); }
    std::vector<std::uint8_t> finish() { return process({}, true); }

private:
    std::vector<std::uint8_t> process(std::span<const std::uint8_t> chunk, bool final);
    std::vector<std::uint8_t> upload(std::span<const std::uint8_t> chunk, bool final);
    std::vector<std::uint8_t> download(std::span<const std::uint8_t> chunk, bool final);
    std::vector<std::uint8_t> convertText(std::span<const std::uint8_t> bytes, bool final);

    Direction direction_;
    bool ascii_;
    LocalLineEnding lineEnding_;
    bool removeEOF_;
    HostLineEnding hostLineEnding_;
    bool reachedEOF_ = false;
    KanjiTextConverter kanji_;
    CRLFEncoder crlfEncoder_;
    CRLFDecoder crlfDecoder_;
};

} // namespace qarvo
