/*
 * Checks one host's settings as a record: its defaults, its JSON form, its equality and the values
 * derived from it. Decoding is tolerant inside an object, where a bad value costs just its own
 * field, but a value that is not an object throws. Each new setting gets its own id, which counts
 * in equality, so tests that compare two separately made settings copy the id first.
 */
#include "SampleSettings.h"
#include "Settings/HostSetting.h"
#include "Settings/RecordDecodeError.h"

#include <cctype>
#include <cstdlib>
#include <gtest/gtest.h>

using nlohmann::json;

namespace qarvo {
namespace {

// Accepts the 36-character form with hyphens at indexes 8, 13, 18 and 23, which split it into
// groups of 8, 4, 4, 4 and 12 hex digits.
bool isUpperCaseUUID(const std::string& text) {
    if (text.size() != 36) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        // The case test runs just for characters already known to be hex digits, so a lower-case a
        // to f is refused and digits pass.
        if (hyphen ? text[i] != '-'
                   : !std::isxdigit(static_cast<unsigned char>(text[i])) || std::islower(text[i]))
            return false;
    }
    return true;
}

// Holds TZ at a given zone for one scope, so a test can fix the local offset whatever machine it
// runs on.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        // The old value is copied before setenv, which may invalidate the pointer getenv returned.
        if (const char* old = std::getenv("TZ")) saved_ = old;
        ::setenv("TZ", zone, 1);
    }
    ~ScopedTimeZone() {
        if (saved_.empty())
            ::unsetenv("TZ");
        else
            ::setenv("TZ", saved_.c_str(), 1);
        // The C library keeps the zone it last read, so it has to read the restored variable
        // again.
        tzset();
    }

private:
    std::string saved_;
};

TEST(HostSetting, DefaultsAndFreshIdentity) {
    HostSetting a, b;
    EXPECT_TRUE(isUpperCaseUUID(a.id)) << a.id;
    EXPECT_NE(a.id, b.id);
    EXPECT_FALSE(a == b);
    b.id = a.id;
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.port, 21);
    EXPECT_EQ(a.chmodCmd, "SITE CHMOD");
    EXPECT_EQ(a.lsName, "-alL");
    EXPECT_EQ(a.sortRemoteDir, 255);
    EXPECT_EQ(a.tunnelPort, 22);
    EXPECT_EQ(a.hostType, HostType::auto_);
    // Pins the number of keys written; adding or dropping a coded field has to change this count
    // too.
    EXPECT_EQ(a.toJson().size(), 59u);
}

TEST(HostSetting, EveryFieldSurvivesEncodeAndDecode) {
    HostSetting original = test::everyFieldChanged();
    // Goes through text and back, so number forms and string escapes are tested along with the
    // field mapping.
    HostSetting decoded = HostSetting::fromJson(json::parse(original.toJson().dump()));
    EXPECT_TRUE(decoded == original);
    HostSetting plain;
    EXPECT_TRUE(HostSetting::fromJson(plain.toJson()) == plain);
    // Every key differs from a default value's, so each field is really coded under its own key.
    json changed = original.toJson(), defaults = plain.toJson();
    for (auto& [key, value] : changed.items())
        EXPECT_NE(value, defaults[key]) << key;
}

TEST(HostSetting, EmptyObjectGivesDefaultsWithNewIdentity) {
    HostSetting decoded = HostSetting::fromJson(json::object());
    HostSetting reference;
    // The missing id was filled with a fresh one, which would make the two differ however well the
    // other fields match.
    reference.id = decoded.id;
    EXPECT_TRUE(decoded == reference);
    EXPECT_EQ(decoded.id.size(), 36u);
}

TEST(HostSetting, WrongValuesKeepTheirFieldsDefaults) {
    struct Case {
        const char* text;
        std::int64_t port;
        KanjiCode kanjiCode;
        HostType hostType;
    };
    // A string, a fraction, null or a number too large for a signed 64-bit integer leaves the port
    // at 21; a plain cast would turn 18446744073709551615 into -1. The enum rows sit on both sides
    // of the limits: 7 and -1 are kanji codes while 8 and -2 are not, and 8 is the last host type
    // accepted.
    const Case cases[] = {
        {R"({"port": "2121"})", 21, KanjiCode::noConversion, HostType::auto_},
        {R"({"port": 2121})", 2121, KanjiCode::noConversion, HostType::auto_},
        {R"({"port": 2121.5})", 21, KanjiCode::noConversion, HostType::auto_},
        {R"({"port": 18446744073709551615})", 21, KanjiCode::noConversion, HostType::auto_},
        {R"({"port": null})", 21, KanjiCode::noConversion, HostType::auto_},
        {R"({"kanjiCode": 7})", 21, KanjiCode::utf8hfsx, HostType::auto_},
        {R"({"kanjiCode": -1})", 21, KanjiCode::noConversion, HostType::auto_},
        {R"({"kanjiCode": 8})", 21, KanjiCode::noConversion, HostType::auto_},
        {R"({"kanjiCode": -2})", 21, KanjiCode::noConversion, HostType::auto_},
        {R"({"hostType": 8})", 21, KanjiCode::noConversion, HostType::tandem},
        {R"({"hostType": 9})", 21, KanjiCode::noConversion, HostType::auto_},
        {R"({"hostType": true, "kanjiCode": "5", "unknownKey": 1})", 21, KanjiCode::noConversion,
         HostType::auto_},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        HostSetting decoded = HostSetting::fromJson(json::parse(c.text));
        EXPECT_EQ(decoded.port, c.port);
        EXPECT_EQ(decoded.kanjiCode, c.kanjiCode);
        EXPECT_EQ(decoded.hostType, c.hostType);
    }
    HostSetting mixed = HostSetting::fromJson(
        json::parse(R"({"bookMark": ["/a", 1], "pasv": 0, "hostName": 5, "userName": "u"})"));
    // One element of the wrong type drops the whole list, and the number 0 is not taken as false.
    // The valid user name beside them is still read.
    EXPECT_TRUE(mixed.bookMark.empty());
    EXPECT_TRUE(mixed.pasv);
    EXPECT_EQ(mixed.hostName, "");
    EXPECT_EQ(mixed.userName, "u");
}

TEST(HostSetting, NonObjectFailsToDecode) {
    for (const char* text : {R"("host")", "null", "[]", "42"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(HostSetting::fromJson(json::parse(text)), RecordDecodeError);
    }
}

TEST(HostSetting, EqualityTreatsCanonicallyEquivalentTextsAsEqual) {
    HostSetting a;
    HostSetting b = a;
    // The two spellings differ in bytes, C3 A9 against 65 CC 81, so a plain byte comparison would
    // call them unequal.
    a.hostName = "caf\xC3\xA9";  // precomposed é
    b.hostName = "cafe\xCC\x81"; // e + combining acute accent
    EXPECT_TRUE(a == b);
    b.bookMark = {"/x"};
    EXPECT_FALSE(a == b);
}

TEST(HostSetting, TimeZoneDefaultTruncatesTowardZero) {
    struct Case {
        const char* zone; // POSIX TZ: the sign is west-positive
        std::int64_t hours;
    };
    // IST-5:30 lies 5.5 hours ahead of UTC and gives 5. NST+3:30 lies 3.5 hours behind and gives
    // -3, where rounding down would give -4.
    for (const Case& c : {Case{"IST-5:30", 5}, Case{"NST+3:30", -3}, Case{"JST-9", 9}, Case{"UTC0", 0}}) {
        SCOPED_TRACE(c.zone);
        ScopedTimeZone zone(c.zone);
        EXPECT_EQ(HostSetting::defaultTimeZone(), c.hours);
        EXPECT_EQ(HostSetting().timeZone, c.hours);
    }
}

TEST(HostSetting, DerivedPortsAndTunnel) {
    HostSetting h;
    // Port 21 stands for "not changed" when SSH is used: sshPort turns it into 22 under each
    // protocol, effectivePort just under 1 and 2. Another port, such as 2222, is kept by both.
    for (std::int64_t protocol : {0, 1, 2, 3}) {
        SCOPED_TRACE(protocol);
        h.sshProtocol = protocol;
        h.port = 21;
        EXPECT_EQ(h.sshPort(), 22);
        EXPECT_EQ(h.effectivePort(), protocol == 1 || protocol == 2 ? 22 : 21);
        h.port = 2222;
        EXPECT_EQ(h.sshPort(), 2222);
        EXPECT_EQ(h.effectivePort(), 2222);
    }
    h.tunnel = true;
    h.tunnelHost = "jump";
    h.sshProtocol = HostSetting::protocolFTP;
    EXPECT_TRUE(h.usesTunnel());
    // The tunnel settings stay filled in, yet SFTP does not use them, so callers must ask
    // usesTunnel rather than read the flag.
    h.sshProtocol = HostSetting::protocolSFTP;
    EXPECT_FALSE(h.usesTunnel());
    h.sshProtocol = HostSetting::protocolAuto;
    // A tunnel host of blanks counts as no host, even with the flag on.
    h.tunnelHost = " \t ";
    EXPECT_FALSE(h.usesTunnel());
}

TEST(HostSetting, DisplayNameFallsBackToAddress) {
    // The name wins over the address, and with neither set the result is empty rather than a
    // placeholder.
    HostSetting h;
    EXPECT_EQ(h.displayName(), "");
    h.hostAdrs = "10.0.0.1";
    EXPECT_EQ(h.displayName(), "10.0.0.1");
    h.hostName = "Office";
    EXPECT_EQ(h.displayName(), "Office");
}

TEST(KanjiCodeAndHostType, RawValuesOutsideTheirRangeGiveNone) {
    EXPECT_FALSE(KanjiCodes::fromRaw(8));
    // Kanji codes start at -1, which is a real value, while host types refuse -1. A range check
    // shared by the two would be wrong for one of them.
    EXPECT_FALSE(KanjiCodes::fromRaw(-2));
    EXPECT_EQ(KanjiCodes::fromRaw(-1), KanjiCode::noConversion);
    EXPECT_FALSE(HostTypes::fromRaw(-1));
    EXPECT_FALSE(HostTypes::fromRaw(9));
    EXPECT_EQ(KanjiCodes::title(KanjiCode::noConversion), "No conversion");
}

} // namespace
} // namespace qarvo
