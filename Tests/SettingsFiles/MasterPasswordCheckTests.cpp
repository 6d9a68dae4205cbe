/*
 * Checks how a typed master password is judged against the salt, stretch count and check value
 * stored in the settings. The tests write these values under a root key, taking the check value
 * from a separate cipher, and then run checkMasterPassword. The cipher passed in is also an
 * output, as it holds the salt found in the settings afterwards.
 */
#include "SettingsFiles/MasterPasswordCheck.h"

#include <gtest/gtest.h>

using namespace qarvo;
using SettingsIO::CheckOutcome;

namespace {

// A root key written as the writer does, with a check value of the given password.
struct Root {
    // A new key object is made per call, but it works on the same raw settings and cipher, so
    // values written through one are seen by the next.
    ConfigKey key() { return ConfigKey("Qarvo", raw, cipher); }
    CheckOutcome check(std::string_view password) {
        cipher.setMasterPassword(password);
        return SettingsIO::checkMasterPassword(key(), cipher);
    }
    RawSettings raw;
    SettingsCipher cipher;
};

// A cipher of its own keeps the expected value independent of whatever state the tested cipher has
// gathered.
std::string checkOf(std::string_view password, const std::optional<Bytes>& salt, int stretch) {
    SettingsCipher cipher;
    cipher.setMasterPassword(password);
    if (salt) cipher.setSaltBytes(*salt);
    return cipher.checkHash(stretch);
}

} // namespace

TEST(MasterPasswordCheck, CurrentFormWithSaltAndStretch) {
    const Bytes salt = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    Root root;
    auto key = root.key();
    key.writeBytes("CredentialSalt1", salt);
    key.writeInt("CredentialStretch", 5);
    key.writeBytes("CredentialCheck1", bytesOf(checkOf("right", salt, 5)));
    // The wrong passwords come first on the same cipher, which shows that a failed attempt does
    // not spoil a later correct one.
    EXPECT_EQ(root.check(""), CheckOutcome::wrongPassword);
    EXPECT_EQ(root.check("wrong"), CheckOutcome::wrongPassword);
    EXPECT_EQ(root.check("right"), CheckOutcome::accepted);
    EXPECT_EQ(root.cipher.salt(), salt);
}

TEST(MasterPasswordCheck, SaltsArePaddedCutOrEmpty) {
    const Bytes eight = {1, 2, 3, 4, 5, 6, 7, 8};
    Bytes twenty(20, 9);
    struct Case {
        std::optional<Bytes> stored;
        Bytes used;
    };
    // Salts are brought to 16 bytes: 8 stored bytes gain 8 zeros, and 20 are cut to the first 16.
    // A missing salt becomes an empty one.
    Bytes padded = eight;
    padded.resize(16, 0);
    for (const auto& c : {Case{eight, padded}, Case{twenty, Bytes(16, 9)}, Case{std::nullopt, Bytes{}}}) {
        Root root;
        auto key = root.key();
        if (c.stored) key.writeBytes("CredentialSalt1", *c.stored);
        key.writeBytes("CredentialCheck1", bytesOf(checkOf("pw", c.used, 0)));
        EXPECT_EQ(root.check("pw"), CheckOutcome::accepted);
        EXPECT_EQ(root.cipher.salt(), c.used);
    }
}

TEST(MasterPasswordCheck, OlderFormNoCheckAndMalformedCheck) {
    Root older;
    older.key().writeInt("CredentialSalt", -5);
    SettingsCipher cipher;
    cipher.setMasterPassword("");
    cipher.setSalt(-5);
    // No stretch count is stored in this form, so the check value is made with 0.
    older.key().writeBytes("CredentialCheck", bytesOf(cipher.checkHash(0)));
    EXPECT_EQ(older.check(""), CheckOutcome::accepted); // the default master password: no question
    EXPECT_EQ(older.check("typed"), CheckOutcome::wrongPassword);

    Root none;
    none.cipher.setMasterPassword("anything");
    EXPECT_EQ(SettingsIO::checkMasterPassword(none.key(), none.cipher), CheckOutcome::accepted);
    // With no check value the cipher's salt stays absent, which differs from the empty salt used
    // when a check value exists without one.
    EXPECT_FALSE(none.cipher.salt());

    Root malformed;
    // One byte short of the 40 used below. The result is the same for both passwords, so the form
    // is judged before the password matters.
    malformed.key().writeBytes("CredentialCheck1", bytesOf(std::string(39, 'A')));
    EXPECT_EQ(malformed.check("any"), CheckOutcome::malformed);
    EXPECT_EQ(malformed.check(""), CheckOutcome::malformed);

    // A stretch count far beyond what files are written with is not run.
    Root hostile;
    hostile.key().writeInt("CredentialStretch", 2147483647);
    // The length is right here, so the refusal must come from the stretch count, the largest
    // 32-bit signed integer.
    hostile.key().writeBytes("CredentialCheck1", bytesOf(std::string(40, 'A')));
    EXPECT_EQ(hostile.check(""), CheckOutcome::malformed);
}
