/*
 * Formats a worker's progress from plain numbers and maps commands and text codes to string ids.
 * The progress line joins three pieces, sizes, rate and time left, and each piece has its own
 * fallback for small or unknown values. Nothing is kept between calls.
 */
#include "Transfers/TransferProgressText.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace qarvo {

namespace {

struct Unit {
    char letter;
    double factor;
};

// The limits are one below the binary units, so 1048576 is the first value shown in M. Values
// under 1024 also get K, so callers print those as bytes themselves.
Unit unitFor(std::int64_t value) {
    if (value > 1073741823) return {'G', 1.0 / 1073741824.0};
    if (value > 1048575) return {'M', 1.0 / 1048576.0};
    return {'K', 1.0 / 1024.0};
}

std::string scaled(std::int64_t value, Unit unit) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f%c", static_cast<double>(value) * unit.factor, unit.letter);
    return text;
}

std::string sizePiece(std::int64_t done, std::int64_t total) {
    if (total < 1) return std::to_string(done) + "B ";
    if (total <= 1023) return std::to_string(done) + "B / " + std::to_string(total) + "B ";
    // The total picks the unit for both numbers so they can be compared: 524288 of 2097152 reads
    // "0.5MB / 2.0MB".
    const Unit unit = unitFor(total);
    return scaled(done, unit) + "B / " + scaled(total, unit) + "B ";
}

std::string ratePiece(std::int64_t rate) {
    if (rate <= 1023) return "( " + std::to_string(rate) + "B/s )";
    return "( " + scaled(rate, unitFor(rate)) + "B/s )";
}

std::string remainingPiece(std::int64_t done, std::int64_t total, std::int64_t rate) {
    // Covers an unknown total, a file that has outgrown its total, and a zero rate, which would
    // otherwise be the divisor below.
    if (total - done < 0 || rate < 1 || total < 1) return "  ??:??";
    // With 9000 bytes left at 100 B/s this is 90 seconds, shown as "1:30". Minutes are not split
    // into hours, so 3900 seconds read "65:00".
    const std::int64_t seconds = (total - done) / rate;
    char text[64];
    std::snprintf(text, sizeof text, "  %" PRId64 ":%02" PRId64, seconds / 60, seconds % 60);
    return text;
}

} // namespace

// The rate is an average over the whole run. One second is added to the elapsed time so that the
// first second does not divide by zero: 5000 bytes after 4 seconds give 1000 B/s.
TransferProgressText::Line TransferProgressText::format(std::int64_t done, std::int64_t total,
                                                        std::int64_t thisRun, std::int64_t elapsedSeconds) {
    // A clock set back would make the divisor zero or negative.
    const std::int64_t rate =
        std::max<std::int64_t>(thisRun, 0) / (std::max<std::int64_t>(elapsedSeconds, 0) + 1);
    Line line;
    line.text = sizePiece(done, total) + ratePiece(rate) + remainingPiece(done, total, rate);
    line.percent = total >= 1 ? static_cast<double>(done) * 100.0 / static_cast<double>(total) : 0;
    return line;
}

// Both sides share an id for making folders, deleting files and removing folders; downloads and
// uploads have their own.
const char* TransferProgressText::titleId(TransPacket::Command command) {
    using Command = TransPacket::Command;
    switch (command) {
    case Command::retr:
        return "IDS_MSGJPN086";
    case Command::stor:
        return "IDS_MSGJPN104";
    case Command::mkdLocal:
    case Command::mkdRemote:
        return "IDS_MSGJPN078";
    case Command::deleteLocal:
    case Command::deleteRemote:
        return "IDS_MSGJPN081";
    case Command::rmdLocal:
    case Command::rmdRemote:
        return "IDS_MSGJPN080";
    }
    return "";
}

const char* TransferProgressText::kanjiCodeId(KanjiCode code) {
    switch (code) {
    case KanjiCode::sjis:
        return "IDS_MSGJPN305";
    case KanjiCode::jis:
        return "IDS_MSGJPN122";
    case KanjiCode::euc:
        return "IDS_MSGJPN123";
    case KanjiCode::utf8n:
        return "IDS_MSGJPN306";
    case KanjiCode::utf8bom:
        return "IDS_MSGJPN329";
    default:
        return "IDS_MSGJPN121";
    }
}

} // namespace qarvo
