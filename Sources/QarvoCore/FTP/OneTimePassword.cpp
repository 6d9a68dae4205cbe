/*
 * Turns a challenge and a passphrase into six dictionary words, for a login reply through check()
 * and for a typed challenge through calculate(). Both pull a sequence number and a seed out of the
 * text with ICU patterns and hand them to make6WordPass(), which hashes repeatedly, folding every
 * digest to 8 bytes, and spells the last result with sixWords(). The patterns and the dictionary
 * are built at first use and only read afterwards.
 */
#include "FTP/OneTimePassword.h"

#include "Platform/Digest.h"
#include "Settings/AppLanguage.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <memory>
#include <mutex>
#include <unicode/regex.h>
#include <vector>

namespace qarvo {
namespace {

using Fold = std::array<std::uint8_t, 8>;

// A server's reply is outside input: a match that backtracks over a long run of blanks would take
// time quadratic in its length (60 KB held a login for 30 s). ICU stops such a match after this
// many of its ticks (ten thousand engine steps each, milliseconds in all; a real challenge line
// needs a small part of one), and the reply counts as holding no challenge.
constexpr int32_t matchTimeLimit = 10;

// A pattern compiled once per process; each use gets its own matcher, bounded in time.
class Pattern {
public:
    // The text must be a valid pattern: the status is not looked at, and matcher() uses the result
    // as it is.
    Pattern(const char* text, uint32_t flags) {
        UErrorCode status = U_ZERO_ERROR;
        pattern_.reset(icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(text), flags, status));
    }
    // The ICU matcher refers to the input instead of copying it, so the string must outlive the
    // matcher and stay unchanged while it is in use.
    std::unique_ptr<icu::RegexMatcher> matcher(const icu::UnicodeString& input) const {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(input, status));
        matcher->setTimeLimit(matchTimeLimit, status);
        return matcher;
    }

private:
    std::unique_ptr<icu::RegexPattern> pattern_;
};

// Only MD5 and SHA-1 have a group. A match in which neither took part is "otp-md4" or "s/key", and
// both mean MD4.
const Pattern& keywordPattern() {
    static const Pattern p("(otp-md5)|(otp-sha1)|otp-md4|s/key", UREGEX_CASE_INSENSITIVE);
    return p;
}
const Pattern& firstWordPattern() {
    static const Pattern p("[^ ]* +", 0);
    return p;
}
// Characters stuck to the number are skipped, so " 99, ke1234" gives 99 and "ke1234". The seed
// group may match nothing, which check() tests for.
const Pattern& challengePattern() {
    static const Pattern p(" +(\\d+)[^ ]* +([A-Za-z0-9]*)", 0);
    return p;
}
// The number must be the first thing in the text, and the lookahead demands a seed after it, here
// any run of characters other than blanks.
const Pattern& calculatorPattern() {
    static const Pattern p("^ *(\\d+)(?=[^ ]* +([^ ]+))", 0);
    return p;
}

// Splits the text at blanks and line feeds; empty pieces are dropped, so separators in a row do
// not shift the indexes. sixWords() indexes the list with 11 bits and no check, so it needs all
// 2,048 entries.
const std::vector<std::string>& dictionary() {
    static const std::vector<std::string> words = [] {
        std::vector<std::string> list;
        std::string word;
        for (const char* c = OneTimePassword::dictionaryText;; ++c) {
            if (*c == ' ' || *c == '\n' || *c == '\0') {
                if (!word.empty()) list.push_back(std::move(word));
                // A moved-from string has no specified content, so it is emptied before the next
                // word is collected.
                word.clear();
                if (*c == '\0') break;
            } else {
                word += *c;
            }
        }
        return list;
    }();
    return words;
}

std::string group(icu::RegexMatcher& m, int n) {
    UErrorCode status = U_ZERO_ERROR;
    std::string out;
    m.group(n, status).toUTF8String(out);
    return out;
}

// Decimal digits (ICU's \d also takes other scripts' digits, which do not count here).
std::optional<std::int64_t> parseSequence(const std::string& digits) {
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // An overflow sets ec, and a digit of another script stops the conversion before the end; both
    // are refused, as is 1,000,001, one above the limit.
    if (ec != std::errc() || end != digits.data() + digits.size() || value > OneTimePassword::maxSequence)
        return std::nullopt;
    return value;
}

// Reduces a digest to 8 bytes by XOR: the two halves of a 16-byte MD4 or MD5 digest, or the 20
// bytes of SHA-1, whose last four go into the first four of the result.
Fold fold(std::string_view data, OneTimePassword::Algorithm algorithm) {
    Fold r{};
    if (algorithm == OneTimePassword::Algorithm::sha1) {
        auto d = Digest::sha1(data);
        for (int i = 0; i < 8; ++i)
            r[i] = d[i] ^ d[i + 8];
        for (int i = 0; i < 4; ++i)
            r[i] ^= d[i + 16];
        // SHA-1 yields big-endian words while the one-time password form wants little-endian ones,
        // so the bytes of each 4-byte half are reversed.
        return {r[3], r[2], r[1], r[0], r[7], r[6], r[5], r[4]};
    }
    auto d = algorithm == OneTimePassword::Algorithm::md4 ? Digest::md4(data) : Digest::md5(data);
    for (int i = 0; i < 8; ++i)
        r[i] = d[i] ^ d[i + 8];
    return r;
}

// Spells 64 bits plus a 2-bit checksum as six 11-bit indexes. The checksum is the sum of the 32
// bit pairs, modulo 4.
std::string sixWords(const Fold& bytes) {
    std::uint64_t n = 0;
    for (std::uint8_t b : bytes)
        n = (n << 8) | b;
    unsigned checksum = 0;
    for (int shift = 0; shift < 64; shift += 2)
        checksum += unsigned(n >> shift) & 3u;
    const auto& words = dictionary();
    std::string out;
    for (int i = 0; i < 5; ++i) {
        out += words[(n >> (53 - 11 * i)) & 0x7FF];
        out += ' ';
    }
    // The last word holds the 9 bits left over and the checksum. With all 64 bits set the pairs
    // add up to 96, the checksum is 0 and the index is 2044.
    out += words[((n & 0x1FF) << 2) | (checksum & 3u)];
    return out;
}

OneTimePassword::PassResult passThrough(const std::string& password) {
    return {password, std::nullopt, false, false, {}};
}

// The password is left empty, so a caller that ignores the failed flag does not get the plain one
// from here.
OneTimePassword::PassResult failure(OneTimePassword::Algorithm wanted, bool autoDetected) {
    return {"", wanted, autoDetected, true, {}};
}

} // namespace

// Accepts just the numbers of the enum, 2 to 4. The settings 0 and 1 name no algorithm and give
// nullopt.
std::optional<OneTimePassword::Algorithm> OneTimePassword::algorithm(int raw) {
    if (raw < 2 || raw > 4) return std::nullopt;
    return static_cast<Algorithm>(raw);
}

std::string OneTimePassword::notice(Algorithm algorithm) {
    switch (algorithm) {
    case Algorithm::md4:
        return L("MD4(S/KEY)を使用します.", "MD4(S/KEY) used.");
    case Algorithm::md5:
        return L("MD5を使用します.", "MD5 used.");
    case Algorithm::sha1:
        return L("SHA-1を使用します.", "SHA-1 used.");
    }
    return {};
}

// Built once, so the text stays in the language that L picks at the first call.
const std::string& OneTimePassword::failureNotice() {
    static const std::string text =
        L("ワンタイムパスワードが処理できません", "Cannnot process One-time Password.");
    return text;
}

std::string OneTimePassword::CalcResult::text() const {
    switch (kind) {
    case Kind::words:
        return words;
    case Kind::seedError:
        return seedErrorText;
    case Kind::sequenceError:
        return sequenceErrorText;
    }
    return {};
}

// In automatic mode a reply without a keyword means an ordinary login, and the password goes back
// unchanged; so it does for a setting that names no algorithm. Once an algorithm is settled, a
// missing or unusable challenge is a failure, never a fallback to the plain password.
OneTimePassword::PassResult OneTimePassword::check(const std::string& password, const std::string& reply,
                                                   int security) {
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(reply);
    UErrorCode status = U_ZERO_ERROR;
    Algorithm wanted;
    bool autoDetected = false;
    int32_t start = 0;
    if (security == securityAuto) {
        auto keyword = keywordPattern().matcher(text);
        if (!keyword->find()) return passThrough(password);
        // A group that took no part in the match starts at -1.
        wanted = keyword->start(1, status) >= 0   ? Algorithm::md5
                 : keyword->start(2, status) >= 0 ? Algorithm::sha1
                                                  : Algorithm::md4;
        // Read before the text is cut below, because the keyword matcher refers to that same
        // string and must not be used after the change.
        start = keyword->start(status);
        autoDetected = true;
        // The challenge follows the keyword on its own line.
        const int32_t lineEnd = text.indexOf(u'\n', start);
        if (lineEnd >= 0) text.truncate(lineEnd);
    } else {
        auto chosen = algorithm(security);
        if (!chosen) return passThrough(password);
        wanted = *chosen;
        auto first = firstWordPattern().matcher(text);
        // Searching starts behind the reply code. In "331 otp-md5 99 ke1234" that is offset 4, and
        // the challenge found is 99 with seed "ke1234". Without a blank the start stays 0.
        if (first->find()) start = first->end(status);
    }
    auto challenge = challengePattern().matcher(text);
    if (!challenge->find(start, status)) return failure(wanted, autoDetected);
    const std::string seed = group(*challenge, 2);
    const auto sequence = parseSequence(group(*challenge, 1));
    if (seed.empty() || !sequence) return failure(wanted, autoDetected);
    return {make6WordPass(*sequence, seed, password, wanted), wanted, autoDetected, false, sequence};
}

// The seed is lowered for ASCII letters only, whatever the locale, and joined to the passphrase
// with nothing between; the passphrase keeps its case. The first fold comes before the loop, so
// sequence 0 hashes once and sequence 99 a hundred times. The number is not checked here: check()
// and calculate() bound it through parseSequence().
std::string OneTimePassword::make6WordPass(std::int64_t sequence, const std::string& seed,
                                           const std::string& passphrase, Algorithm algorithm) {
    std::string input = seed;
    std::transform(input.begin(), input.end(), input.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    input += passphrase;
    Fold value = fold(input, algorithm);
    for (std::int64_t i = 0; i < sequence; ++i)
        value = fold(std::string_view(reinterpret_cast<const char*>(value.data()), value.size()), algorithm);
    return sixWords(value);
}

OneTimePassword::CalcResult OneTimePassword::calculate(const std::string& challenge,
                                                       const std::string& passphrase, Algorithm algorithm) {
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(challenge);
    auto m = calculatorPattern().matcher(text);
    if (!m->find()) return {CalcResult::Kind::sequenceError, {}};
    const auto sequence = parseSequence(group(*m, 1));
    if (!sequence) return {CalcResult::Kind::sequenceError, {}};
    return {CalcResult::Kind::words, make6WordPass(*sequence, group(*m, 2), passphrase, algorithm)};
}

} // namespace qarvo
