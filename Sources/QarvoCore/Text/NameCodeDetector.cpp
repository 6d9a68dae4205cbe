/*
 * Scores a listing line by line under four encodings and picks the one with the highest total.
 * `detect` cuts the bytes at line feeds and hands each non-empty line to `test`, which either
 * credits ISO-2022-JP alone for an escape sequence or runs the three eight-bit checks side by
 * side. Lines that pass as UTF-8 also yield their scalars, from which the normal form is settled
 * once. `result` only compares the totals, so it can be read after any number of lines.
 */
#include "Text/NameCodeDetector.h"

#include "Text/NameCodeRanges.h"

#include <string>

namespace qarvo {

namespace {

// `unusual` means well formed but using vendor, user-defined or private-use codes, or for EUC-JP a
// three-byte character; it earns half the points of `valid`.
enum class Verdict { invalid, unusual, valid };

int points(Verdict verdict) {
    switch (verdict) {
    case Verdict::valid:
        return 2;
    case Verdict::unusual:
        return 1;
    case Verdict::invalid:
        break;
    }
    return 0;
}

bool between(std::uint8_t byte, std::uint8_t low, std::uint8_t high) {
    return byte >= low && byte <= high;
}

// Whether an ISO-2022-JP escape sequence starts at `at`, all of it within the line.
bool isJISEscape(std::span<const std::uint8_t> line, std::size_t at) {
    // `at` must lie inside the line, or this subtraction would wrap. The byte at `at` is not
    // looked at, since `test` has already matched it as ESC.
    const std::size_t left = line.size() - at;
    if (left < 3) return false;
    const std::uint8_t first = line[at + 1];
    const std::uint8_t second = line[at + 2];
    if (first == '(') return second == 'B' || second == 'H' || second == 'I' || second == 'J';
    if (first != '$') return false;
    if (second == '@' || second == 'B') return true;
    if (second != '(' || left < 4) return false;
    const std::uint8_t third = line[at + 3];
    return third == 'D' || third == 'O' || third == 'P' || third == 'Q';
}

Verdict shiftJISVerdict(std::span<const std::uint8_t> line) {
    bool unusual = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const std::uint8_t byte = line[i];
        if (byte < 0x80 || between(byte, 0xA1, 0xDF)) continue;
        if (byte == 0x80 || byte == 0xA0 || byte >= 0xFD) return Verdict::invalid;
        // Leads of rows that code page 932 leaves empty or to users.
        if (byte == 0x85 || byte == 0x86 || byte == 0xEB || byte == 0xEC || between(byte, 0xEF, 0xF9))
            unusual = true;
        if (i + 1 == line.size()) return Verdict::invalid;
        // Stepping over the trail keeps it from being read as a lead or a single byte: 0x83 0x5C
        // is one character, not a lead followed by a backslash.
        const std::uint8_t trail = line[++i];
        if (!between(trail, 0x40, 0xFC) || trail == 0x7F) return Verdict::invalid;
    }
    return unusual ? Verdict::unusual : Verdict::valid;
}

Verdict eucVerdict(std::span<const std::uint8_t> line) {
    bool unusual = false;
    const auto followedBy = [&](std::size_t at, std::size_t count, std::uint8_t low, std::uint8_t high) {
        // The last byte needed is at index `at + count`, so a two-byte character at index 3 needs
        // a line of at least 5 bytes.
        if (at + count >= line.size()) return false;
        for (std::size_t k = 1; k <= count; ++k) {
            if (!between(line[at + k], low, high)) return false;
        }
        return true;
    };
    for (std::size_t i = 0; i < line.size(); ++i) {
        const std::uint8_t byte = line[i];
        if (byte < 0x80) continue;
        if (byte == 0x8E) {
            if (!followedBy(i, 1, 0xA1, 0xDF)) return Verdict::invalid;
            i += 1;
        } else if (byte == 0x8F) {
            if (!followedBy(i, 2, 0xA1, 0xFE)) return Verdict::invalid;
            unusual = true;
            i += 2;
        } else if (between(byte, 0xA1, 0xFE)) {
            if (!followedBy(i, 1, 0xA1, 0xFE)) return Verdict::invalid;
            // Rows 9 to 15 and 85 to 94 hold vendor characters.
            if (between(byte, 0xA9, 0xAF) || byte >= 0xF5) unusual = true;
            i += 1;
        } else {
            // Bytes 0x80 to 0xA0 other than the two single shifts end up here, which rules out
            // many Shift_JIS lines: 0x83 fails at once.
            return Verdict::invalid;
        }
    }
    return unusual ? Verdict::unusual : Verdict::valid;
}

// Strict UTF-8 except that encoded surrogates pass (as unusual); the scalars go to `scalars`.
Verdict utf8Verdict(std::span<const std::uint8_t> line, std::u32string& scalars) {
    bool unusual = false;
    std::size_t i = 0;
    while (i < line.size()) {
        const std::uint8_t byte = line[i];
        if (byte < 0x80) {
            scalars.push_back(byte);
            ++i;
            continue;
        }
        std::size_t length = 0;
        // These bounds apply to the second byte only. Raising `low` after E0 and F0 shuts out
        // overlong forms, and lowering `high` after F4 stops at U+10FFFF.
        std::uint8_t low = 0x80;
        std::uint8_t high = 0xBF;
        if (between(byte, 0xC2, 0xDF)) {
            length = 2;
        } else if (between(byte, 0xE0, 0xEF)) {
            length = 3;
            if (byte == 0xE0) low = 0xA0;
        } else if (between(byte, 0xF0, 0xF4)) {
            length = 4;
            if (byte == 0xF0) low = 0x90;
            if (byte == 0xF4) high = 0x8F;
        } else {
            return Verdict::invalid;
        }
        if (i + length > line.size()) return Verdict::invalid;
        const std::uint8_t second = line[i + 1];
        if (!between(second, low, high)) return Verdict::invalid;
        // The mask keeps the payload bits of the lead, 0x0F for length 3. E3 81 82 gives 3, then
        // 0xC1, then 0x3042.
        char32_t scalar = byte & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            if (k > 1 && !between(line[i + k], 0x80, 0xBF)) return Verdict::invalid;
            scalar = scalar << 6 | (line[i + k] & 0x3F);
        }
        const bool surrogate = byte == 0xED && second >= 0xA0;
        const bool privateUse = byte == 0xEE || (byte == 0xEF && second < 0xA4);
        const bool supplementaryPrivateUse = (byte == 0xF3 && second >= 0xB0) || byte == 0xF4;
        if (surrogate || privateUse || supplementaryPrivateUse) unusual = true;
        scalars.push_back(scalar);
        i += length;
    }
    return unusual ? Verdict::unusual : Verdict::valid;
}

} // namespace

// The search for an escape stops at the first byte of 0x80 or more. A line of plain ASCII adds no
// points, as it reads the same in the other three codes.
void NameCodeDetector::test(std::span<const std::uint8_t> line) {
    std::size_t firstHigh = 0;
    while (firstHigh < line.size() && line[firstHigh] < 0x80) {
        if (line[firstHigh] == 0x1B && isJISEscape(line, firstHigh)) {
            jis_ += 2;
            return;
        }
        ++firstHigh;
    }
    if (firstHigh == line.size()) return;
    sjis_ += points(shiftJISVerdict(line));
    euc_ += points(eucVerdict(line));
    std::u32string scalars;
    const Verdict utf8 = utf8Verdict(line, scalars);
    // A rejected line may have left scalars from before the bad byte; returning here keeps them
    // from deciding the normal form.
    if (utf8 == Verdict::invalid) return;
    utf8_ += points(utf8);
    noteNormalForm(scalars);
}

void NameCodeDetector::noteNormalForm(std::u32string_view scalars) {
    if (nfc_ || nfd_) return;
    const auto any = [&](std::span<const NameCodeRanges::Range> ranges) {
        for (const char32_t scalar : scalars) {
            if (NameCodeRanges::contains(ranges, scalar)) return true;
        }
        return false;
    };
    // Composed characters are looked for first, so a line holding both kinds counts as composed.
    if (any(NameCodeRanges::composed())) {
        nfc_ = true;
    } else if (any(NameCodeRanges::combining())) {
        nfd_ = true;
    }
}

KanjiCode NameCodeDetector::result() const {
    int best = utf8_;
    KanjiCode answer = nfd_ ? KanjiCode::utf8hfsx : KanjiCode::utf8n;
    // The strict comparisons let the earlier candidate keep a tie. The line C3 A9 scores 2 as
    // UTF-8, Shift_JIS and EUC-JP alike, and UTF-8 wins. With no evidence at all the answer is
    // `utf8n`.
    if (sjis_ > best) {
        best = sjis_;
        answer = KanjiCode::sjis;
    }
    if (euc_ > best) {
        best = euc_;
        answer = KanjiCode::euc;
    }
    if (jis_ > best) answer = KanjiCode::jis;
    return answer;
}

KanjiCode NameCodeDetector::detect(std::span<const std::uint8_t> listing) {
    NameCodeDetector detector;
    std::size_t start = 0;
    while (start < listing.size()) {
        std::size_t end = start;
        while (end < listing.size() && listing[end] != '\n')
            ++end;
        std::span<const std::uint8_t> line = listing.subspan(start, end - start);
        if (!line.empty() && line.back() == '\r') line = line.first(line.size() - 1);
        if (!line.empty()) detector.test(line);
        // For a last line without a line feed, `end` is the listing's size, so this moves past it
        // and ends the loop.
        start = end + 1;
    }
    return detector.result();
}

KanjiCode NameCodeDetector::detect(std::string_view listing) {
    return detect(std::span(reinterpret_cast<const std::uint8_t*>(listing.data()), listing.size()));
}

} // namespace qarvo
