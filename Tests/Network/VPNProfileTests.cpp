/*
 * Checks the configuration profile made from a VPN entry, first its content and then the way it is
 * written to disk. The content tests build the profile in memory, let Python's plistlib parse it
 * and compare the result as JSON, so the writer is judged by an independent reader. The file test
 * makes a write fail through a process-wide size limit, then writes over a symbolic link, and
 * looks at what is left in the folder each time.
 */
#include "ChildProcess.h"
#include "Network/VPNProfile.h"
#include "Network/VPNProfileFile.h"
#include "TempDir.h"

#include <csignal>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>
#include <sys/resource.h>

using namespace qarvo;
using Entry = NetworkServiceEditor::Entry;

namespace {

// Reads the profile back with Python's own property-list reader, as JSON.
nlohmann::json readBack(const std::string& profile) {
    // Both files lie in a folder of their own for each call, so one profile's output cannot be
    // taken for another's. FMT_XML makes the reader insist on the XML form. Integers and booleans
    // stay distinct in JSON, so a key written as true would not equal the expected 1.
    test::TempDir dir;
    test::writeFile(dir / "p.mobileconfig", profile);
    const auto out = dir / "out.json";
    test::runProgram({test::python3, "-c",
                      "import plistlib, json, sys\n"
                      "with open(sys.argv[1], 'rb') as f: d = plistlib.load(f, fmt=plistlib.FMT_XML)\n"
                      "open(sys.argv[2], 'w').write(json.dumps(d))",
                      (dir / "p.mobileconfig").string(), out.string()});
    return nlohmann::json::parse(test::readFile(out));
}

const std::string bundle = "org.example.qarvo.QarvoMac";

// Returns a reference into the profile. Given a temporary, as in ikev2(readBack(...)), it must be
// used within the same full expression.
const nlohmann::json& ikev2(const nlohmann::json& profile) {
    return profile["PayloadContent"][0]["IKEv2"];
}

TEST(VPNProfile, FullEntryReadsBackWithEveryKey) {
    // The ampersand and angle brackets need escaping in XML, and the Japanese text must survive
    // the encoding. The group becomes the remote identifier, and the user serves as both local
    // identifier and login name.
    const Entry entry{.name = "A & <B> 日本",
                      .kind = NetworkServiceEditor::Kind::ikev2,
                      .address = "vpn.example.com",
                      .user = "alice",
                      .password = "pw",
                      .secret = "s&<>",
                      .group = "remote.id"};
    const auto profile = readBack(VPNProfile::data(entry, bundle));
    EXPECT_EQ(profile["PayloadType"], "Configuration");
    EXPECT_EQ(profile["PayloadVersion"], 1);
    EXPECT_EQ(profile["PayloadDisplayName"], "Qarvo Mac VPN: A & <B> 日本");
    EXPECT_EQ(profile["PayloadDescription"], "Qarvo Mac で作った VPN の設定");
    const auto& payload = profile["PayloadContent"][0];
    EXPECT_EQ(payload["PayloadType"], "com.apple.vpn.managed");
    EXPECT_EQ(payload["PayloadIdentifier"], profile["PayloadIdentifier"].get<std::string>() + ".payload");
    EXPECT_EQ(payload["PayloadDisplayName"], "VPN (A & <B> 日本)");
    EXPECT_EQ(payload["UserDefinedName"], "A & <B> 日本");
    EXPECT_EQ(payload["VPNType"], "IKEv2");
    // The whole dictionary is compared, so an extra key fails as well as a missing one.
    EXPECT_EQ(ikev2(profile), (nlohmann::json{{"RemoteAddress", "vpn.example.com"},
                                              {"RemoteIdentifier", "remote.id"},
                                              {"LocalIdentifier", "alice"},
                                              {"AuthenticationMethod", "SharedSecret"},
                                              {"SharedSecret", "s&<>"},
                                              {"ExtendedAuthEnabled", 1},
                                              {"AuthName", "alice"},
                                              {"AuthPassword", "pw"}}));
}

TEST(VPNProfile, OptionalKeysFollowTheEntry) {
    struct Case {
        const char* what;
        Entry entry;
        nlohmann::json expected;
    };
    // An empty secret counts as none and gives the method "None" without a SharedSecret key.
    // Without a group the address "h" is also the remote identifier. Without a user the password
    // is dropped together with the login keys; a user alone still switches the login on, just
    // without AuthPassword.
    const std::vector<Case> cases = {
        {"no secret, no user, no group",
         {.name = "N", .address = "h", .password = "ignored without a user", .secret = ""},
         {{"RemoteAddress", "h"},
          {"RemoteIdentifier", "h"},
          {"LocalIdentifier", ""},
          {"AuthenticationMethod", "None"}}},
        {"a user without a password",
         {.name = "N", .address = "h", .user = "u"},
         {{"RemoteAddress", "h"},
          {"RemoteIdentifier", "h"},
          {"LocalIdentifier", "u"},
          {"AuthenticationMethod", "None"},
          {"ExtendedAuthEnabled", 1},
          {"AuthName", "u"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ikev2(readBack(VPNProfile::data(c.entry, bundle))), c.expected);
    }
}

TEST(VPNProfile, EveryProfileHasThreeFreshUpperCaseUUIDs) {
    const Entry entry{.name = "Same", .address = "h"};
    // Accepts 32 digits or capitals A to F in groups of 8, 4, 4, 4 and 12, which puts the hyphens
    // at 8, 13, 18 and 23.
    const auto isUpperCaseUUID = [](const std::string& text) {
        if (text.size() != 36) return false;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
            if (hyphen
                    ? text[i] != '-'
                    : !std::isdigit(static_cast<unsigned char>(text[i])) && (text[i] < 'A' || text[i] > 'F'))
                return false;
        }
        return true;
    };
    // Kept across both rounds, so the six values must differ within a profile and between two
    // profiles of the same entry.
    std::set<std::string> seen;
    for (int i = 0; i < 2; ++i) {
        const auto profile = readBack(VPNProfile::data(entry, bundle));
        const std::string identifier = profile["PayloadIdentifier"];
        // Asserted first because the identifier is cut behind this prefix: the 5 added to the
        // bundle's length is the length of ".vpn.".
        ASSERT_TRUE(identifier.starts_with(bundle + ".vpn."));
        for (const std::string& value : std::vector<std::string>{
                 identifier.substr(bundle.size() + 5), profile["PayloadUUID"].get<std::string>(),
                 profile["PayloadContent"][0]["PayloadUUID"].get<std::string>()}) {
            EXPECT_TRUE(isUpperCaseUUID(value)) << value;
            EXPECT_TRUE(seen.insert(value).second) << value << " drawn twice";
        }
    }
}

// Saving over a profile that is there: the old one stays until the new one is whole, so a write
// that fails (a full disk, a quota; here a file-size limit) leaves it; a link at the path is
// replaced, never written through.
TEST(VPNProfileFile, ReplacesAnOldProfileOnlyWhenTheNewOneIsWhole) {
    test::TempDir dir;
    const auto path = dir / "Lab.mobileconfig";
    const Entry entry{
        .name = "Lab", .address = "vpn.example.org", .secret = "a shared secret of some length"};
    test::writeFile(path, "the profile saved before");
    {
        rlimit saved{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit small = saved;
        // Only the soft limit is lowered; an unprivileged process could not raise the hard limit
        // again. The profile is longer than 64 bytes, so its write is cut short.
        small.rlim_cur = 64;
        // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error that
        // can be thrown. It is ignored before the limit applies and restored after the limit is
        // lifted.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        EXPECT_THROW(VPNProfileFile::write(path, entry, bundle), std::system_error);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
    }
    EXPECT_EQ(test::readFile(path), "the profile saved before");
    // The one entry is the old profile itself.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no temporary left";

    const auto elsewhere = dir / "elsewhere";
    test::writeFile(elsewhere, "not a profile");
    // A symbolic link cannot be created where a file already stands.
    std::filesystem::remove(path);
    std::filesystem::create_symlink(elsewhere, path);
    VPNProfileFile::write(path, entry, bundle);
    // Had the write followed the link, this file would now hold the profile.
    EXPECT_EQ(test::readFile(elsewhere), "not a profile");
    ASSERT_FALSE(std::filesystem::is_symlink(path));
    EXPECT_EQ(ikev2(readBack(test::readFile(path)))["RemoteAddress"], "vpn.example.org");
    // The profile holds the shared secret in readable form, so group and others get no access.
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

} // namespace
