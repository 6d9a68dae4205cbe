#include "SettingsFiles/FileZillaExport.h"

#include "Settings/HostTreeWalk.h"
#include "SettingsFiles/SiteNames.h"
#include "Text/UTF8Sequence.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <optional>

namespace qarvo::SettingsIO {
namespace {

// Escapes the markup characters and leaves out what XML 1.0 cannot hold at all (the C0 controls
// but tab, line feed and carriage return; U+FFFE and U+FFFF): one such character would make
// FileZilla refuse the whole site manager.
std::string escaped(const std::string& text) {
    const std::string valid = UTF8Sequence::repaired(text);
    std::string result;
    result.reserve(valid.size());
    for (std::size_t i = 0; i < valid.size(); ++i) {
        const char c = valid[i];
        if (valid.compare(i, 2, "\xEF\xBF") == 0 && i + 2 < valid.size() &&
            (valid[i + 2] == '\xBE' || valid[i + 2] == '\xBF')) {
            i += 2;
        } else if (c == '&') {
            result += "&amp;";
        } else if (c == '<') {
            result += "&lt;";
        } else if (c == '>') {
            result += "&gt;";
        } else if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r') {
            result += c;
        }
    }
    return result;
}

std::size_t utf16Length(const std::string& text) {
    std::size_t units = 0;
    for (const unsigned char byte : text) {
        if ((byte & 0xC0) == 0x80) continue;
        units += byte >= 0xF0 ? 2 : 1; // four-byte sequences are surrogate pairs
    }
    return units;
}

bool startsWithDriveLetter(const std::string& folder) {
    return folder.size() >= 2 && std::isalpha(static_cast<unsigned char>(folder[0])) && folder[1] == ':';
}

// FileZilla's path types: Unix, DOS (a drive letter and backslashes), DOS virtual (backslashes
// without a drive) and DOS with forward slashes (a drive letter and "/").
struct PathForm {
    const char* type;
    const char* separators;
};

std::optional<PathForm> pathFormOf(const std::string& folder) {
    const bool slash = folder.find('/') != std::string::npos;
    const bool backslash = folder.find('\\') != std::string::npos;
    if (startsWithDriveLetter(folder))
        return slash && !backslash ? PathForm{"10", "/"} : PathForm{"3", "/\\"};
    if (slash) return PathForm{"1", "/"};
    if (backslash) return PathForm{"8", "/\\"};
    return std::nullopt;
}

// FileZilla's server-path form: the path type, a 0 (no prefix), then each segment with its length
// in UTF-16 units.
std::string serverPath(const std::string& folder) {
    const auto form = pathFormOf(folder);
    if (!form) return folder;
    std::string text = std::string(form->type) + " 0";
    std::size_t start = 0;
    while (start <= folder.size()) {
        const std::size_t end = std::min(folder.find_first_of(form->separators, start), folder.size());
        const std::string segment = folder.substr(start, end - start);
        if (!segment.empty()) text += " " + std::to_string(utf16Length(segment)) + " " + segment;
        start = end + 1;
    }
    return text;
}

// FileZilla's protocols: 0 FTP, 1 SFTP (SCP too: FileZilla has no SCP), 3 implicit and 4
// explicit FTP over TLS.
std::string protocolOf(const HostSetting& host) {
    if (host.usesSSH()) return "1";
    if (host.useNoEncryption) return "0";
    if (host.useFTPES) return "4";
    if (host.useFTPIS) return "3";
    return "0";
}

std::string encodingOf(KanjiCode code) {
    switch (code) {
    case KanjiCode::utf8n:
        return "UTF-8";
    case KanjiCode::sjis:
    case KanjiCode::euc:
        return "Custom";
    default:
        return "Auto";
    }
}

class Document {
public:
    Document(const PasswordSource& password, int bias, bool includePasswords)
        : password_(password), bias_(bias), includePasswords_(includePasswords) {}

    std::string write(const std::vector<HostNode>& nodes) {
        text_ = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" "
                "standalone=\"yes\"?>\r\n<FileZilla3>\r\n  <Servers>";
        HostTreeWalk::forEach(
            nodes, [this](const HostNode& node, int depth) { writeNode(node, depth); },
            [this](const HostGroup&, int depth) { closeFolder(depth); });
        text_ += "\r\n  </Servers>\r\n</FileZilla3>\r\n";
        return std::move(text_);
    }

private:
    // Indentation grows with the depth down to the deepest level a settings file may nest, and no
    // further: whitespace between elements means nothing to XML, and the file of any tree stays
    // linear in its size.
    static std::string indentOf(int depth) {
        return std::string(2 * (static_cast<std::size_t>(std::min(depth, HostNode::maxDepth)) + 2), ' ');
    }

    void writeNode(const HostNode& node, int depth) {
        if (const auto* group = node.asGroup()) {
            text_ += "\r\n" + indentOf(depth) + "<Folder expanded=\"1\">" + escaped(group->name) + "&#xA;";
            names_.enterFolder(group->name);
        } else {
            writeServer(*node.asHost(), indentOf(depth));
        }
    }

    void closeFolder(int depth) {
        text_ += "\r\n" + indentOf(depth) + "</Folder>";
        names_.leaveFolder();
    }

    // FileZilla's logon types: 0 anonymous, 1 normal, 2 ask for the password, 4 with an account.
    std::string logonType(const HostSetting& host) const {
        if (host.anonymous || host.userName.empty()) return "0";
        if (!includePasswords_) return "2";
        return host.account.empty() ? "1" : "4";
    }

    void writeServer(const HostSetting& host, const std::string& indent) {
        const std::string inner = indent + "  ";
        const auto element = [&](const std::string& tag, const std::string& value) {
            text_ += "\r\n" + inner + "<" + tag + ">" + escaped(value) + "</" + tag + ">";
        };
        const std::string name = names_.take(host);
        text_ += "\r\n" + indent + "<Server>";
        element("Host", host.hostAdrs);
        element("Port", std::to_string(host.effectivePort()));
        element("Protocol", protocolOf(host));
        element("Type", "0");
        element("User", host.userName);
        if (includePasswords_) element("Pass", password_(host));
        element("Account", host.account);
        element("Logontype", logonType(host));
        element("TimezoneOffset", std::to_string(host.timeZone * 60 + bias_));
        element("PasvMode", host.pasv ? "MODE_PASSIVE" : "MODE_ACTIVE");
        element("MaximumMultipleConnections", std::to_string(host.maxThreadCount));
        element("EncodingType", encodingOf(host.nameKanjiCode));
        if (host.nameKanjiCode == KanjiCode::sjis) element("CustomEncoding", "Shift_JIS");
        if (host.nameKanjiCode == KanjiCode::euc) element("CustomEncoding", "EUC-JP");
        element("BypassProxy", host.fireWall ? "0" : "1");
        element("Name", name);
        element("LocalDir", host.localInitDir);
        element("RemoteDir", serverPath(host.remoteInitDir));
        element("SyncBrowsing", host.syncMove ? "1" : "0");
        text_ += escaped(name) + "&#xA;</Server>";
    }

    const PasswordSource& password_;
    int bias_;
    bool includePasswords_;
    std::string text_;
    SiteNames names_{SiteNames::Client::fileZilla};
};

} // namespace

int standardBias() {
    const auto offsetAt = [](std::time_t moment, bool& daylight) {
        std::tm local{};
        localtime_r(&moment, &local);
        daylight = local.tm_isdst > 0;
        return local.tm_gmtoff;
    };
    const std::time_t now = std::time(nullptr);
    bool daylight = false;
    long offset = offsetAt(now, daylight);
    if (daylight) {
        // Daylight saving adds to the standard offset, so the standard one is the smaller offset of
        // the two halves of the year (half a year away from now, it is standard time).
        bool other = false;
        offset = std::min(offset, offsetAt(now - 182 * 24 * 3600, other));
        offset = std::min(offset, offsetAt(now + 182 * 24 * 3600, other));
    }
    return static_cast<int>(-offset / 60);
}

std::string fileZillaXML(const std::vector<HostNode>& nodes, const PasswordSource& password, int timeZoneBias,
                         bool includePasswords) {
    return Document(password, timeZoneBias, includePasswords).write(nodes);
}

} // namespace qarvo::SettingsIO
