#include "SettingsFiles/WinSCPExport.h"

#include "Platform/AtomicFile.h"
#include "Settings/HostTreeWalk.h"
#include "SettingsFiles/SiteNames.h"

#include <cerrno>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <system_error>
#include <unistd.h>

namespace qarvo::SettingsIO {
namespace {

constexpr char hexDigits[] = "0123456789ABCDEF";

std::string hexByte(unsigned char byte) {
    return {hexDigits[byte >> 4], hexDigits[byte & 0x0F]};
}

// WinSCP's escaping: non-ASCII text gets a UTF-8 mark first and every such byte percent-encoded,
// as are the characters that are special in its session names and values and, as WinSCP does
// itself, every control character (a raw NUL would end the value). "/" stays: it separates
// session folders.
std::string escaped(const std::string& text) {
    std::string result;
    for (const unsigned char byte : text) {
        if (byte >= 0x80) {
            result = "%EF%BB%BF";
            break;
        }
    }
    for (const unsigned char byte : text) {
        const bool special = byte >= 0x80 || byte < 0x20 || byte == 0x7F || byte == ' ' || byte == '%' ||
                             byte == '*' || byte == '?' || byte == '\\';
        result += special ? "%" + hexByte(byte) : std::string(1, static_cast<char>(byte));
    }
    return result;
}

// One byte of WinSCP's simple password form: NOT(byte XOR 0xA3), which is byte XOR 0x5C.
std::string encodedByte(unsigned byte) {
    return hexByte(static_cast<unsigned char>((byte & 0xFF) ^ 0x5C));
}

// WinSCP's simple password form, without random filler: a flag, the length (in two bytes after a
// second flag when it exceeds 255, as WinSCP itself writes it), no filler, then the bytes.
std::string encodedPassword(const std::string& user, const std::string& host, const std::string& password) {
    const std::string joined = user + host + password;
    std::string text = encodedByte(0xFF);
    if (joined.size() > 0xFF) {
        text += encodedByte(0x02) + encodedByte(static_cast<unsigned>(joined.size() >> 8)) +
                encodedByte(static_cast<unsigned>(joined.size()));
    } else {
        text += encodedByte(0x00) + encodedByte(static_cast<unsigned>(joined.size()));
    }
    text += encodedByte(0);
    for (const unsigned char byte : joined)
        text += encodedByte(byte);
    return text;
}

struct Session {
    std::string name; // the folder prefix and the host's name
    const HostSetting* host;
};

// The hosts in tree order under their folder paths, each session name unique in WinSCP's eyes.
void forEachSession(const std::vector<HostNode>& nodes, const std::function<void(const Session&)>& body) {
    std::string prefix;
    std::vector<std::size_t> prefixLengths;
    SiteNames names(SiteNames::Client::winSCP);
    HostTreeWalk::forEach(
        nodes,
        [&](const HostNode& node, int) {
            if (const auto* group = node.asGroup()) {
                prefixLengths.push_back(prefix.size());
                prefix += group->name + "/";
                names.enterFolder(group->name);
            } else {
                body({prefix + names.take(*node.asHost()), node.asHost()});
            }
        },
        [&](const HostGroup&, int) {
            prefix.resize(prefixLengths.back());
            prefixLengths.pop_back();
            names.leaveFolder();
        });
}

// WinSCP's file protocols: 0 SCP, 2 SFTP, 5 FTP.
std::string fsProtocolOf(const HostSetting& host) {
    if (host.sshProtocol == HostSetting::protocolSCP) return "0";
    if (host.sshProtocol == HostSetting::protocolSFTP) return "2";
    return "5";
}

std::optional<int> proxyLogonType(std::int64_t fwallType) {
    switch (fwallType) {
    case 1:
        return 1;
    case 2:
        return 2;
    case 3:
        return 5;
    case 4:
        return 3;
    default:
        return std::nullopt;
    }
}

std::string ftpsOf(const HostSetting& host) {
    if (host.useNoEncryption) return "0";
    if (host.useFTPES) return "3";
    if (host.useFTPIS) return "1";
    return "0";
}

// `password` is absent when passwords stay out of the file.
std::string section(const Session& session, const std::optional<std::string>& password,
                    const Options& options) {
    const HostSetting& host = *session.host;
    std::string text;
    const auto line = [&](const std::string& content) { text += content + "\r\n"; };
    line("[Sessions\\" + escaped(session.name) + "]");
    line("HostName=" + escaped(host.hostAdrs));
    line("PortNumber=" + std::to_string(host.effectivePort()));
    line("UserName=" + escaped(host.userName));
    line("FSProtocol=" + fsProtocolOf(host));
    line("LocalDirectory=" + escaped(host.localInitDir));
    line("RemoteDirectory=" + escaped(host.remoteInitDir));
    line(std::string("SynchronizeBrowsing=") + (host.syncMove ? "1" : "0"));
    line("PostLoginCommands=" + escaped(host.initCmd));
    if (host.fireWall) {
        if (options.fwallType == 5) line("ProxyMethod=1");
        if (options.fwallType == 7) line("ProxyMethod=2");
        line("ProxyHost=" + escaped(options.fwallHost));
        line("ProxyPort=" + std::to_string(options.fwallPort));
        line("ProxyUsername=" + escaped(options.fwallUser));
    }
    if (host.nameKanjiCode == KanjiCode::utf8n) line("Utf=1");
    if (host.nameKanjiCode == KanjiCode::sjis) line("Utf=0");
    line(std::string("FtpPasvMode=") + (host.pasv ? "1" : "0"));
    if (host.listCmdOnly && !host.useMLSD) line("FtpUseMlsd=0");
    line("FtpAccount=" + escaped(host.account));
    if (host.noopInterval > 0) {
        line("FtpPingInterval=" + std::to_string(host.noopInterval));
    } else {
        line("FtpPingType=0");
    }
    line("Ftps=" + ftpsOf(host));
    if (host.fireWall) {
        if (const auto logon = proxyLogonType(options.fwallType))
            line("FtpProxyLogonType=" + std::to_string(*logon));
    }
    if (password) {
        line("Password=" + encodedPassword(host.userName, host.hostAdrs, *password));
        if (host.fireWall)
            line("ProxyPasswordEnc=" +
                 encodedPassword(options.fwallUser, options.fwallHost, options.fwallPass));
    }
    line("");
    return text;
}

std::string existingContents(const std::filesystem::path& file) {
    if (::access(file.c_str(), W_OK) != 0)
        throw std::system_error(errno, std::generic_category(), file.string());
    std::ifstream in(file, std::ios::binary);
    std::stringstream contents;
    contents << in.rdbuf();
    if (!in.good() && !in.eof()) throw std::system_error(EIO, std::generic_category(), file.string());
    return contents.str();
}

} // namespace

std::string winSCPIni(const std::vector<HostNode>& nodes, const PasswordSource& password,
                      const Options& options, bool includePasswords) {
    std::string text;
    forEachSession(nodes, [&](const Session& session) {
        const auto hostPassword = includePasswords ? std::optional(password(*session.host)) : std::nullopt;
        text += section(session, hostPassword, options);
    });
    return text;
}

void appendWinSCPIni(const std::filesystem::path& file, const std::vector<HostNode>& nodes,
                     const PasswordSource& password, const Options& options, bool includePasswords) {
    std::string contents = existingContents(file);
    const std::string sessions = winSCPIni(nodes, password, options, includePasswords);
    if (sessions.empty()) return;
    if (!contents.empty() && !contents.ends_with('\n')) contents += "\r\n";
    AtomicFile::write(file, contents + sessions, 0600);
}

} // namespace qarvo::SettingsIO
