#include "Settings/StartupOptions.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <sstream>

namespace qarvo {
namespace {

using Args = std::vector<std::string>;
using Kind = StartupOptions::Problem::Kind;

StartupOptions parsed(const Args& args) {
    return StartupOptions::parse(args);
}

std::optional<StartupOptions::Problem> problemOf(const Args& args) {
    try {
        StartupOptions::parse(args);
    } catch (const StartupOptions::Problem& problem) {
        return problem;
    }
    return std::nullopt;
}

TEST(StartupOptions, LaunchArgumentsOfTheSystemAreDropped) {
    EXPECT_EQ(StartupOptions::userArguments({"-psn_0_12345", "-NSDocumentRevisionsDebugMode", "YES", "-m"}),
              Args{"-m"});
    EXPECT_EQ(StartupOptions::userArguments({"-q", "-AppleLanguages"}), Args{"-q"});
    EXPECT_EQ(StartupOptions::userArguments({"-nsFoo", "-applex"}),
              (Args{"-nsFoo", "-applex"})); // case counts
}

TEST(StartupOptions, TheMasterPasswordComesFromAFileOrStandardInput) {
    test::TempDir dir;
    test::writeFile(dir / "master", "from the file\r\nsecond line\n");
    test::writeFile(dir / "empty", "");
    std::istringstream piped("from the pipe\nrest\n");
    EXPECT_EQ(StartupOptions::parse({"--mpasswd-file", (dir / "master").string()}).masterPassword,
              "from the file");
    EXPECT_EQ(StartupOptions::parse({"--MPASSWD-STDIN"}, piped).masterPassword, "from the pipe");
    const struct {
        Args args;
        StartupOptions::Problem problem;
    } failures[] = {
        {{"--mpasswd-file", (dir / "missing").string()},
         StartupOptions::Problem(StartupOptions::Problem::Kind::passwordFile, (dir / "missing").string())},
        {{"--mpasswd-file", (dir / "empty").string()},
         StartupOptions::Problem(StartupOptions::Problem::Kind::passwordFile, (dir / "empty").string())},
        {{"--mpasswd-file"}, StartupOptions::Problem(StartupOptions::Problem::Kind::noMasterPassword)},
        {{"--mpasswd-stdin"}, StartupOptions::Problem(StartupOptions::Problem::Kind::noMasterPassword)},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::istringstream nothing;
        try {
            StartupOptions::parse(c.args, nothing);
            ADD_FAILURE() << "parsed";
        } catch (const StartupOptions::Problem& problem) {
            EXPECT_EQ(problem, c.problem);
        }
    }
}

TEST(StartupOptions, SecretsAreFoundForBlankingAndMaskedInURLs) {
    using Span = StartupOptions::SecretSpan;
    EXPECT_EQ(StartupOptions::secretSpans(
                  {"-q", "-Z", "hunter2", "ftp://me:pa:ss@h/x@y", "sftp://me@h/", "-s", "ftp://h/a:b@c"}),
              (std::vector<Span>{{2, 0, 7}, {3, 9, 9}}));
    EXPECT_EQ(StartupOptions::secretSpans({"--mpasswd"}), std::vector<Span>{});
    EXPECT_EQ(StartupOptions::maskedURL("ftp://me:secret@h:99999/"), "ftp://me:***@h:99999/");
    EXPECT_EQ(StartupOptions::maskedURL("ftp://me@h/"), "ftp://me@h/");
}

// The joined spellings of the master password, refused as unknown options, and URL passwords
// holding an unencoded "/", "?" or "#" are blanked and masked all the same.
TEST(StartupOptions, SecretsInSpellingsTheParserRefusesAreHiddenToo) {
    using Span = StartupOptions::SecretSpan;
    EXPECT_EQ(StartupOptions::secretSpans({"-zhunter2", "-Zhunter2", "--mpasswd=hunter2", "--MPASSWD=hunter2",
                                           "--mpasswd-file=x", "--mpasswd-stdin"}),
              (std::vector<Span>{{0, 2, 7}, {1, 2, 7}, {2, 10, 7}, {3, 10, 7}}));
    for (const std::string joined : {"-zhunter2", "--mpasswd=hunter2"}) {
        const auto problem = problemOf({joined});
        ASSERT_TRUE(problem) << joined;
        EXPECT_EQ(problem->kind(), Kind::unknown);
        EXPECT_EQ(problem->argument().find("hunter2"), std::string::npos) << problem->argument();
    }
    const struct {
        const char* word;
        const char* masked;
    } cases[] = {
        {"ftp://alice:12#34@host/", "ftp://alice:***@host/"},
        {"me:a/b?c@h", "me:***@h"},
        {"sftp://me:p/w@h:22/x", "sftp://me:***@h:22/x"},
        {"ftp://h/no-user", "ftp://h/no-user"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(StartupOptions::maskedURL(c.word), c.masked);
        std::vector<std::string> arguments{c.word};
        StartupOptions::blankSecrets(arguments);
        EXPECT_EQ(arguments[0].find('*') == std::string::npos, std::string(c.word) == c.masked);
    }
}

// The blanking of the argument vector and masking hide at least the password login reads, with
// or without the scheme the parser adds itself: from the user's ":" to the word's last "@".
TEST(StartupOptions, BlankingAndMaskingCoverThePasswordLoginReads) {
    const struct {
        const char* url;
        const char* password;
        const char* masked;
        const char* blanked;
    } cases[] = {
        {"ftp://me:pw@h/", "pw", "ftp://me:***@h/", "pw"},
        {"me:pw@h/", "pw", "me:***@h/", "pw"},
        {"me:pa:ss@h/x@y", "pa:ss", "me:***@y", "pa:ss@h/x"},
        {"SFTP://me:pw@h:2222/", "pw", "SFTP://me:***@h:2222/", "pw"},
        {"h/a:b@c", "", "h/a:***@c", "b"},
        {"me@h/", "", "me@h/", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const auto host = StartupOptions::hostFromURL(c.url, HostSetting());
        ASSERT_TRUE(host);
        EXPECT_EQ(host->password, c.password);
        EXPECT_EQ(StartupOptions::maskedURL(c.url), c.masked);
        const auto spans = StartupOptions::secretSpans({"-s", c.url, c.url});
        const std::string blanked =
            spans.empty() ? std::string() : std::string(c.url).substr(spans[0].offset, spans[0].length);
        EXPECT_EQ(blanked, c.blanked);
        EXPECT_NE(blanked.find(c.password), std::string::npos);
        EXPECT_TRUE(spans.empty() || spans[0].argument == 2) << "the value of -s is a host name, no URL";
    }
}

TEST(StartupOptions, OptionsSetTheirFields) {
    EXPECT_EQ(parsed({}), StartupOptions());
    EXPECT_TRUE(parsed({"-M"}).mirrorUpload);
    EXPECT_EQ(parsed({"--SET", "host"}).setName, "host");
    EXPECT_EQ(parsed({"-s", "-m"}).setName, "-m");
    EXPECT_FALSE(parsed({"-s", "-m"}).mirrorUpload);
    EXPECT_EQ(parsed({"a", "b"}).url, "b");
    EXPECT_EQ(parsed({"-e", "-sj"}).kanji, KanjiCode::sjis);
    EXPECT_EQ(parsed({"--saveoff", "--saveon"}).saveOff, false);
    EXPECT_EQ(parsed({"--saveoff"}).saveOff, true);
    EXPECT_EQ(parsed({"-eun"}).nameKanji, parsed({"-u"}).nameKanji);
    EXPECT_EQ(parsed({"-u8"}).kanji, KanjiCode::utf8n);
    EXPECT_EQ(parsed({"-u8"}).nameKanji, std::nullopt);
    EXPECT_EQ(parsed({"-u8n"}).nameKanji, KanjiCode::utf8n);
    EXPECT_EQ(parsed({"-u8n"}).kanji, std::nullopt);

    StartupOptions all = parsed({"-d", "-f", "-q", "-8b", "-jin", "-k", "-b", "-n", "/tmp/a.ini", "-n",
                                 "/tmp/b.ini", "-z", "-secret", "--help", "ftp://h/"});
    EXPECT_TRUE(all.mirrorDownload && all.force && all.quit && all.noKana && all.help);
    EXPECT_EQ(all.kanji, KanjiCode::utf8bom);
    EXPECT_EQ(all.nameKanji, KanjiCode::jis);
    EXPECT_EQ(all.transferMode, "MENU_BINARY");
    EXPECT_EQ(all.iniPath, "/tmp/b.ini");
    EXPECT_EQ(all.masterPassword, "-secret");
    EXPECT_EQ(all.url, "ftp://h/");
    EXPECT_EQ(parsed({"-a"}).transferMode, "MENU_TEXT");
    EXPECT_EQ(parsed({"--AUTO"}).transferMode, "MENU_AUTO");
}

TEST(StartupOptions, ProblemsTable) {
    struct Case {
        Args args;
        Kind kind;
        std::string argument;
        std::string message;
    };
    const Case cases[] = {
        {{"-s"}, Kind::noSetName, "", "The option -s (--set) needs a host name."},
        {{"-m", "--set"}, Kind::noSetName, "", "The option -s (--set) needs a host name."},
        {{"-n"}, Kind::noIniPath, "", "The option -n (--ini) needs the path of a settings file."},
        {{"-z"}, Kind::noMasterPassword, "", "The option -z (--mpasswd) needs the master password."},
        {{"-s", "host", "ftp://h"}, Kind::both, "", "A host name (-s) and a URL cannot both be given."},
        {{"-y"}, Kind::unknown, "-y", "Unknown option: -y"},
        {{"-Y"}, Kind::unknown, "-Y", "Unknown option: -Y"},
        {{"-mhost"}, Kind::unknown, "-mhost", "Unknown option: -mhost"}, // no joined forms
        {{"-y", "-s"}, Kind::unknown, "-y", "Unknown option: -y"},       // the first problem stops parsing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        auto problem = problemOf(c.args);
        ASSERT_TRUE(problem);
        EXPECT_EQ(*problem, StartupOptions::Problem(c.kind, c.argument));
        EXPECT_EQ(problem->what(), c.message);
    }
}

TEST(StartupOptions, URLsTable) {
    HostSetting base;
    base.remoteInitDir = "/base";
    base.port = 21;
    struct Case {
        std::string url;
        std::int64_t protocol;
        std::string host;
        std::int64_t port;
        std::string user;
        bool anonymous;
        std::string password;
        std::string folder;
        std::optional<std::string> file;
    };
    const Case cases[] = {
        {"sftp://alice@example.org/one/two/", 1, "example.org", 21, "alice", false, "", "/one/two",
         std::nullopt},
        {"example.org/pub/file.txt", 0, "example.org", 21, "anonymous", true, "", "/pub", "file.txt"},
        {"scp://example.org/x", 2, "example.org", 21, "", false, "", "/", "x"},
        {"ftp://us%40er:p%3Ass@ftp.example.org:2121", 3, "ftp.example.org", 2121, "us@er", false, "p:ss",
         "/base", std::nullopt},
        {"FTP://Host.Example/", 3, "Host.Example", 21, "anonymous", true, "", "/", std::nullopt},
        {"ftp://[::1]:990/a%20b/c.txt?x=1#top", 3, "::1", 990, "anonymous", true, "", "/a b", "c.txt"},
        {"ftp://u:%FF@h/", 3, "h", 21, "u", false, "%FF", "/", std::nullopt}, // no UTF-8: left undecoded
        {"barehost", 0, "barehost", 21, "anonymous", true, "", "/base", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto result = StartupOptions::hostFromURL(c.url, base);
        ASSERT_TRUE(result);
        const HostSetting& h = result->setting;
        EXPECT_NE(h.id, base.id);
        EXPECT_EQ(h.sshProtocol, c.protocol);
        EXPECT_EQ(h.hostName, c.host);
        EXPECT_EQ(h.hostAdrs, c.host);
        EXPECT_EQ(h.port, c.port);
        EXPECT_EQ(h.userName, c.user);
        EXPECT_EQ(h.anonymous, c.anonymous);
        EXPECT_EQ(result->password, c.password);
        EXPECT_EQ(h.remoteInitDir, c.folder);
        EXPECT_EQ(result->fileName, c.file);
    }
    for (const char* unusable :
         {"ftp://", "sftp://user@/path", "ftp://host:port/", "ftp://ho st/", "ftp://h/%zz", "ftp://h:99999/",
          "ftp://[::1/",
          // Escaped line ends would smuggle a second FTP command.
          "ftp://us%0D%0AER@h/", "ftp://u:p%00w@h/", "ftp://h/a%0Ab/", "ftp://h/dir/f%0D",
          // The file name becomes a local name: one component, never a step up.
          "ftp://h/dir/..", "ftp://h/dir/%2E%2E", "sftp://h/."}) {
        SCOPED_TRACE(unusable);
        EXPECT_FALSE(StartupOptions::hostFromURL(unusable, base));
    }
}

TEST(StartupOptions, URLKeepsTheBaseUserAndOtherFields) {
    HostSetting base;
    base.userName = "keeper";
    base.kanjiCode = KanjiCode::euc;
    base.sshProtocol = HostSetting::protocolAuto;
    auto result = StartupOptions::hostFromURL("host.example", base);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->setting.userName, "keeper");
    EXPECT_FALSE(result->setting.anonymous);
    EXPECT_EQ(result->setting.kanjiCode, KanjiCode::euc);
}

} // namespace
} // namespace qarvo
