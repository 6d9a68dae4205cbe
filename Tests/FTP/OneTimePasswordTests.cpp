/*
 * Checks the answers to one-time password challenges, from the hash up to the text shown to the
 * user. The six words for a count, seed and passphrase are compared with a fixture file, and
 * make6WordPass then serves as the reference for the two callers above it: check, which finds the
 * challenge in a server reply, and calculate, which takes a typed sequence and seed. The two read
 * a seed differently, so their cases are not interchangeable. Digest's own MD4 is tested here as
 * well.
 */
#include "FTP/OneTimePassword.h"
#include "Platform/Digest.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <sstream>

using namespace qarvo;
using Algorithm = OneTimePassword::Algorithm;

namespace {

struct Vector {
    Algorithm algorithm;
    std::string passphrase, seed;
    int count;
    std::string words;
};

// Reads one vector per line, with fields split at "|". Blank lines and lines starting with "#" are
// skipped.
std::vector<Vector> standardVectors() {
    std::vector<Vector> out;
    std::istringstream in(qarvo::test::readFile(std::string(QARVO_TEST_FIXTURES) + "/otp-vectors.txt"));
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        std::stringstream fields(line);
        for (std::string part; std::getline(fields, part, '|');)
            f.push_back(part);
        // A name other than md4 or md5 is taken as SHA-1, so a misspelt name in the fixture shows
        // up as a mismatch in the words, not as a read error.
        Algorithm a = f[0] == "md4" ? Algorithm::md4 : f[0] == "md5" ? Algorithm::md5 : Algorithm::sha1;
        // Field 4 is not used. A line needs at least six fields, because f[5] is read without a
        // check.
        out.push_back({a, f[1], f[2], std::stoi(f[3]), f[5]});
    }
    return out;
}

} // namespace

TEST(OneTimePassword, EveryStandardVectorMatches) {
    const auto vectors = standardVectors();
    // The loop below passes on an empty list, so the count is checked first and ends the test if
    // lines were lost.
    ASSERT_EQ(vectors.size(), 27u);
    for (const auto& v : vectors) {
        SCOPED_TRACE(v.seed + " " + std::to_string(v.count));
        EXPECT_EQ(OneTimePassword::make6WordPass(v.count, v.seed, v.passphrase, v.algorithm), v.words);
    }
}

TEST(OneTimePassword, OwnMd4AgreesWithTheLibrary) {
    // The lengths sit around MD4's 64-byte block. 55 bytes plus the padding byte and the 8-byte
    // length fill exactly one block, 56 need a second, 64 fill a block before any padding, and
    // 1000 run through many.
    for (std::string input :
         {std::string(), std::string("a"), std::string("abc"), std::string("message digest"),
          std::string(55, 'x'), std::string(56, 'y'), std::string(64, 'z'), std::string(1000, 'q')})
        EXPECT_EQ(Digest::md4Fallback(input), Digest::md4(input)) << input.size();
    // RFC 1320 test suite value for "abc": a448017aaf21d8525fc10ae87aa6729d.
    auto d = Digest::md4Fallback("abc");
    // The first and last bytes are held against a fixed value, so this part does not depend on the
    // library's result.
    EXPECT_EQ(d[0], 0xa4);
    EXPECT_EQ(d[15], 0x9d);
}

TEST(OneTimePassword, CheckFindsTheChallenge) {
    struct Case {
        std::string reply;
        // With 1 the algorithm comes from the keyword in the reply; 3 and 4 fix it to MD5 and
        // SHA-1, whatever the reply names. The values 0, 5 and -1 leave the password as it is.
        int security;
        std::optional<Algorithm> algorithm;
        bool autoDetected, failed;
        std::optional<std::int64_t> sequence;
        std::string seedUsed; // empty: pass-through or failure
    };
    // A seed ends at the first character that is not a letter or digit, so "ke-1234" gives "ke",
    // while a comma after the number is skipped. A keyword without a usable number and seed is a
    // failure, but a reply without a keyword under setting 1 is an ordinary password prompt.
    const std::vector<Case> cases = {
        {"331 otp-md5 499 ke1234 ext", 1, Algorithm::md5, true, false, 499, "ke1234"},
        {"331 OTP-SHA1 499 ke1234", 1, Algorithm::sha1, true, false, 499, "ke1234"},
        {"331 s/key 99 seed", 1, Algorithm::md4, true, false, 99, "seed"},
        {"331 otp-md4 99 seed", 1, Algorithm::md4, true, false, 99, "seed"},
        {"331 Password required", 1, std::nullopt, false, false, std::nullopt, ""},
        {"331 otp-md5", 1, Algorithm::md5, true, true, std::nullopt, ""},
        {"331 otp-md5 499 ke1234", 4, Algorithm::sha1, false, false, 499, "ke1234"},
        {"331 Response to otp-md5 499 ke1234 required", 3, Algorithm::md5, false, false, 499, "ke1234"},
        {"331 otp-md5 499, ke1234", 1, Algorithm::md5, true, false, 499, "ke1234"},
        {"331 otp-md5 499 ke-1234", 1, Algorithm::md5, true, false, 499, "ke"},
        {"331 otp-md5 99999999999999999999999 ke", 1, Algorithm::md5, true, true, std::nullopt, ""},
        {"331 otp-md5 2000000 ke", 1, Algorithm::md5, true, true, std::nullopt, ""}, // above the bound
        {"331 otp-md5 499 ke1234", 0, std::nullopt, false, false, std::nullopt, ""},
        {"331 otp-md5 499 ke1234", 5, std::nullopt, false, false, std::nullopt, ""},
        {"331 otp-md5 499 ke1234", -1, std::nullopt, false, false, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply + " / " + std::to_string(c.security));
        auto r = OneTimePassword::check("secret", c.reply, c.security);
        EXPECT_EQ(r.algorithm, c.algorithm);
        EXPECT_EQ(r.autoDetected, c.autoDetected);
        EXPECT_EQ(r.failed, c.failed);
        EXPECT_EQ(r.sequence, c.sequence);
        // A row that names a seed must also set sequence and algorithm, as both are dereferenced
        // here. Otherwise a failure gives an empty password, never the passphrase, and a reply
        // that asks for no challenge gives the passphrase unchanged.
        if (!c.seedUsed.empty())
            EXPECT_EQ(r.pass,
                      OneTimePassword::make6WordPass(*c.sequence, c.seedUsed, "secret", *c.algorithm));
        else if (c.failed)
            EXPECT_EQ(r.pass, "");
        else
            EXPECT_EQ(r.pass, "secret");
    }
}

// Long runs of blanks, which would make a backtracking search quadratic (its speed is measured in
// bench_OneTimePasswordScan): none of these replies holds a challenge.
TEST(OneTimePassword, LongRepliesWithoutAChallengeFindNone) {
    const std::string blanks(60000, ' ');
    // The second reply has no keyword, yet it fails too: setting 3 demands a challenge, where
    // setting 1 would have passed the password through.
    const std::pair<std::string, int> cases[] = {
        {"331 otp-md5" + blanks + "x", 1},
        {"331 x" + blanks + "x", 3},
        {"331-otp-md5 99\r\n331 seed" + blanks, 1}, // the challenge must be on the keyword's line
    };
    for (const auto& [reply, security] : cases) {
        SCOPED_TRACE(security);
        const auto result = OneTimePassword::check("secret", reply, security);
        EXPECT_TRUE(result.failed);
        EXPECT_EQ(result.pass, "");
    }
}

TEST(OneTimePassword, SeedCaseDoesNotMatterAndSequenceCountsHashes) {
    EXPECT_EQ(OneTimePassword::check("pw", "otp-md5 5 KeAbC", 1).pass,
              OneTimePassword::check("pw", "otp-md5 5 keabc", 1).pass);
    // Count 0 and count 1 differ by one round of hashing. A negative count gives the same words as
    // 0.
    EXPECT_NE(OneTimePassword::make6WordPass(0, "s", "p", Algorithm::md5),
              OneTimePassword::make6WordPass(1, "s", "p", Algorithm::md5));
    EXPECT_EQ(OneTimePassword::make6WordPass(-3, "s", "p", Algorithm::md5),
              OneTimePassword::make6WordPass(0, "s", "p", Algorithm::md5));
}

TEST(OneTimePassword, SequenceIsLowAtTenAndBelow) {
    EXPECT_TRUE(OneTimePassword::check("p", "otp-md5 10 s", 1).sequenceIsLow());
    EXPECT_FALSE(OneTimePassword::check("p", "otp-md5 11 s", 1).sequenceIsLow());
    // Without a challenge there is no sequence, and a missing one must not be reported as low.
    EXPECT_FALSE(OneTimePassword::check("p", "no challenge", 1).sequenceIsLow());
}

TEST(OneTimePassword, CalculatorTakesSequenceAndSeed) {
    using Kind = OneTimePassword::CalcResult::Kind;
    // Leading blanks are skipped and the seed may be in mixed case.
    auto words = OneTimePassword::calculate("  99 TeSt", "This is a test.", Algorithm::md5);
    EXPECT_EQ(words.kind, Kind::words);
    EXPECT_EQ(words.text(), "BAIL TUFT BITS GANG CHEF THY");
    EXPECT_EQ(OneTimePassword::calculate("99", "p", Algorithm::md5).text(),
              OneTimePassword::sequenceErrorText);
    // The input must start with the number. A whole challenge pasted with its keyword is refused,
    // although check would accept it.
    EXPECT_EQ(OneTimePassword::calculate("otp-md5 99 seed", "p", Algorithm::md5).kind, Kind::sequenceError);
    // The calculator keeps every non-space character of the seed.
    EXPECT_EQ(OneTimePassword::calculate("5 ke-1234", "p", Algorithm::md5).words,
              OneTimePassword::make6WordPass(5, "ke-1234", "p", Algorithm::md5));
    // Twenty nines do not fit in 64 bits. The result is the ordinary sequence error, not a wrapped
    // count.
    EXPECT_EQ(OneTimePassword::calculate("99999999999999999999 s", "p", Algorithm::md5).kind,
              Kind::sequenceError);
}

TEST(OneTimePassword, NoticesFollowTheLanguage) {
    EXPECT_EQ(OneTimePassword::notice(Algorithm::md4), "MD4(S/KEY) used.");
    EXPECT_EQ(OneTimePassword::failureNotice(), "Cannnot process One-time Password.");
    // Setting 1 names no algorithm by itself, because the reply decides.
    EXPECT_FALSE(OneTimePassword::algorithm(1));
    EXPECT_EQ(OneTimePassword::algorithm(4), Algorithm::sha1);
}
