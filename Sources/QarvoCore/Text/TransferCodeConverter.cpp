/*
 * Carries the bytes of one transfer through text conversion and line-end conversion, chunk by
 * chunk. Downloads change line ends before the text code and uploads after it, so both line-end
 * steps work on the host's side of the conversion. The stages are members used across chunks, so
 * one object serves one transfer in order and finish must come last.
 */
#include "Text/TransferCodeConverter.h"

#include <algorithm>

namespace qarvo {

namespace {

constexpr std::uint8_t ctrlZ = 0x1A;

KanjiTextConverter makeKanjiStage(TransferCodeConverter::Direction direction, bool ascii, KanjiCode hostCode,
                                  KanjiCode localCode, bool kana) {
    // Binary mode turns conversion off for the host side only; process returns before this stage
    // is used.
    const KanjiCode hostSide = ascii ? hostCode : KanjiCode::noConversion;
    if (direction == TransferCodeConverter::Direction::download) return {hostSide, localCode, kana};
    return {localCode, hostSide, kana};
}

} // namespace

TransferCodeConverter::TransferCodeConverter(Direction direction, bool ascii, KanjiCode hostCode,
                                             KanjiCode localCode, bool kana, LocalLineEnding lineEnding,
                                             bool removeEOF, HostLineEnding hostLineEnding)
    : direction_(direction), ascii_(ascii), lineEnding_(lineEnding), removeEOF_(removeEOF),
      hostLineEnding_(hostLineEnding), kanji_(makeKanjiStage(direction, ascii, hostCode, localCode, kana)) {}

bool TransferCodeConverter::isPassthrough() const {
    if (!ascii_) return true;
    if (!kanji_.isPassthrough()) return false;
    // Each direction tests only the settings it uses: uploads ignore the local line ending,
    // downloads ignore Ctrl-Z removal and the host line ending.
    if (direction_ == Direction::upload) return !removeEOF_ && hostLineEnding_ == HostLineEnding::lf;
    return lineEnding_ == LocalLineEnding::crlf;
}

std::vector<std::uint8_t> TransferCodeConverter::process(std::span<const std::uint8_t> chunk, bool final) {
    if (!ascii_) return {chunk.begin(), chunk.end()};
    return direction_ == Direction::upload ? upload(chunk, final) : download(chunk, final);
}

std::vector<std::uint8_t> TransferCodeConverter::upload(std::span<const std::uint8_t> chunk, bool final) {
    if (reachedEOF_) {
        // After the cut the stages still run on empty input, so that the final call can release
        // what the text stage holds from before the Ctrl-Z.
        chunk = {};
    } else if (removeEOF_) {
        const auto eof = std::find(chunk.begin(), chunk.end(), ctrlZ);
        if (eof != chunk.end()) {
            chunk = chunk.first(static_cast<std::size_t>(eof - chunk.begin()));
            reachedEOF_ = true;
        }
    }
    std::vector<std::uint8_t> text = convertText(chunk, final);
    return hostLineEnding_ == HostLineEnding::crlf ? crlfEncoder_.encode(text) : text;
}

std::vector<std::uint8_t> TransferCodeConverter::download(std::span<const std::uint8_t> chunk, bool final) {
    if (lineEnding_ == LocalLineEnding::crlf) return convertText(chunk, final);
    return convertText(crlfDecoder_.decode(chunk, final), final);
}

std::vector<std::uint8_t> TransferCodeConverter::convertText(std::span<const std::uint8_t> bytes,
                                                             bool final) {
    std::vector<std::uint8_t> out = kanji_.convert(bytes);
    // The rest follows the converted bytes, and on uploads it passes through the CR LF step with
    // them.
    if (final) {
        const std::vector<std::uint8_t> rest = kanji_.finish();
        out.insert(out.end(), rest.begin(), rest.end());
    }
    return out;
}

} // namespace qarvo
