#pragma once
// One-time passwords (RFC 2289 OTP and S/KEY with MD4, MD5 or SHA-1): finds a challenge in a
// server's reply, computes the six-word answer, and serves the calculator dialog.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace qarvo {

struct OneTimePassword {
    static constexpr int securityDisable = 0;
    static constexpr int securityAuto = 1;
    // A server may name any sequence number; hashing is bounded so a hostile challenge cannot
    // keep the login busy for hours. Real sequences start at a few hundred or thousand.
    static constexpr std::int64_t maxSequence = 1'000'000;

    enum class Algorithm : int { md4 = 2, md5 = 3, sha1 = 4 };
    static std::optional<Algorithm> algorithm(int raw);
    static std::string notice(Algorithm algorithm);
    static const std::string& failureNotice();
    static inline const std::string seedErrorText = "Err: シード文字列";
    static inline const std::string sequenceErrorText = "Err: シーケンス番号";

    struct PassResult {
        std::string pass;
        std::optional<Algorithm> algorithm;
        bool autoDetected = false;
        bool failed = false;
        std::optional<std::int64_t> sequence;

        bool sequenceIsLow() const { return sequence && *sequence <= 10; }
        bool operator==(const PassResult&) const = default;
    };

    struct CalcResult {
        enum class Kind { words, seedError, sequenceError };
        Kind kind = Kind::sequenceError;
        std::string words;

        std::string text() const;
        bool operator==(const CalcResult&) const = default;
    };

    static PassResult check(const std::string& password, const std::string& reply, int security);
    static std::string make6WordPass(std::int64_t sequence, const std::string& seed,
                                     const std::string& passphrase, Algorithm algorithm);
    static CalcResult calculate(const std::string& challenge, const std::string& passphrase,
                                Algorithm algorithm);

    // The 2,048 dictionary words in index order, separated by spaces and line feeds.
    static const char* const dictionaryText;
};

} // namespace qarvo
