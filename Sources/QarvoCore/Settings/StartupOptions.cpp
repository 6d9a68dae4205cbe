/*
 * Turns command-line words into a StartupOptions record and a URL into a host setting, and finds
 * the secrets in both so that they can be hidden. parse looks options up in a static table whose
 * entries change the record, and reports bad input by throwing Problem. secretSpans walks the
 * words by the same table, so the two must agree on which options consume the next word. For URLs,
 * hostFromURL adds a scheme if there is none, splits the text while it is still escaped, and only
 * then decodes and checks the parts.
 */
#include "Settings/StartupOptions.h"

#include "Platform/SafeName.h"
#include "Platform/StringHelpers.h"
#include "Settings/AppLanguage.h"
#include "Settings/UUID.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>

namespace qarvo {

namespace {

using Problem = StartupOptions::Problem;

// Only unknown and passwordFile quote the argument; the other kinds ignore it.
std::string problemMessage(Problem::Kind kind, const std::string& argument) {
    switch (kind) {
    case Problem::Kind::unknown:
        return L("不明なオプションです: " + argument, "Unknown option: " + argument);
    case Problem::Kind::noSetName:
        return L("-s (--set) の後にホスト名がありません。", "The option -s (--set) needs a host name.");
    case Problem::Kind::noIniPath:
        return L("-n (--ini) の後に設定ファイルのパスがありません。",
                 "The option -n (--ini) needs the path of a settings file.");
    case Problem::Kind::noMasterPassword:
        return L("-z (--mpasswd) の後にマスターパスワードがありません。",
                 "The option -z (--mpasswd) needs the master password.");
    case Problem::Kind::both:
        return L("ホスト名 (-s) と URL は同時に指定できません。",
                 "A host name (-s) and a URL cannot both be given.");
    case Problem::Kind::passwordFile:
        return L("マスターパスワードのファイルを読めません: " + argument,
                 "The master-password file cannot be read: " + argument);
    }
    return {};
}

// The first line of a stream, without its line end; none when the stream has nothing.
std::optional<std::string> firstLine(std::istream& stream) {
    std::string line;
    // A last line without a line end still counts. Input with nothing to read gives none, while a
    // lone line end gives an empty text, which callers accept as a password.
    if (!std::getline(stream, line) && line.empty()) return std::nullopt;
    // The password file is opened in binary mode, so a CRLF line end leaves its "\r" here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

std::string passwordFromFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::optional<std::string> line = file ? firstLine(file) : std::nullopt;
    // A file that cannot be opened and one that is empty end in the same Problem, with the path as
    // its argument.
    if (!line) throw Problem(Problem::Kind::passwordFile, path);
    return *line;
}

// One option: either a flag that changes the record, or an option that takes the next argument.
struct Option {
    // One of the two functions is set and the other is empty. parse tests flag first; secretSpans
    // tests withValue to learn whether the next word is consumed.
    std::function<void(StartupOptions&)> flag;
    std::function<void(StartupOptions&, const std::string&)> withValue;
    // Thrown by parse when the option is the last word; it has no use for a flag.
    Problem::Kind missingValue = Problem::Kind::unknown;
};

Option flag(std::function<void(StartupOptions&)> set) {
    return {std::move(set), nullptr};
}

Option withValue(std::function<void(StartupOptions&, const std::string&)> set, Problem::Kind missing) {
    return {nullptr, std::move(set), missing};
}

// Built on the first call and shared afterwards. The keys must be lower case, because parse and
// secretSpans lower-case a word before looking it up: "-U8" finds "-u8".
const std::map<std::string, Option>& optionTable() {
    static const std::map<std::string, Option> table = [] {
        std::map<std::string, Option> t;
        auto add = [&](std::initializer_list<const char*> names, const Option& option) {
            // Each spelling gets its own copy of the option. emplace keeps an existing entry, so a
            // spelling added twice would keep its first meaning.
            for (const char* name : names)
                t.emplace(name, option);
        };
        add({"-m", "--mirror"}, flag([](StartupOptions& o) { o.mirrorUpload = true; }));
        add({"-d", "--mirrordown"}, flag([](StartupOptions& o) { o.mirrorDownload = true; }));
        add({"-f", "--force"}, flag([](StartupOptions& o) { o.force = true; }));
        add({"-q", "--quit"}, flag([](StartupOptions& o) { o.quit = true; }));
        add({"-s", "--set"}, withValue([](StartupOptions& o, const std::string& v) { o.setName = v; },
                                       Problem::Kind::noSetName));
        // Spellings that look alike set different fields: "-eu" sets kanji, while "-eun" and "-u"
        // set nameKanji.
        add({"-e", "-eu", "--euc"}, flag([](StartupOptions& o) { o.kanji = KanjiCode::euc; }));
        add({"-j", "-ji", "--jis"}, flag([](StartupOptions& o) { o.kanji = KanjiCode::jis; }));
        add({"-sj", "--sjis"}, flag([](StartupOptions& o) { o.kanji = KanjiCode::sjis; }));
        add({"-u8", "--utf8"}, flag([](StartupOptions& o) { o.kanji = KanjiCode::utf8n; }));
        add({"-8b", "--utf8bom"}, flag([](StartupOptions& o) { o.kanji = KanjiCode::utf8bom; }));
        add({"-u", "-eun", "--eucname"}, flag([](StartupOptions& o) { o.nameKanji = KanjiCode::euc; }));
        add({"-i", "-jin", "--jisname"}, flag([](StartupOptions& o) { o.nameKanji = KanjiCode::jis; }));
        add({"-sjn", "--sjisname"}, flag([](StartupOptions& o) { o.nameKanji = KanjiCode::sjis; }));
        add({"-u8n", "--utf8name"}, flag([](StartupOptions& o) { o.nameKanji = KanjiCode::utf8n; }));
        add({"-k", "--kana"}, flag([](StartupOptions& o) { o.noKana = true; }));
        add({"-a", "--ascii"}, flag([](StartupOptions& o) { o.transferMode = "MENU_TEXT"; }));
        add({"-b", "--binary"}, flag([](StartupOptions& o) { o.transferMode = "MENU_BINARY"; }));
        add({"-x", "--auto"}, flag([](StartupOptions& o) { o.transferMode = "MENU_AUTO"; }));
        add({"--saveoff"}, flag([](StartupOptions& o) { o.saveOff = true; }));
        add({"--saveon"}, flag([](StartupOptions& o) { o.saveOff = false; }));
        add({"-n", "--ini"}, withValue([](StartupOptions& o, const std::string& v) { o.iniPath = v; },
                                       Problem::Kind::noIniPath));
        add({"-z", "--mpasswd"},
            withValue([](StartupOptions& o, const std::string& v) { o.masterPassword = v; },
                      Problem::Kind::noMasterPassword));
        // The file is read during parsing, so a failure throws from inside the option's own
        // function. If -z is given as well, the later of the two wins.
        add({"--mpasswd-file"},
            withValue([](StartupOptions& o, const std::string& v) { o.masterPassword = passwordFromFile(v); },
                      Problem::Kind::noMasterPassword));
        // Only sets a mark; parse reads the stream once all words have been accepted.
        add({"--mpasswd-stdin"}, flag([](StartupOptions& o) { o.masterPasswordFromStandardInput = true; }));
        add({"-h", "--help"}, flag([](StartupOptions& o) { o.help = true; }));
        return t;
    }();
    return table;
}

// The parts of a URL that matter here, percent escapes still in place.
struct URLParts {
    std::string user;
    std::optional<std::string> password;
    // Tells "@host", which names an empty user, from "host", which names none and leaves the base
    // setting's user in place.
    bool hasUser = false;
    std::string host;
    std::optional<std::int64_t> port;
    std::string path;
};

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Characters that may not stand in a URL as they are, and percent signs that start no escape.
bool hasInvalidCharacters(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // Bytes above 0x7F are let through, so unescaped UTF-8 in a path is accepted.
        if (c <= 0x20 || c == 0x7F || std::string_view("\"<>\\^`{|}").find(char(c)) != std::string_view::npos)
            return true;
        // An escape needs two more characters: "%41" at the very end passes, "%4" and "%zz" do
        // not.
        if (c == '%' && (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2])))
            return true;
    }
    return false;
}

bool isValidUTF8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the sequence length: 0xC3 >> 5 is 6, so two bytes. 0 means that the
        // byte cannot start a sequence, as with a continuation byte.
        size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

// Percent escapes decoded; the text as it was when the bytes are no UTF-8.
std::string percentDecoded(const std::string& text) {
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && isHexDigit(text[i + 1]) && isHexDigit(text[i + 2])) {
            bytes += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            // The loop's own step passes the third character of the escape.
            i += 2;
        } else {
            bytes += text[i];
        }
    }
    return isValidUTF8(bytes) ? bytes : text;
}

// A URL as it is read: ftp://, sftp:// and scp:// URLs as they stand, any other text as an ftp://
// URL. Login, the blanking of the argument vector and masking all read a URL through this, so they
// find its password in the same place.
struct SchemedURL {
    std::string text;
    std::size_t added = 0; // characters put in front of the text as it was given
    std::optional<std::int64_t> protocol;
};

SchemedURL withScheme(const std::string& url) {
    const std::string lower = asciiLowercased(url);
    if (lower.starts_with("sftp://")) return {url, 0, HostSetting::protocolSFTP};
    if (lower.starts_with("scp://")) return {url, 0, HostSetting::protocolSCP};
    if (lower.starts_with("ftp://")) return {url, 0, HostSetting::protocolFTP};
    return {"ftp://" + url, 6, std::nullopt};
}

// The user part of a schemed URL: where its "@" is, and the offset and length of the password
// after the ":" of the user part (none without that ":").
struct UserInfoSpan {
    std::size_t start;
    std::size_t at;
    std::optional<std::pair<std::size_t, std::size_t>> password;
};

// The text must contain "://"; splitURL checks that before calling.
std::optional<UserInfoSpan> userInfoSpan(const std::string& schemed) {
    const std::size_t start = schemed.find("://") + 3;
    const std::size_t authorityEnd = std::min(schemed.find_first_of("/?#", start), schemed.size());
    const std::size_t at = schemed.rfind('@', authorityEnd);
    if (at == std::string::npos || at < start) return std::nullopt;
    UserInfoSpan span{start, at, std::nullopt};
    const std::size_t colon = schemed.find(':', start);
    if (colon != std::string::npos && colon < at) span.password = std::make_pair(colon + 1, at - colon - 1);
    return span;
}

std::optional<URLParts> splitURL(const std::string& text) {
    const auto schemeEnd = text.find("://");
    if (schemeEnd == std::string::npos || hasInvalidCharacters(text)) return std::nullopt;
    URLParts parts;
    std::size_t authorityStart = schemeEnd + 3;
    if (const auto userInfo = userInfoSpan(text)) {
        parts.hasUser = true;
        // One before the password is its ":", where the user name ends.
        const std::size_t userEnd = userInfo->password ? userInfo->password->first - 1 : userInfo->at;
        parts.user = text.substr(userInfo->start, userEnd - userInfo->start);
        if (userInfo->password)
            parts.password = text.substr(userInfo->password->first, userInfo->password->second);
        authorityStart = userInfo->at + 1;
    }
    const auto rest = text.substr(authorityStart);
    const auto authorityEnd = rest.find_first_of("/?#");
    std::string authority = rest.substr(0, authorityEnd);
    // The path ends before a "?" or "#". Without either, the count computed from npos is still
    // larger than the rest, so substr runs to the end. A "?" straight after the host leaves the
    // path empty.
    if (authorityEnd != std::string::npos && rest[authorityEnd] == '/')
        parts.path = rest.substr(authorityEnd, rest.find_first_of("?#", authorityEnd) - authorityEnd);

    std::string portText;
    // Brackets keep the colons of an IPv6 address apart from the port's: "[::1]:2121" gives the
    // host "::1" and the port text "2121". Nothing but a ":" may follow the bracket.
    if (authority.starts_with("[")) {
        auto close = authority.find(']');
        if (close == std::string::npos) return std::nullopt;
        parts.host = authority.substr(1, close - 1);
        std::string after = authority.substr(close + 1);
        if (!after.empty() && after[0] != ':') return std::nullopt;
        if (!after.empty()) portText = after.substr(1);
    } else {
        auto colon = authority.find(':');
        parts.host = authority.substr(0, colon);
        if (colon != std::string::npos) portText = authority.substr(colon + 1);
        // Without brackets a second ":" is ambiguous, so a bare "::1" is refused.
        if (portText.find(':') != std::string::npos) return std::nullopt;
    }
    // A ":" with nothing after it leaves the port unset, as if it had not been written.
    if (!portText.empty()) {
        // Limiting the text to five digits first means stoll cannot overflow; 70000 gets past this
        // test and fails the range test below.
        if (portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        std::int64_t port = std::stoll(portText);
        if (port > 65535) return std::nullopt;
        parts.port = port;
    }
    return parts;
}

// Control characters decoded from escapes would end an FTP command early and start another.
bool hasControlCharacters(const std::string& text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

// The path as a URL reports it: decoded, a trailing slash dropped unless it is the root.
std::string reportedPath(const std::string& rawPath) {
    std::string path = percentDecoded(rawPath);
    // Stops at one character, so "/" and "//" both end as "/".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

void applyPath(const std::string& text, const std::string& rawPath, StartupOptions::URLHost& result) {
    const std::string path = reportedPath(rawPath);
    if (path.empty()) return;
    if (!text.empty() && text.back() == '/') {
        result.setting.remoteInitDir = path;
        return;
    }
    const auto slash = path.rfind('/');
    result.fileName = path.substr(slash == std::string::npos ? 0 : slash + 1);
    std::string folder = slash == std::string::npos ? "" : path.substr(0, slash);
    // For "/a.txt" the part before the slash is empty, yet it means the root and not "no folder
    // given".
    if (folder.empty() && slash == 0) folder = "/";
    if (!folder.empty()) result.setting.remoteInitDir = folder;
}

} // namespace

namespace {
// What a word that is no option may hide: from the first ":" after "//" (or the word's start) to
// the word's last "@", when that "@" comes after the ":". It covers a URL's password also where the
// password holds an unencoded "/", "?" or "#", which the URL's reading cannot tell from the path.
std::optional<std::pair<std::size_t, std::size_t>> wordSecretSpan(const std::string& word) {
    const std::size_t slashes = word.find("//");
    const std::size_t colon = word.find(':', slashes == std::string::npos ? 0 : slashes + 2);
    const std::size_t at = word.rfind('@');
    if (colon == std::string::npos || at == std::string::npos || at <= colon) return std::nullopt;
    return std::make_pair(colon + 1, at - colon - 1);
}

// The master password of the joined spellings "-zSECRET" and "--mpasswd=SECRET" (either case),
// which the parser refuses but which hold the secret all the same; the offset where it starts.
std::optional<std::size_t> joinedMasterPassword(const std::string& option) {
    // Expects lower-cased text. The length test leaves a plain "-z" to the option table, since its
    // secret is the next word.
    if (option.size() > 2 && option.starts_with("-z")) return 2;
    if (option.starts_with("--mpasswd=")) return std::string("--mpasswd=").size();
    return std::nullopt;
}

// An option as a message may quote it: a joined master password hidden.
std::string maskedOption(const std::string& option) {
    const auto offset = joinedMasterPassword(asciiLowercased(option));
    // The offset was found in the lower-cased copy and is applied to the original, which works
    // because lower-casing ASCII letters moves no byte.
    return offset ? option.substr(0, *offset) + "***" : option;
}
} // namespace

// The message is built from the members, since the parameter has been moved from by then. Members
// are initialised in the order of their declaration, so kind_ and argument_ must be declared
// before message_.
StartupOptions::Problem::Problem(Kind kind, std::string argument)
    : kind_(kind), argument_(std::move(argument)), message_(problemMessage(kind_, argument_)) {}

// Drops the words macOS itself may pass to an application: the process serial number, a single
// word, and user-defaults overrides, a name followed by its value. Positions in the result can
// therefore differ from those in the input.
std::vector<std::string> StartupOptions::userArguments(const std::vector<std::string>& arguments) {
    std::vector<std::string> result;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument.starts_with("-psn_")) continue;
        if (argument.starts_with("-NS") || argument.starts_with("-Apple")) {
            ++i; // its value goes with it
            continue;
        }
        result.push_back(argument);
    }
    return result;
}

StartupOptions StartupOptions::parse(const std::vector<std::string>& arguments, std::istream& standardInput) {
    StartupOptions options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (!argument.starts_with("-")) {
            // A later word replaces an earlier one, so the last URL given counts.
            options.url = argument;
            continue;
        }
        const auto& table = optionTable();
        auto found = table.find(asciiLowercased(argument));
        if (found == table.end()) throw Problem(Problem::Kind::unknown, maskedOption(argument));
        const Option& option = found->second;
        if (option.flag) {
            option.flag(options);
            continue;
        }
        if (i + 1 >= arguments.size()) throw Problem(option.missingValue);
        // The next word is taken whatever it looks like: "-s -q" sets the name "-q" and does not
        // set quit.
        option.withValue(options, arguments[++i]);
    }
    // Tested after the loop so that the order of the two on the command line does not matter.
    if (options.setName && options.url) throw Problem(Problem::Kind::both);
    // Comes last, so a command line that is refused consumes no input. The line read replaces a
    // password given by another option, wherever that option stood; an empty stream is reported as
    // a missing password.
    if (options.masterPasswordFromStandardInput) {
        std::optional<std::string> line = firstLine(standardInput);
        if (!line) throw Problem(Problem::Kind::noMasterPassword);
        options.masterPassword = std::move(line);
    }
    return options;
}

// Reads the arguments as parse() does: the value of an option is never a URL, every other word
// that is no option is.
std::vector<StartupOptions::SecretSpan>
StartupOptions::secretSpans(const std::vector<std::string>& arguments) {
    std::vector<SecretSpan> spans;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        if (argument.starts_with("-")) {
            const std::string option = asciiLowercased(argument);
            // Must come before the table lookup, which does not know the joined spellings and
            // would pass over them.
            if (const auto offset = joinedMasterPassword(option)) {
                spans.push_back({index, *offset, argument.size() - *offset});
                continue;
            }
            const auto found = optionTable().find(option);
            const bool takesValue = found != optionTable().end() && found->second.withValue;
            // Unlike parse, this skips an unknown option or a missing value without throwing, so
            // secrets are still found in a command line that parse refuses.
            if (!takesValue || index + 1 >= arguments.size()) continue;
            ++index;
            // Other options' values are stepped over without a span, even when they look like a
            // URL with a password. {"-z", "abc"} gives argument 1, offset 0, length 3.
            if (option == "-z" || option == "--mpasswd") spans.push_back({index, 0, arguments[index].size()});
        } else if (const auto span = wordSecretSpan(argument); span && span->second > 0) {
            spans.push_back({index, span->first, span->second});
        }
    }
    return spans;
}

void StartupOptions::blankSecrets(std::vector<std::string>& arguments) {
    for (const SecretSpan& span : secretSpans(arguments))
        arguments[span.argument].replace(span.offset, span.length, span.length, '*');
}

std::string StartupOptions::maskedURL(const std::string& url) {
    const auto span = wordSecretSpan(url);
    if (!span || span->second == 0) return url;
    // Three stars whatever the length, so the text does not show how long the password is.
    return url.substr(0, span->first) + "***" + url.substr(span->first + span->second);
}

std::optional<StartupOptions::URLHost> StartupOptions::hostFromURL(const std::string& url,
                                                                   const HostSetting& base) {
    URLHost result{base, {}, std::nullopt};
    // The result starts as a copy of the base setting, and what the URL does not mention stays as
    // it was there. The new id keeps it from passing for the base record itself.
    result.setting.id = UUID::make();
    const SchemedURL schemed = withScheme(url);
    const std::string& text = schemed.text;
    if (schemed.protocol) result.setting.sshProtocol = *schemed.protocol;

    const auto parts = splitURL(text);
    if (!parts || parts->host.empty()) return std::nullopt;
    HostSetting& setting = result.setting;
    setting.hostName = parts->host;
    setting.hostAdrs = parts->host;
    if (parts->port) setting.port = *parts->port;
    if (parts->hasUser) setting.userName = percentDecoded(parts->user);
    if (parts->password) result.password = percentDecoded(*parts->password);
    // Reached with an empty name when neither the URL nor the base gives a user, or when the URL
    // has a bare "@". SSH protocols keep the empty name.
    if (setting.userName.empty() && !setting.usesSSH()) {
        setting.userName = "anonymous";
        setting.anonymous = true;
    }
    applyPath(text, parts->path, result);
    // Has to follow the decoding: splitURL sees "%0A" as a valid escape, and only here has it
    // become a line feed.
    if (hasControlCharacters(setting.userName) || hasControlCharacters(result.password) ||
        hasControlCharacters(setting.remoteInitDir) || hasControlCharacters(result.fileName.value_or("")))
        return std::nullopt;
    // The file is downloaded under its own name: "." or ".." would name the folder above.
    if (result.fileName && !SafeName::isSingleComponent(*result.fileName)) return std::nullopt;
    return result;
}

} // namespace qarvo
