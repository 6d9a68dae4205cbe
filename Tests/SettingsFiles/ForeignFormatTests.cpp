/*
 * Feeds WS_FTP files to the importer and checks the hosts it returns, and builds FileZilla and
 * WinSCP settings from host trees and checks the text that comes out. FileZilla documents are
 * written to a temporary folder and queried by xmllint. WinSCP text goes through a small INI
 * reader and a password decoder defined here, so the exporters' output is judged by code other
 * than their own. Passwords reach the exporters through a callback that several tests use to count
 * or record the requests. The importer returns them in a map keyed by host id, apart from the
 * nodes.
 */
#include "ExternalTools.h"
#include "SettingsFiles/FileZillaExport.h"
#include "SettingsFiles/SettingsIOError.h"
#include "SettingsFiles/TextDecoding.h"
#include "SettingsFiles/WSFTPImport.h"
#include "SettingsFiles/WinSCPExport.h"
#include "TempHome.h"

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sys/stat.h>

using namespace qarvo;
using namespace qarvo::SettingsIO;

namespace {

std::string fixture(const std::string& name) {
    return test::readFile(std::filesystem::path(QARVO_TEST_FIXTURES) / "SettingsFiles" / name);
}

// The node must be a host, because asHost is dereferenced without a test; an index past the end
// throws from at(). The reference points into the vector, so the vector has to outlive it.
const HostSetting& hostAt(const std::vector<HostNode>& nodes, std::size_t index) {
    return *nodes.at(index).asHost();
}

// xmllint's answer to an XPath expression over the document.
std::string xpath(const std::filesystem::path& file, const std::string& expression) {
    std::string output = test::programOutput({"xmllint", "--xpath", expression, file.string()});
    // The line break that ends the tool's output would spoil the comparison with the expected
    // value. One is removed, so a value's own trailing breaks stay visible.
    if (output.ends_with('\n')) output.pop_back();
    return output;
}

// WinSCP's simple password scheme, decoded as WinSCP's own reader does: every byte is two hex
// digits of NOT(byte XOR 0xA3); a flag, a length, a count of filler pairs, then the bytes, which
// start with the user and host names when they were mixed in.
std::string decodeWinSCPPassword(const std::string& text, const std::string& user, const std::string& host) {
    std::size_t at = 0;
    const auto next = [&]() -> unsigned {
        // A text that ends too early makes stoul or substr throw, which fails the calling test
        // instead of giving a short password.
        const unsigned value = std::stoul(text.substr(at, 2), nullptr, 16);
        at += 2;
        // The letter A is 0x41 and is stored as 1D: 1D XOR A3 is BE, and NOT BE is 41 again. The
        // mask drops the high bits that the complement sets in an unsigned.
        return ~(value ^ 0xA3u) & 0xFFu;
    };
    unsigned length = next();
    // Without the flag, the first byte is itself the length of a password that has no names mixed
    // in.
    if (length == 0xFF) {
        const unsigned version = next();
        length = next();
        // A length of 301 is stored as the bytes 01 and 2D: 1 shifted by 8 is 256, plus 45.
        if (version == 0x02) length = length << 8 | next(); // lengths above 255 take two bytes
    }
    // The call to next() moves the position past the count before the skip is added, since the
    // right side of an assignment is evaluated first. A count of 3 then skips six hex digits.
    at += next() * 2; // filler
    std::string result;
    for (unsigned i = 0; i < length; ++i)
        result += static_cast<char>(next());
    // For user alice at ftp.example.com the prefix is 5 + 15 = 20 bytes, so a stored length of 26
    // leaves a password of 6. A result shorter than the prefix makes the last substr throw.
    const std::string key = user + host;
    EXPECT_EQ(result.substr(0, key.size()), key);
    return result.substr(key.size());
}

// A minimal INI reader: section name to key to value; fails the test on lines it cannot place.
std::map<std::string, std::map<std::string, std::string>> parseIni(const std::string& text) {
    std::map<std::string, std::map<std::string, std::string>> sections;
    std::string current;
    std::size_t start = 0;
    // Lines must end in CR LF. A lone LF does not split a line and would stay inside the value.
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        const std::string line = text.substr(start, end - start);
        if (line.empty() || line.starts_with(';')) continue;
        if (line.starts_with('[') && line.ends_with(']')) {
            current = line.substr(1, line.size() - 2);
            // A repeated section fails the test here, because the map would otherwise merge the
            // two silently and the section counts of the callers would hide it.
            EXPECT_FALSE(sections.contains(current)) << current;
            // Indexing creates the section at once, so one without keys is counted too.
            sections[current];
            continue;
        }
        const auto equals = line.find('=');
        EXPECT_NE(equals, std::string::npos) << line;
        EXPECT_FALSE(current.empty()) << line;
        // The split is at the first equals sign, so later ones belong to the value. A key given
        // twice keeps its last value.
        sections[current][line.substr(0, equals)] = line.substr(equals + 1);
    }
    // The loop leaves start behind the last CR LF, which equals the size only if nothing follows
    // it. Empty text passes as well.
    EXPECT_EQ(start, text.size()) << "an unterminated last line";
    return sections;
}

} // namespace

TEST(WSFTPImport, SitesBecomeHostsOnTheDefaultSettings) {
    HostSetting base;
    // Port, passive mode and firewall are set to values that can be told apart later: the first
    // site must keep port 2121 but end with the opposite of both flags, so those two cannot have
    // been copied from the base.
    base.port = 2121;
    base.pasv = false;
    base.fireWall = true;
    const WSFTPSites sites = importWSFTP(fixture("WS_FTP.INI"), base, "me@example.org");
    ASSERT_EQ(sites.nodes.size(), 4u);
    const HostSetting& site = hostAt(sites.nodes, 0);
    EXPECT_EQ(site.hostName, "My Site");
    EXPECT_EQ(site.hostAdrs, "ftp.example.com");
    EXPECT_EQ(site.userName, "alice");
    EXPECT_EQ(site.localInitDir, "C:\\work");
    EXPECT_EQ(site.remoteInitDir, "/pub/files");
    EXPECT_TRUE(site.pasv);
    EXPECT_FALSE(site.fireWall);
    EXPECT_EQ(site.port, 2121);
    // The lookup throws if the id is missing, so this also proves that a site without a password
    // still has an entry, holding an empty string.
    EXPECT_EQ(sites.passwords.at(site.id), "");

    const HostSetting& anonymous = hostAt(sites.nodes, 1);
    EXPECT_EQ(anonymous.hostName, "Anonymous Site]");
    EXPECT_EQ(anonymous.hostAdrs, "mirror.example.org");
    EXPECT_FALSE(anonymous.pasv);
    // The flag stays off although this site receives the mail address passed to importWSFTP as its
    // password. The importer expresses an anonymous login through the password alone.
    EXPECT_FALSE(anonymous.anonymous);
    EXPECT_EQ(sites.passwords.at(anonymous.id), "me@example.org");

    const HostSetting& capital = hostAt(sites.nodes, 2);
    // Spaces around a value are part of it and are not trimmed.
    EXPECT_EQ(capital.hostAdrs, " spaced.example.net ");
    EXPECT_EQ(capital.userName, "Anonymous");
    EXPECT_TRUE(capital.fireWall);
    // The user name with a capital A does not bring in the mail address; the password stays empty.
    EXPECT_EQ(sites.passwords.at(capital.id), "");

    const HostSetting& empty = hostAt(sites.nodes, 3);
    EXPECT_EQ(empty.hostName, "Empty");
    // A value the site does not give is taken over from the base setting.
    EXPECT_EQ(empty.hostAdrs, base.hostAdrs);
    EXPECT_EQ(sites.passwords.size(), 4u);
    // The password map is keyed by id, so two sites with one id would share a password. A site
    // that kept the base's id would likewise clash with the default settings.
    std::set<std::string> ids;
    for (const auto& node : sites.nodes)
        ids.insert(node.asHost()->id);
    EXPECT_EQ(ids.size(), 4u);
    EXPECT_FALSE(ids.contains(base.id));

    EXPECT_TRUE(importWSFTP("", base, "").nodes.empty());
}

TEST(WSFTPImport, EachLineDecodesByItsOwnCode) {
    const WSFTPSites sites = importWSFTP(fixture("WS_FTP-sjis.INI"), HostSetting(), "");
    // The expected names are UTF-8 literals, so a line decoded by the wrong code gives other bytes
    // and fails the comparison.
    ASSERT_EQ(sites.nodes.size(), 2u);
    EXPECT_EQ(hostAt(sites.nodes, 0).hostName, "日本のサイト");
    EXPECT_EQ(hostAt(sites.nodes, 0).remoteInitDir, "/ホーム");
    EXPECT_EQ(hostAt(sites.nodes, 1).hostName, "ＵＴＦ８のサイト");
    EXPECT_EQ(hostAt(sites.nodes, 1).localInitDir, "/下り");
}

TEST(FileZillaExport, DocumentValidatesAndHoldsTheSites) {
    HostSetting site;
    // The ampersand and angle brackets force escaping, both in the Name element and in the plain
    // text that closes the Server element.
    site.hostName = "A&B <x>";
    site.hostAdrs = "ftp.example.com";
    site.port = 990;
    site.userName = "alice";
    // With both flags off, the site is expected to come out as Protocol 3, whereas the last host,
    // which leaves them at their defaults, gets 0.
    site.useNoEncryption = false;
    site.useFTPES = false;
    // Nine hours are 540 minutes. Together with the bias of -540 passed below they cancel out,
    // hence the expected TimezoneOffset of 0.
    site.timeZone = 9;
    site.nameKanjiCode = KanjiCode::sjis;
    site.remoteInitDir = "/home/user/www";
    site.syncMove = true;
    HostSetting windows;
    windows.hostName = "win";
    windows.userName = "";
    windows.remoteInitDir = "C:\\data\\in";
    // This code gives EncodingType Auto and no CustomEncoding element, unlike the Shift_JIS and
    // EUC hosts, which name their encoding.
    windows.nameKanjiCode = KanjiCode::utf8bom;
    windows.pasv = false;
    windows.fireWall = true;
    HostSetting japanese;
    japanese.hostName = "日本";
    japanese.anonymous = true;
    japanese.userName = "anonymous";
    japanese.remoteInitDir = "/日本語/😀";
    japanese.nameKanjiCode = KanjiCode::euc;
    // Groups become Folder elements. In the XPath expressions Server[2] is therefore the Japanese
    // host, the second direct child, while the host between them is reached through Folder.
    const std::vector<HostNode> nodes = {
        HostNode::host(site),
        HostNode::group("Group & Co", {HostNode::host(windows), HostNode::group("Empty")}),
        HostNode::host(japanese)};
    std::vector<std::string> asked;
    const std::string xml = fileZillaXML(
        nodes,
        [&](const HostSetting& host) {
            // The order of requests is recorded to show that the tree is walked depth first and
            // that a host is asked for once, including the one without a user name and the
            // anonymous one.
            asked.push_back(host.hostName);
            return host.hostName == "win" ? std::string() : "pw<" + host.hostName;
        },
        -540, true);
    EXPECT_EQ(asked, (std::vector<std::string>{"A&B <x>", "win", "日本"}));
    ASSERT_TRUE(
        xml.starts_with("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"));
    // Indentation is tested on the raw text, since XPath cannot show it conveniently. A site at
    // the top is indented by four spaces, and one inside a folder by six.
    EXPECT_NE(xml.find("\r\n    <Server>\r\n      <Host>ftp.example.com</Host>"), std::string::npos);
    EXPECT_NE(xml.find("\r\n      <Server>\r\n        <Host>"), std::string::npos);
    // After its last element, a Server repeats the site name as plain text, with the line break
    // written as a character reference.
    EXPECT_NE(xml.find("<SyncBrowsing>1</SyncBrowsing>A&amp;B &lt;x&gt;&#xA;</Server>"), std::string::npos);

    test::TempDir dir;
    const auto file = dir / "FileZilla.xml";
    test::writeFile(file, xml);
    EXPECT_EQ(test::runProgram({"xmllint", "--noout", file.string()}), 0);
    EXPECT_EQ(xpath(file, "count(//Server)"), "3");
    EXPECT_EQ(xpath(file, "string(/FileZilla3/Servers/Server[1]/Name)"), "A&B <x>");
    EXPECT_EQ(xpath(file, "string(/FileZilla3/Servers/Server[1]/Pass)"), "pw<A&B <x>");
    EXPECT_EQ(xpath(file, "string(/FileZilla3/Servers/Server[1]/Protocol)"), "3");
    EXPECT_EQ(xpath(file, "string(/FileZilla3/Servers/Server[1]/Logontype)"), "1");
    EXPECT_EQ(xpath(file, "string(/FileZilla3/Servers/Server[1]/TimezoneOffset)"), "0");
    EXPECT_EQ(xpath(file, "string(/FileZilla3/Servers/Server[1]/CustomEncoding)"), "Shift_JIS");
    // Each folder name is preceded by its length, so home, user and www give 4, 4 and 3. The
    // leading number differs by path style: 1 for this slash path, 3 for the drive-letter path
    // below.
    EXPECT_EQ(xpath(file, "string(/FileZilla3/Servers/Server[1]/RemoteDir)"), "1 0 4 home 4 user 3 www");
    EXPECT_EQ(xpath(file, "string(/FileZilla3/Servers/Folder/Server/RemoteDir)"), "3 0 2 C: 4 data 2 in");
    EXPECT_EQ(xpath(file, "string(/FileZilla3/Servers/Folder/Server/Pass)"), "");
    EXPECT_EQ(xpath(file, "string(/FileZilla3/Servers/Folder/Server/Logontype)"), "0");
    EXPECT_EQ(xpath(file, "string(/FileZilla3/Servers/Folder/Server/EncodingType)"), "Auto");
    // A count is needed to prove absence, because string() gives empty text for a missing element
    // just as for an empty one.
    EXPECT_EQ(xpath(file, "count(/FileZilla3/Servers/Folder/Server/CustomEncoding)"), "0");
    EXPECT_EQ(xpath(file, "string(/FileZilla3/Servers/Folder/Server/PasvMode)"), "MODE_ACTIVE");
    EXPECT_EQ(xpath(file, "string(/FileZilla3/Servers/Folder/Server/BypassProxy)"), "0");
    EXPECT_EQ(xpath(file, "count(/FileZilla3/Servers/Folder/Folder)"), "1");
    // The anonymous flag decides the logon type here, although the host has a user name and a
    // password is supplied.
    EXPECT_EQ(xpath(file, "string(/FileZilla3/Servers/Server[2]/Logontype)"), "0");
    EXPECT_EQ(xpath(file, "string(/FileZilla3/Servers/Server[2]/Protocol)"), "0");
    // Lengths count UTF-16 units: the three Japanese characters are 3, not 9 bytes, and the emoji
    // is a surrogate pair and so counts as 2.
    EXPECT_EQ(xpath(file, "string(/FileZilla3/Servers/Server[2]/RemoteDir)"), "1 0 3 日本語 2 😀");
    EXPECT_EQ(xpath(file, "string(/FileZilla3/Servers/Server[2]/CustomEncoding)"), "EUC-JP");

    // No hosts still give a complete document with an empty Servers element.
    EXPECT_EQ(fileZillaXML(
                  {}, [](const HostSetting&) { return std::string(); }, 0, true),
              "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<FileZilla3>\r\n"
              "  <Servers>\r\n  </Servers>\r\n</FileZilla3>\r\n");
}

TEST(FileZillaExport, StandardBiasIgnoresDaylightSaving) {
    const char* saved = std::getenv("TZ");
    // The value is copied because setenv may invalidate the pointer that getenv returned.
    const std::string previous = saved ? saved : "";
    // POSIX zones count westward, so JST-9 is nine hours ahead of UTC and its bias is -540. The
    // New York and Australian rules between them cover the whole year with daylight saving, so
    // whatever the date of the run, at least one case has it in force and must still give its
    // standard bias.
    const std::vector<std::pair<std::string, int>> zones = {{"JST-9", -540},
                                                            {"EST5EDT,M3.2.0,M11.1.0", 300},
                                                            {"AEST-10AEDT,M10.1.0,M4.1.0/3", -600},
                                                            {"UTC0", 0}};
    for (const auto& [zone, bias] : zones) {
        ::setenv("TZ", zone.c_str(), 1);
        ::tzset();
        // The zone takes effect through tzset, not through setenv alone. A mismatch does not leave
        // the test, so the restoring code below is still reached.
        EXPECT_EQ(standardBias(), bias) << zone;
    }
    // An unset TZ and an empty one mean different things to the C library, so a variable that was
    // missing is removed again rather than set to an empty string.
    if (saved) {
        ::setenv("TZ", previous.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
}

TEST(WinSCPExport, SessionsParseAsIniAndPasswordsDecode) {
    Options options;
    options.fwallHost = "proxy";
    options.fwallUser = "pu";
    options.fwallPass = "proxy secret";
    options.fwallPort = 1080;
    // The type is changed twice further down: 6 gives neither ProxyMethod nor FtpProxyLogonType, 5
    // gives ProxyMethod 1, and 3 gives FtpProxyLogonType 5.
    options.fwallType = 6;
    HostSetting site;
    site.hostName = "Site A";
    site.hostAdrs = "ftp.example.com";
    site.userName = "alice";
    site.remoteInitDir = "/a*b?c";
    site.nameKanjiCode = KanjiCode::euc;
    // Zero switches pinging off: FtpPingType 0 is written and the interval is left out. The second
    // host's 60 comes out as the interval.
    site.noopInterval = 0;
    site.useNoEncryption = false;
    site.useFTPES = false;
    site.fireWall = true;
    HostSetting japanese;
    japanese.hostName = "日本";
    japanese.hostAdrs = "jp.example.jp";
    japanese.userName = "ユーザー";
    japanese.nameKanjiCode = KanjiCode::utf8n;
    japanese.noopInterval = 60;
    japanese.listCmdOnly = true;
    japanese.useMLSD = false;
    const std::vector<HostNode> nodes = {
        HostNode::group("Work", {HostNode::host(site), HostNode::group("Empty")}), HostNode::host(japanese)};
    // Both hosts need an entry, since the source below looks them up with at(), which throws on an
    // unknown id.
    const std::map<std::string, std::string> passwords = {{site.id, "s3cret"}, {japanese.id, ""}};
    const PasswordSource source = [&](const HostSetting& host) { return passwords.at(host.id); };
    const std::string text = winSCPIni(nodes, source, options, true);
    const auto sections = parseIni(text);
    // The empty group produces no section, so the two hosts are the whole count.
    ASSERT_EQ(sections.size(), 2u);

    // The group and the host are joined by a slash that is not encoded, while the space within a
    // name becomes %20.
    const auto& work = sections.at("Sessions\\Work/Site%20A");
    EXPECT_EQ(work.at("HostName"), "ftp.example.com");
    EXPECT_EQ(work.at("FSProtocol"), "5");
    EXPECT_EQ(work.at("RemoteDirectory"), "/a%2Ab%3Fc");
    EXPECT_EQ(work.at("FtpPingType"), "0");
    EXPECT_FALSE(work.contains("FtpPingInterval"));
    EXPECT_FALSE(work.contains("Utf"));
    EXPECT_FALSE(work.contains("ProxyMethod"));
    EXPECT_FALSE(work.contains("FtpProxyLogonType"));
    EXPECT_EQ(work.at("ProxyHost"), "proxy");
    EXPECT_EQ(work.at("ProxyPort"), "1080");
    EXPECT_EQ(work.at("Ftps"), "1");
    // User name and host address are mixed into the stored password, so the decoder must be given
    // the same values the session holds. The proxy password uses the proxy's user and host
    // instead.
    EXPECT_EQ(decodeWinSCPPassword(work.at("Password"), "alice", "ftp.example.com"), "s3cret");
    EXPECT_EQ(decodeWinSCPPassword(work.at("ProxyPasswordEnc"), "pu", "proxy"), "proxy secret");

    // A name outside ASCII starts with the encoded UTF-8 mark EF BB BF, followed by its UTF-8
    // bytes: E6 97 A5 and E6 9C AC for the two characters.
    const auto& jp = sections.at("Sessions\\%EF%BB%BF%E6%97%A5%E6%9C%AC");
    EXPECT_EQ(jp.at("UserName"), "%EF%BB%BF%E3%83%A6%E3%83%BC%E3%82%B6%E3%83%BC");
    EXPECT_EQ(jp.at("Utf"), "1");
    EXPECT_EQ(jp.at("FtpPingInterval"), "60");
    EXPECT_EQ(jp.at("FtpUseMlsd"), "0");
    EXPECT_EQ(jp.at("Ftps"), "0");
    // The options hold a proxy for the whole export, but its keys go just to sessions whose host
    // has fireWall set.
    EXPECT_FALSE(jp.contains("ProxyHost"));
    EXPECT_FALSE(jp.contains("ProxyPasswordEnc"));
    // An empty password is still written, with the names mixed in. They are the plain UTF-8 bytes,
    // not the percent form used for the UserName key.
    EXPECT_EQ(decodeWinSCPPassword(jp.at("Password"), "ユーザー", "jp.example.jp"), "");

    options.fwallType = 5;
    EXPECT_EQ(
        parseIni(winSCPIni(nodes, source, options, true)).at("Sessions\\Work/Site%20A").at("ProxyMethod"),
        "1");
    options.fwallType = 3;
    EXPECT_EQ(parseIni(winSCPIni(nodes, source, options, true))
                  .at("Sessions\\Work/Site%20A")
                  .at("FtpProxyLogonType"),
              "5");
}

TEST(WinSCPExport, AppendingKeepsTheFileAndItsLastLine) {
    test::TempDir dir;
    const auto file = dir / "WinSCP.ini";
    HostSetting host;
    host.hostName = "h";
    const std::vector<HostNode> nodes = {HostNode::host(host)};
    const PasswordSource source = [](const HostSetting&) { return std::string("pw"); };
    // Appending requires an existing file. A missing one is an error and must not be created on
    // the way.
    EXPECT_THROW(appendWinSCPIni(file, nodes, source, Options(), true), std::system_error);
    EXPECT_FALSE(std::filesystem::exists(file));

    test::writeFile(file, "[Configuration]\r\nKey=1"); // no line break at the end
    // With no hosts nothing is written, not even the line break that the unfinished last line
    // would need.
    appendWinSCPIni(file, {}, source, Options(), true);
    EXPECT_EQ(test::readFile(file), "[Configuration]\r\nKey=1");
    appendWinSCPIni(file, nodes, source, Options(), true);
    // A second append adds the same session again instead of replacing it. The missing line break
    // is supplied once, as the first append leaves the file with a finished line.
    appendWinSCPIni(file, nodes, source, Options(), true);
    // The comparison relies on winSCPIni giving identical text for identical input, encoded
    // passwords included.
    const std::string session = winSCPIni(nodes, source, Options(), true);
    EXPECT_EQ(test::readFile(file), "[Configuration]\r\nKey=1\r\n" + session + session);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // Once passwords have been appended, the file must be readable and writable by its owner
    // alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(ForeignExports, PasswordsStayOutUnlessAsked) {
    Options options;
    options.fwallHost = "proxy";
    options.fwallUser = "pu";
    options.fwallPass = "proxy secret";
    HostSetting named;
    named.hostName = "named";
    named.userName = "alice";
    named.fireWall = true;
    HostSetting anonymous;
    anonymous.hostName = "anon";
    anonymous.userName = "anonymous";
    anonymous.anonymous = true;
    const std::vector<HostNode> nodes = {HostNode::host(named), HostNode::host(anonymous)};
    int asked = 0;
    const PasswordSource source = [&](const HostSetting&) {
        ++asked;
        return std::string("s3cret");
    };
    test::TempDir dir;
    const auto file = dir / "FileZilla.xml";
    // The expected XPath answers are text, as xpath() returns them. The asked count is for a
    // single export, and two exports run per case.
    struct Case {
        bool include;
        const char* namedLogon;
        const char* passCount;
        int asked;
    };
    // Without passwords the named host changes from logon type 1 to 2, while the anonymous one
    // stays at 0. The source must not be called at all in that case, not merely have its answer
    // dropped.
    for (const Case& c : {Case{true, "1", "2", 2}, Case{false, "2", "0", 0}}) {
        SCOPED_TRACE(c.include);
        asked = 0;
        test::writeFile(file, fileZillaXML(nodes, source, 0, c.include));
        EXPECT_EQ(xpath(file, "string(//Server[Name='named']/Logontype)"), c.namedLogon);
        EXPECT_EQ(xpath(file, "string(//Server[Name='anon']/Logontype)"), "0");
        EXPECT_EQ(xpath(file, "count(//Pass)"), c.passCount);

        const std::string ini = winSCPIni(nodes, source, options, c.include);
        EXPECT_EQ(ini.find("ProxyPasswordEnc=") != std::string::npos, c.include);
        // This search cannot be satisfied by ProxyPasswordEnc, because there the equals sign does
        // not directly follow the word Password.
        EXPECT_EQ(ini.find("Password=") != std::string::npos, c.include);
        EXPECT_EQ(parseIni(ini).size(), 2u);
        EXPECT_EQ(asked, 2 * c.asked);
    }
}

namespace {

// Hosts that other clients misread: no name, one name twice, controls XML cannot hold, SSH hosts,
// an account, drive-letter and DOS-virtual folders.
std::vector<HostNode> oddTree() {
    HostSetting unnamed;
    unnamed.hostAdrs = "ftp.example.com";
    unnamed.userName = "u";
    HostSetting nameless = unnamed;
    // A copied host carries the id of its original, so a fresh one is taken from a new
    // HostSetting. The same is done for the second twin.
    nameless.id = HostSetting().id;
    nameless.hostAdrs = "";
    HostSetting twin;
    twin.hostName = "Twin";
    // The length is given because a plain C string would end at the zero byte: 3 + 1 + 4 = 8.
    twin.userName = std::string("nul\0here", 8);
    twin.remoteInitDir = "C:\\data\\in";
    HostSetting twin2 = twin;
    twin2.id = HostSetting().id;
    twin2.hostName = "twin"; // WinSCP's names ignore case
    twin2.remoteInitDir = "D:/up";
    HostSetting controls;
    // The last three bytes before the final word are U+FFFF, which XML 1.0 forbids along with the
    // bell and escape characters. The tab is allowed and must survive.
    controls.hostName = "bell\a tab\t esc\x1B ffff\xEF\xBF\xBF end";
    controls.remoteInitDir = "\\virtual\\dir";
    HostSetting sftp;
    // It shares its name with a host at the top level but sits in a group, so it must not be
    // renamed. Its port is left at the default to show that SSH hosts get 22.
    sftp.hostName = "Twin";
    sftp.sshProtocol = HostSetting::protocolSFTP;
    sftp.userName = "s";
    HostSetting scp;
    scp.hostName = "scp";
    scp.sshProtocol = HostSetting::protocolSCP;
    scp.port = 2222;
    scp.userName = "c";
    HostSetting account;
    account.hostName = "acct";
    account.userName = "a";
    account.account = "dept";
    // Eight hosts in total, six at the top and two in the group, which is the count both export
    // tests expect.
    return {HostNode::host(unnamed),
            HostNode::host(nameless),
            HostNode::host(twin),
            HostNode::host(twin2),
            HostNode::group("G\x01", {HostNode::host(controls), HostNode::host(sftp)}),
            HostNode::host(scp),
            HostNode::host(account)};
}

} // namespace

TEST(FileZillaExport, OddHostsGiveASiteManagerFileZillaLoads) {
    const auto nodes = oddTree();
    test::TempDir dir;
    const auto file = dir / "FileZilla.xml";
    test::writeFile(file, fileZillaXML(
                              nodes, [](const HostSetting&) { return std::string("p\x02w"); }, 0, true));
    ASSERT_EQ(test::runProgram({"xmllint", "--noout", file.string()}), 0);
    // FileZilla's own rules: every site a Host, a Port within range, a known protocol and logon
    // type, and a name no other site of its folder has.
    EXPECT_EQ(xpath(file, "count(//Server)"), "8");
    EXPECT_EQ(xpath(file, "count(//Server[not(Host) or not(Port) or Port < 1 or Port > 65535])"), "0");
    // The XPath comparison respects case, so Twin and twin may stand side by side here. The host
    // named Twin inside the folder is not a sibling and does not count.
    EXPECT_EQ(xpath(file, "count(//Server[Name = preceding-sibling::Server/Name])"), "0");
    EXPECT_EQ(xpath(file, "count(//Server[Name = ''])"), "0");
    struct Row {
        const char* site; // the path of a Server element
        const char* element;
        const char* value;
    };
    const Row rows[] = {
        {"/*/*/Server[Name='ftp.example.com']", "Protocol", "0"},
        {"/*/*/Server[Name='Site']", "Host", ""},
        {"/*/*/Server[Name='Twin']", "RemoteDir", "3 0 2 C: 4 data 2 in"},
        {"/*/*/Server[Name='Twin']", "User", "nulhere"},
        {"/*/*/Server[Name='Twin']", "Pass", "pw"},
        {"/*/*/Server[Name='twin']", "RemoteDir", "10 0 2 D: 2 up"},
        {"//Folder/Server[Name='bell tab\t esc ffff end']", "RemoteDir", "8 0 7 virtual 3 dir"},
        // In its own folder the SFTP host keeps its name.
        {"//Folder/Server[Name='Twin']", "Protocol", "1"},
        {"//Folder/Server[Name='Twin']", "Port", "22"},
        {"/*/*/Server[Name='scp']", "Protocol", "1"},
        {"/*/*/Server[Name='scp']", "Port", "2222"},
        {"/*/*/Server[Name='acct']", "Logontype", "4"},
        {"/*/*/Server[Name='acct']", "Account", "dept"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.site) + " " + row.element);
        EXPECT_EQ(xpath(file, std::string("string(") + row.site + "/" + row.element + ")"), row.value);
    }
}

TEST(WinSCPExport, OddHostsGiveSessionsWinSCPTellsApart) {
    const auto nodes = oddTree();
    // With the one-letter user name mixed in, this makes 301 bytes, enough to need the longer
    // length form.
    const std::string longPassword(300, 'x');
    const PasswordSource source = [&](const HostSetting& host) {
        return host.hostName == "acct" ? longPassword : std::string("pw");
    };
    const auto sections = parseIni(winSCPIni(nodes, source, Options(), true));
    ASSERT_EQ(sections.size(), 8u);
    // Map keys already differ by case, so the names are lowercased into a set. If two sessions
    // differed in case alone, the set would be smaller than eight.
    std::set<std::string> lowerNames;
    for (const auto& [name, values] : sections)
        lowerNames.insert(TextDecoding::lowercased(name));
    EXPECT_EQ(lowerNames.size(), 8u);
    EXPECT_TRUE(sections.contains("Sessions\\Twin"));
    // The later of two equal names receives a number, and its space is encoded like other spaces
    // in names.
    EXPECT_TRUE(sections.contains("Sessions\\twin%20(2)"));
    EXPECT_TRUE(sections.contains("Sessions\\Site"));
    // Control characters are percent-encoded here, whereas the FileZilla export drops them.
    const auto& sftp = sections.at("Sessions\\G%01/Twin");
    EXPECT_EQ(sftp.at("FSProtocol"), "2");
    EXPECT_EQ(sftp.at("PortNumber"), "22");
    const auto& scp = sections.at("Sessions\\scp");
    // SCP and SFTP have different protocol values in WinSCP, unlike in the FileZilla document.
    EXPECT_EQ(scp.at("FSProtocol"), "0");
    EXPECT_EQ(scp.at("PortNumber"), "2222");
    EXPECT_EQ(sections.at("Sessions\\acct").at("FSProtocol"), "5");
    // User, host and password over 255 bytes take WinSCP's two-byte length.
    EXPECT_EQ(decodeWinSCPPassword(sections.at("Sessions\\acct").at("Password"), "a", ""), longPassword);
    EXPECT_EQ(decodeWinSCPPassword(sections.at("Sessions\\scp").at("Password"), "c", ""), "pw");
}

TEST(WSFTPImport, ByteOrderMarksAndUTF16AreRead) {
    // The address key is spelled in two ways to show that key names ignore case.
    const std::string ini = "[First]\r\nHOST=one.example.com\r\n[Second]\r\nHost=two.example.com\r\n";
    const auto utf16 = [&](bool big) {
        std::string bytes = big ? "\xFE\xFF" : "\xFF\xFE";
        // Pairing each character with a zero byte is valid UTF-16 because the text is pure ASCII.
        // The brace form builds a string of exactly two bytes, zero included.
        for (const char c : ini)
            bytes += big ? std::string{'\0', c} : std::string{c, '\0'};
        return bytes;
    };
    // The last entry cuts off the two mark bytes, so the importer has to recognise the encoding
    // from the content.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"UTF-8 with mark", "\xEF\xBB\xBF" + ini},
        {"UTF-16LE", utf16(false)},
        {"UTF-16BE", utf16(true)},
        {"UTF-16LE without mark", utf16(false).substr(2)},
    };
    for (const auto& [label, data] : files) {
        SCOPED_TRACE(label);
        const WSFTPSites sites = importWSFTP(data, HostSetting(), "");
        ASSERT_EQ(sites.nodes.size(), 2u);
        EXPECT_EQ(hostAt(sites.nodes, 0).hostName, "First");
        EXPECT_EQ(hostAt(sites.nodes, 0).hostAdrs, "one.example.com");
        EXPECT_EQ(hostAt(sites.nodes, 1).hostAdrs, "two.example.com");
    }
    // A lone surrogate is no UTF-16 text: refused, not imported as nothing.
    EXPECT_THROW(importWSFTP(std::string("\xFF\xFE\x00\xD8[\0", 6), HostSetting(), ""), SettingsIOError);
}

TEST(FileZillaExport, IndentationStopsGrowingAtTheDepthLimit) {
    // Groups twice as deep as a settings file may nest: the document is still well formed, and its
    // lines are no wider than at the limit.
    std::vector<HostNode> nodes;
    nodes.push_back(HostNode::host(HostSetting()));
    // The tree is built from the inside out: each turn wraps the present list in one more group,
    // so the host ends up below twice the permitted depth.
    for (int level = 0; level < 2 * HostNode::maxDepth; ++level) {
        std::vector<HostNode> outer;
        outer.push_back(HostNode::group("g", std::move(nodes)));
        nodes = std::move(outer);
    }
    const std::string xml = fileZillaXML(
        nodes, [](const HostSetting&) { return std::string(); }, 0, false);
    // A host below d groups has its elements indented by 2 * (d + 2) + 2 spaces, which is 6 at the
    // top level. At the limit that is one space fewer than the run searched for.
    EXPECT_EQ(xml.find(std::string(2 * (HostNode::maxDepth + 2) + 3, ' ')), std::string::npos);
    test::TempDir dir;
    test::writeFile(dir / "deep.xml", xml);
    // The parser behind xmllint has a nesting limit of its own, which --huge raises.
    EXPECT_EQ(test::runProgram({"xmllint", "--noout", "--huge", (dir / "deep.xml").string()}), 0);
}
