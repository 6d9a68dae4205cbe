#include "SettingsFiles/FileZillaExport.h"

#include <algorithm>
#include <ctime>

namespace qarvo::SettingsIO {
namespace {

std::string escaped(const std::string& text) {
    std::string result;
    for (const char c : text) {
        switch (c) {
        case '&':
            result += "&amp;";
            break;
        case '<':
            result += "&lt;";
            break;
        case '>':
            result += "&gt;";
            break;
        default:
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

// FileZilla's server-path form: the path type ("1" Unix, "8" DOS), then each segment with its
// length in UTF-16 units.
std::string serverPath(const std::string& folder) {
    std::string separators;
    std::string form;
    if (folder.find('/') != std::string::npos) {
        separators = "/";
        form = "1 0";
    } else if (folder.find('\\') != std::string::npos) {
        separators = "/\\";
        form = "8 0";
    } else {
        return folder;
    }
    std::size_t start = 0;
    while (start <= folder.size()) {
        const std::size_t end = std::min(folder.find_first_of(separators, start), folder.size());
        const std::string segment = folder.substr(start, end - start);
        if (!segment.empty()) form += " " + std::to_string(utf16Length(segment)) + " " + segment;
        start = end + 1;
    }
    return form;
}

std::string protocolOf(const HostSetting& host) {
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
        writeNodes(nodes, 0);
        text_ += "\r\n  </Servers>\r\n</FileZilla3>\r\n";
        return std::move(text_);
    }

private:
    void writeNodes(const std::vector<HostNode>& nodes, int depth) {
        const std::string indent(2 * (depth + 2), ' ');
        for (const auto& node : nodes) {
            if (const auto* group = node.asGroup()) {
                text_ += "\r\n" + indent + "<Folder expanded=\"1\">" + escaped(group->name) + "&#xA;";
                writeNodes(group->children, depth + 1);
                text_ += "\r\n" + indent + "</Folder>";
            } else {
                writeServer(*node.asHost(), indent);
            }
        }
    }

    void writeServer(const HostSetting& host, const std::string& indent) {
        const std::string inner = indent + "  ";
        const auto element = [&](const std::string& tag, const std::string& value) {
            text_ += "\r\n" + inner + "<" + tag + ">" + escaped(value) + "</" + tag + ">";
        };
        text_ += "\r\n" + indent + "<Server>";
        element("Host", host.hostAdrs);
        element("Port", std::to_string(host.port));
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
        element("Name", host.hostName);
        element("LocalDir", host.localInitDir);
        element("RemoteDir", serverPath(host.remoteInitDir));
        element("SyncBrowsing", host.syncMove ? "1" : "0");
        text_ += escaped(host.hostName) + "&#xA;</Server>";
    }

    // FileZilla's logon types: 0 anonymous, 1 normal, 2 ask for the password.
    std::string logonType(const HostSetting& host) const {
        if (host.anonymous || host.userName.empty()) return "0";
        return includePasswords_ ? "1" : "2";
    }

    const PasswordSource& password_;
    int bias_;
    bool includePasswords_;
    std::string text_;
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
