/*
 * Turns the texts of the quick-connect dialog into a host setting and a password, and keeps the
 * history list of host texts. make starts from a copy of the default setting and lets the parts
 * found in a URL override both that copy and the typed user and password. historyForm cuts the
 * password out of a URL before the text is kept, and updatedHistory then puts an entry at the
 * front of the list.
 */
#include "Commands/QuickConnectTarget.h"

#include "Settings/Options.h"
#include "Settings/UUID.h"

#include <QUrl>
#include <algorithm>
#include <array>

namespace qarvo {

namespace {

constexpr std::size_t historyLimit = 20;

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string schemeOf(const std::string& text) {
    return lowerCase(text.substr(0, text.find("://")));
}

std::optional<std::int64_t> protocolFor(const std::string& scheme) {
    if (scheme == "sftp") return HostSetting::protocolSFTP;
    if (scheme == "scp") return HostSetting::protocolSCP;
    if (scheme == "ftp") return HostSetting::protocolFTP;
    return std::nullopt;
}

// Percent-decoded, or unchanged when the escapes are not valid.
std::string decoded(const QString& encoded) {
    // Checks every "%" before decoding, since a typed password may hold a bare one: "a%40b"
    // becomes "a@b", but "100%" has no two hex digits after the sign and comes back as it is.
    const QByteArray raw = encoded.toUtf8();
    for (qsizetype at = raw.indexOf('%'); at >= 0; at = raw.indexOf('%', at + 1)) {
        const bool valid = at + 2 < raw.size() && std::isxdigit(static_cast<unsigned char>(raw[at + 1])) &&
                           std::isxdigit(static_cast<unsigned char>(raw[at + 2]));
        if (!valid) return raw.toStdString();
    }
    return QUrl::fromPercentEncoding(raw).toStdString();
}

// Where a URL text's user part ends ("@") within its authority, or npos.
std::size_t userPartEnd(const std::string& text, std::size_t authority) {
    // The authority ends at the first "/" or at the end of the text, so an "@" in the path is not
    // taken for the end of a user part. Searching backwards finds the last "@", which keeps an "@"
    // inside a password on the user's side.
    const std::size_t end = std::min(text.find('/', authority), text.size());
    const std::size_t at = text.rfind('@', end == 0 ? 0 : end - 1);
    return at != std::string::npos && at >= authority ? at : std::string::npos;
}

// Spaces and tabs of the host field, the ideographic space of Japanese input among them.
const std::array<std::string, 6> spaces = {" ", "\t", "\v", "\f", "\u00A0", "\u3000"};

// The length of the space the text has at `at` (leading) or ending at `at` (trailing), or 0.
std::size_t spaceAt(const std::string& text, std::size_t at, bool trailing) {
    // The spaces are strings because the last two take several bytes in UTF-8; the caller moves on
    // by the length returned. For a trailing space, the size test comes first so that the
    // subtraction cannot go below zero.
    for (const std::string& space : spaces) {
        if (trailing && (at < space.size() || text.compare(at - space.size(), space.size(), space) != 0))
            continue;
        if (!trailing && text.compare(at, space.size(), space) != 0) continue;
        return space.size();
    }
    return 0;
}

} // namespace

std::string QuickConnectTarget::trimmed(const std::string& text) {
    // Each pass removes one space, whatever its length. In a text of spaces only, begin reaches
    // the end, the second loop does not start and the result is empty.
    std::size_t begin = 0;
    while (const std::size_t length = begin < text.size() ? spaceAt(text, begin, false) : 0)
        begin += length;
    std::size_t end = text.size();
    while (const std::size_t length = end > begin ? spaceAt(text, end, true) : 0)
        end -= length;
    return text.substr(begin, end - begin);
}

std::string QuickConnectTarget::historyForm(const std::string& hostText) {
    const std::size_t separator = hostText.find("://");
    if (separator == std::string::npos) return hostText;
    const std::size_t authority = separator + 3;
    const std::size_t at = userPartEnd(hostText, authority);
    if (at == std::string::npos) return hostText;
    // The first colon of the authority starts a password only when it stands before the "@"; a
    // later one belongs to the port. With user part "u:p@s" and host "h", the text from that colon
    // up to the last "@" goes, leaving "u@h".
    const std::size_t colon = hostText.find(':', authority);
    if (colon == std::string::npos || colon > at) return hostText;
    return hostText.substr(0, colon) + hostText.substr(at);
}

std::vector<std::string> QuickConnectTarget::updatedHistory(std::vector<std::string> history,
                                                            const std::string& entry) {
    // Removing the entry first makes a repeated host move to the front instead of appearing twice.
    // The resize then drops the oldest entries.
    std::erase(history, entry);
    history.insert(history.begin(), entry);
    if (history.size() > historyLimit) history.resize(historyLimit);
    return history;
}

QuickConnectTarget QuickConnectTarget::make(const HostSetting& defaultSetting, const std::string& hostText,
                                            const std::string& user, const std::string& password,
                                            bool passive) {
    QuickConnectTarget target{defaultSetting, password};
    HostSetting& setting = target.setting;
    // The copied default setting gets an id of its own, so this one-off host does not share the
    // default's.
    setting.id = UUID::make();
    setting.pasv = passive;
    std::string userName = user;
    std::string host = hostText;
    const std::string scheme = schemeOf(hostText);
    const std::optional<std::int64_t> protocol = protocolFor(scheme);
    if (protocol) setting.sshProtocol = *protocol;
    if (protocol && hostText.find("://") != std::string::npos) {
        const QUrl url(QString::fromStdString(hostText), QUrl::TolerantMode);
        // A text that does not parse, or that names no host, is kept whole as the host name.
        if (url.isValid() && !url.host().isEmpty()) {
            host = url.host().toStdString();
            // QUrl gives -1 when the URL names no port; the port of the default setting then
            // stays.
            if (url.port() >= 0) setting.port = url.port();
            if (!url.userName(QUrl::FullyEncoded).isEmpty())
                userName = decoded(url.userName(QUrl::FullyEncoded));
            if (!url.password(QUrl::FullyEncoded).isEmpty())
                target.password = decoded(url.password(QUrl::FullyEncoded));
            const std::string path = url.path(QUrl::FullyDecoded).toStdString();
            // A bare "/" counts as no path, so the default's initial folder stays.
            if (!path.empty() && path != "/") setting.remoteInitDir = path;
        }
    }
    setting.hostName = setting.hostAdrs = host;
    setting.userName = userName;
    // Decided last, because the URL may have changed the protocol, the user and the password. An
    // FTP host without a user name is anonymous, and the placeholder address fills in only for an
    // empty password.
    if (!setting.usesSSH() && (userName.empty() || lowerCase(userName) == "anonymous")) {
        setting.anonymous = true;
        if (target.password.empty()) target.password = Options::placeholderMailAddress;
    }
    return target;
}

} // namespace qarvo
