/*
 * Checks the cipher against an independent model and OpenSSL, then pins its round trips and its
 * answers to malformed input. The master password and the optional salt form the key material for
 * the check hash and the scramble, while stored passwords are encrypted with an AES key. Order
 * matters: setting the password drops the salt, so a salt is set afterwards, and values are
 * scrambled only while encryptSettings is on. The random source is a replaceable member, set to a
 * counter where exact output is compared and left alone for the round trips.
 */
#include "ExternalTools.h"
#include "SettingsFiles/CipherDefaults.h"
#include "SettingsFiles/RandomSourceError.h"
#include "SettingsFiles/SettingsCipher.h"

#include <gtest/gtest.h>
#include <set>

using namespace qarvo;
using qarvo::test::cipherOracle;
using qarvo::test::hexOf;
using qarvo::test::unhex;

namespace {

// The result has no salt. A test that needs one sets it on the returned cipher.
SettingsCipher cipherWith(std::string_view password) {
    SettingsCipher cipher;
    cipher.setMasterPassword(password);
    return cipher;
}

// A random source that counts up, so an encoding is reproducible.
Bytes countingBytes(std::size_t count) {
    // The cast keeps the low eight bits, so the count wraps from 0xFF to 0 after 96 bytes.
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(0xA0 + i);
    return bytes;
}

} // namespace

TEST(SettingsCipher, CheckHashMatchesAnIndependentModel) {
    struct Case {
        std::string password;
        // No salt and an empty salt are different inputs: an empty one still adds a zero byte to
        // the key material.
        std::optional<Bytes> salt;
        int stretch;
    };
    const std::vector<Case> cases = {
        {"", std::nullopt, 0},
        {"secret", Bytes{0x12, 0x34, 0x56, 0x78}, 0},
        {"secret", Bytes{}, 0},
        {"パスワード", Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 65535},
        {"x", std::nullopt, 3},
    };
    std::vector<std::vector<std::string>> commands;
    for (const auto& c : cases) {
        // The model does not know the default password, so it is handed the bytes that the cipher
        // uses in place of an empty one.
        const std::string passwordBytes = c.password.empty() ? CipherDefaults::masterPassword() : c.password;
        commands.push_back(
            {"check", hexOf(passwordBytes), c.salt ? hexOf(*c.salt) : "-", std::to_string(c.stretch)});
    }
    // One call runs all commands and returns the answers in the same order, so expected[i] belongs
    // to cases[i].
    const auto expected = cipherOracle(commands);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.password + " stretch " + std::to_string(c.stretch));
        SettingsCipher cipher = cipherWith(c.password);
        if (c.salt) cipher.setSaltBytes(*c.salt);
        EXPECT_EQ(cipher.checkHash(c.stretch), expected[i]);
        // A stored check matches only if it is verified with the stretch it was made with, so the
        // same number is passed again.
        EXPECT_EQ(cipher.verifyCheck(expected[i], c.stretch), 0);
    }
}

TEST(SettingsCipher, MasterPasswordBytesFollowTheDefaultTheCutAndTheNul) {
    const std::string builtIn = CipherDefaults::builtInMasterPassword();
    EXPECT_EQ(builtIn.size(), 15u);
    EXPECT_EQ(CipherDefaults::masterPassword(), builtIn); // no setting in the test's defaults
    EXPECT_EQ(CipherDefaults::scrambleMultiplier() & 1, 1u);

    // Leaving the password empty must equal typing the built-in one, in the password bytes, the
    // check hash and the AES key.
    const SettingsCipher empty = cipherWith(""), typed = cipherWith(builtIn);
    EXPECT_EQ(empty.password(), typed.password());
    EXPECT_EQ(empty.checkHash(0), typed.checkHash(0));
    EXPECT_EQ(empty.aesKey(), typed.aesKey());

    const std::string long_ = std::string(127, 'a') + "é" + "tail"; // the cut falls inside "é"
    // The limit is 128 bytes, not characters: the 127 letters and the first of the two bytes of
    // "é" remain, even though this splits the character.
    EXPECT_EQ(cipherWith(long_).password(), bytesOf(long_.substr(0, 128)));
    // A zero byte ends the password, and what follows it is ignored.
    EXPECT_EQ(cipherWith(std::string("ab\0cd", 5)).password(), bytesOf("ab"));

    SettingsCipher salted = cipherWith("pw");
    // A number is stored as four bytes, highest first, so -2 becomes FF FF FF FE.
    salted.setSalt(-2);
    EXPECT_EQ(*salted.salt(), (Bytes{0xFF, 0xFF, 0xFF, 0xFE}));
    // The material is the password, one zero byte and the salt. An empty salt leaves the zero in
    // place, while having no salt leaves the password alone.
    EXPECT_EQ(salted.keyMaterial(), (Bytes{'p', 'w', 0, 0xFF, 0xFF, 0xFF, 0xFE}));
    salted.setSaltBytes({});
    EXPECT_EQ(salted.keyMaterial(), (Bytes{'p', 'w', 0}));
    // Even setting the same password again clears the salt.
    salted.setMasterPassword("pw");
    EXPECT_FALSE(salted.salt());
    EXPECT_EQ(salted.keyMaterial(), (Bytes{'p', 'w'}));
}

TEST(SettingsCipher, VerifyCheckTellsMatchMismatchAndMalformed) {
    const SettingsCipher cipher = cipherWith("right");
    const std::string good = cipher.checkHash(0);
    const std::string other = cipherWith("wrong").checkHash(0);
    // The result is 0 for a match, 1 for a well-formed check of another password and 2 for a
    // malformed one. An empty stored check counts as a match. The malformed cases are one
    // character short, one too long, or end in a character outside the permitted range.
    const std::vector<std::pair<std::string, int>> cases = {
        {good, 0},
        {"", 0},
        {other, 1},
        {good.substr(0, 39), 2},
        {good + "@", 2},
        {good.substr(0, 39) + "a", 2},
        {good.substr(0, 39) + "P", 2},
    };
    for (const auto& [stored, expected] : cases) {
        SCOPED_TRACE(stored);
        EXPECT_EQ(cipher.verifyCheck(stored, 0), expected);
    }
}

TEST(SettingsCipher, PasswordEncodingMatchesOpenSSL) {
    SettingsCipher cipher = cipherWith("master");
    // The key is compared first because the same key is handed to openssl below; a wrong key would
    // otherwise go unnoticed there.
    EXPECT_EQ(hexOf(cipher.aesKey()), cipherOracle({"aeskey", hexOf(std::string("master"))}));
    // The counting source must be in place before encoding, since the filler and the vector both
    // come from it.
    cipher.random = countingBytes;

    // Five bytes: the text, its terminator, 42 filler bytes; the last 16 buffer bytes are the vector.
    const std::string encoded = cipher.encodePassword("hello");
    // Two characters of tag, 32 of vector, a colon and 64 for the 32 encrypted bytes make 99.
    ASSERT_EQ(encoded.size(), 99u);
    const Bytes fill = countingBytes(42);
    Bytes plain = bytesOf("hello");
    plain.push_back(0);
    // Five bytes of text, the zero and 26 bytes of filler are the 32 that get encrypted. The
    // remaining 16 filler bytes are stored readable in front of the ciphertext as the vector.
    plain.insert(plain.end(), fill.begin(), fill.begin() + 26);
    const Bytes iv(fill.begin() + 26, fill.end());
    const Bytes expected = test::opensslAES(true, cipher.aesKey(), iv, plain);
    EXPECT_EQ(encoded, "0C" + hexOf(iv) + ":" + hexOf(expected));

    // And the reverse: ciphertext made by openssl decodes here.
    const Bytes iv2(16, 0x5A);
    // Nine characters of three bytes each are 27, and five zeros fill up two AES blocks. Decoding
    // drops the zeros again.
    const Bytes secret = bytesOf(std::string("日本語のパスワード") + std::string(5, '\0'));
    ASSERT_EQ(secret.size(), 32u);
    const Bytes made = test::opensslAES(true, cipher.aesKey(), iv2, secret);
    EXPECT_EQ(cipher.decodePassword(bytesOf("0C" + hexOf(iv2) + ":" + hexOf(made))),
              bytesOf("日本語のパスワード"));
}

TEST(SettingsCipher, EveryStoredFormRoundTrips) {
    SettingsCipher cipher = cipherWith("master key");
    std::vector<std::string> passwords = {"パスワード"};
    // The lengths lie on and around the block borders at 16, 32 and 48, where a size or terminator
    // error would show.
    for (const std::size_t length : {0, 1, 15, 16, 31, 32, 33, 48, 49, 100}) {
        std::string password;
        // The characters run from '!' to 'z', so no password contains a zero byte, which would end
        // it early when decoded.
        for (std::size_t i = 0; i < length; ++i)
            password += static_cast<char>('!' + (i * 7) % 90);
        passwords.push_back(password);
    }
    // The older forms, made by the independent encoder with several random rotations and fillers.
    std::vector<std::vector<std::string>> commands;
    for (const auto& password : passwords) {
        // Each seed adds two commands, first the old form and then the xor form, which makes six
        // answers for a password. The index p * 6 + seed * 2 further down depends on this order.
        for (const std::string seed : {"1", "2", "3"}) {
            commands.push_back({"oldform", hexOf(password), seed});
            commands.push_back({"xorform", hexOf(password), hexOf(cipher.password()), seed});
        }
    }
    const auto older = cipherOracle(commands);
    for (std::size_t p = 0; p < passwords.size(); ++p) {
        const std::string& password = passwords[p];
        SCOPED_TRACE(password);
        // Fresh filler and a fresh vector make two encodings of the same password differ, yet both
        // must decode to it.
        const std::string first = cipher.encodePassword(password), second = cipher.encodePassword(password);
        // The encrypted size is rounded up to whole blocks of 16 with a minimum of 32. A length of
        // 33 gives 48 and thus 131 characters; a length of 32 fills its buffer with no room for a
        // terminator, and decoding has to cope with that.
        const std::size_t n = std::max<std::size_t>(32, (password.size() + 15) / 16 * 16);
        EXPECT_EQ(first.size(), 2 + 32 + 1 + 2 * n);
        EXPECT_NE(first, second);
        EXPECT_EQ(cipher.decodePassword(bytesOf(first)), bytesOf(password));
        EXPECT_EQ(cipher.decodePassword(bytesOf(second)), bytesOf(password));
        for (std::size_t seed = 0; seed < 3; ++seed) {
            const std::string old = unhex(older[p * 6 + seed * 2]),
                              xored = unhex(older[p * 6 + seed * 2 + 1]);
            // An empty old form without a tag would be an empty stored value, which decodes to
            // nothing. It can be tested only behind the tag 0A.
            if (!old.empty()) {
                EXPECT_EQ(cipher.decodePassword(bytesOf(old)), bytesOf(password));
            }
            EXPECT_EQ(cipher.decodePassword(bytesOf("0A" + old)), bytesOf(password));
            EXPECT_EQ(cipher.decodePassword(bytesOf(xored)), bytesOf(password));
        }
    }
    // A wrong master password gives other bytes, not an error.
    const std::string stored = cipher.encodePassword("secret");
    EXPECT_NE(cipherWith("other").decodePassword(bytesOf(stored)), std::optional<Bytes>(bytesOf("secret")));
}

TEST(SettingsCipher, MalformedStoredPasswordsDecodeToNothing) {
    const SettingsCipher cipher = cipherWith("m");
    const std::string iv(32, 'a');
    // Nothing comes back for a missing or unknown tag or one in the wrong case, a vector without
    // the colon or one digit short, no ciphertext, or 30 digits of it, which are 15 bytes and less
    // than one AES block.
    const std::vector<std::string> cases = {
        "",
        "0",
        "0D",
        "0c",
        std::string("\x3F", 1),
        std::string("\x80", 1),
        "0C" + iv,
        "0C" + iv + ":",
        "0C" + iv.substr(0, 31) + ":" + std::string(64, '0'),
        "0C" + iv + ":" + std::string(30, '0'),
    };
    for (const auto& stored : cases) {
        SCOPED_TRACE(stored);
        EXPECT_FALSE(cipher.decodePassword(bytesOf(stored)));
    }
    // Bad hexadecimal pairs count as zero bytes and decryption goes on.
    EXPECT_TRUE(cipher.decodePassword(bytesOf("0C" + std::string(32, 'z') + ":" + std::string(64, 'z'))));
    // Here empty input is an empty password, whereas an empty stored value given to decodePassword
    // yields no result at all.
    EXPECT_EQ(SettingsCipher::decodeOldForm({}), Bytes{});
}

TEST(SettingsCipher, ScrambleMatchesAnIndependentModel) {
    SettingsCipher cipher = cipherWith("pw");
    cipher.setSalt(0x01020304);
    // Without this switch scrambleValue leaves the data alone and the comparison with the model
    // would fail.
    cipher.encryptSettings = true;
    Bytes data;
    // The cast keeps the low byte, so i = 7 gives 259 and is stored as 3. A length of 45 does not
    // divide into whole four-byte words, and the first byte is zero, which string mode must leave
    // as it is.
    for (int i = 0; i < 45; ++i)
        data.push_back(static_cast<std::uint8_t>(i * 37));
    const std::string path = "Qarvo\\Options", name = "UserMail";
    // The model receives the multiplier, both names and the key material from here, so the two
    // sides can differ only in the computation itself.
    const auto command = [&](const std::string& mode) {
        return std::vector<std::string>{"scramble",
                                        std::to_string(CipherDefaults::scrambleMultiplier()),
                                        hexOf(path),
                                        hexOf(name),
                                        hexOf(cipher.keyMaterial()),
                                        hexOf(data),
                                        mode};
    };
    const auto expected = cipherOracle({command("every"), command("string")});
    // The index picks the model's answer for the mode, in the order of the two commands above.
    for (const auto& [mode, index] : {std::pair{SettingsCipher::ScrambleMode::everyByte, 0},
                                      std::pair{SettingsCipher::ScrambleMode::string, 1}}) {
        SCOPED_TRACE(index);
        Bytes scrambled = data;
        cipher.scrambleValue(path, name, scrambled, mode);
        EXPECT_EQ(hexOf(scrambled), expected[index]);
        // Scrambling is its own inverse: a second pass with the same path, name and mode restores
        // the data.
        cipher.scrambleValue(path, name, scrambled, mode);
        EXPECT_EQ(scrambled, data);
    }
    const std::int32_t value = 65535;
    const std::int32_t scrambledInt = cipher.scrambleInt(path, "CredentialStretch", value);
    EXPECT_NE(scrambledInt, value);
    // The integer form reverses in the same way, provided that the path and name are unchanged.
    EXPECT_EQ(cipher.scrambleInt(path, "CredentialStretch", scrambledInt), value);
}

TEST(SettingsCipher, StringModeKeepsZerosAndScramblesByPathNamePasswordAndSalt) {
    SettingsCipher cipher = cipherWith("pw");
    // The 14 bytes are two strings, the zero after each and a closing zero.
    Bytes text = bytesOf(std::string("first\0second\0\0", 14));
    Bytes unchanged = text;
    cipher.scrambleValue("K", "N", unchanged, SettingsCipher::ScrambleMode::string);
    EXPECT_EQ(unchanged, text); // the scramble is off
    cipher.encryptSettings = true;

    std::set<Bytes> results;
    const auto scrambled = [&](SettingsCipher& c, const std::string& path, const std::string& name) {
        Bytes bytes = text;
        c.scrambleValue(path, name, bytes, SettingsCipher::ScrambleMode::string);
        // A zero must stay zero and no other byte may become one, or the strings in a list would
        // be split or joined differently after scrambling.
        for (std::size_t i = 0; i < bytes.size(); ++i)
            EXPECT_EQ(bytes[i] == 0, text[i] == 0) << i;
        results.insert(bytes);
    };
    scrambled(cipher, "K", "N");
    scrambled(cipher, "K2", "N");
    scrambled(cipher, "K", "N2");
    SettingsCipher otherPassword = cipherWith("pw2");
    otherPassword.encryptSettings = true;
    scrambled(otherPassword, "K", "N");
    // The salt is set last because it stays on this cipher and would otherwise alter the earlier
    // runs as well.
    cipher.setSalt(7);
    scrambled(cipher, "K", "N");
    // Equal results would collapse in the set, so five entries prove that the path, the name, the
    // password and the salt each change the outcome.
    EXPECT_EQ(results.size(), 5u);
}

TEST(SettingsCipher, RandomSourceAndHelpers) {
    EXPECT_TRUE(SettingsCipher::systemRandom(0).empty());
    EXPECT_EQ(SettingsCipher::systemRandom(33).size(), 33u);
    // The bytes of each full group of four are reversed, and the two left over keep their place.
    EXPECT_EQ(SettingsCipher::swapWords({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}),
              (Bytes{4, 3, 2, 1, 8, 7, 6, 5, 9, 10}));
    EXPECT_EQ(SettingsCipher::lowercaseHex({0x00, 0xAB, 0x7F}), "00ab7f");

    // A source that cannot deliver is an error, never zero bytes in a stored password.
    SettingsCipher cipher = cipherWith("m");
    // The source returns fewer bytes than asked for, and encodePassword has to notice the short
    // count.
    cipher.random = [](std::size_t) { return Bytes{}; };
    EXPECT_THROW(cipher.encodePassword("x"), RandomSourceError);
}
