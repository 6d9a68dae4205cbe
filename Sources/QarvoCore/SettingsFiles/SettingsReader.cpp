/*
 * Reads a whole settings file into ImportedSettings. Reading::run settles the version and the
 * encryption first, because they decide which options key is opened and how old values are
 * adjusted. It then reads options, history, default host and hosts in that order: the options
 * supply the local folder and the anonymous password, and the default host is the template for
 * every host. A missing value leaves its field as preset, so the presets matter as much as the
 * reads. Passwords are kept apart from the hosts, in a map by host id.
 */
#include "SettingsFiles/SettingsReader.h"

#include "SettingsFiles/SettingsIOError.h"
#include "SettingsFiles/SettingsValues.h"
#include "SettingsFiles/TextDecoding.h"

#include <algorithm>
#include <charconv>

namespace qarvo::SettingsIO {
namespace {

// Text-file patterns that files of version 1985 or older did not know yet.
const std::vector<std::string> newerTextPatterns = {
    "*.js", "*.vbs", "*.css", "*.rss",        "*.rdf", "*.xml", "*.xhtml", "*.xht", "*.shtml",    "*.shtm",
    "*.sh", "*.py",  "*.rb",  "*.properties", "*.sql", "*.asp", "*.aspx",  "*.php", "*.htaccess",
};

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A record id as this system makes them: a UUID, for history entries after "history:".
bool isWellFormedId(std::string_view id) {
    if (id.starts_with("history:")) id.remove_prefix(8);
    if (id.size() != 36) return false;
    for (std::size_t i = 0; i < id.size(); ++i) {
        // The hyphens sit between groups of 8, 4, 4, 4 and 12 hex digits, which with the four
        // hyphens makes the 36 characters checked above.
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? id[i] != '-' : !isHexDigit(id[i])) return false;
    }
    return true;
}

// The numbers below `count` of the keys "<base><number>" that the tree holds, ascending. A file
// may claim up to 2^31 entries; only the keys that exist cost anything.
std::vector<std::int64_t> existingKeyNumbers(const RawSettings& raw, const std::string& base,
                                             std::int64_t count) {
    std::vector<std::int64_t> numbers;
    const auto collect = [&](const std::string& path, const std::string& prefix) {
        if (!path.starts_with(prefix)) return;
        const std::string_view digits = std::string_view(path).substr(prefix.size());
        // A leading zero is refused because the callers rebuild the key name from the number:
        // "Host01" would count as 1 and lead to "Host1", a different key.
        if (digits.empty() || (digits.size() > 1 && digits.front() == '0')) return;
        std::int64_t number = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        // Parsing must reach the end of the path, which drops names such as "Host1x" and keys
        // below an entry.
        if (error == std::errc() && end == digits.data() + digits.size() && number < count)
            numbers.push_back(number);
    };
    if (raw.isRegistry()) {
        // For registry data the base is lowercased before the comparison; INI paths are compared
        // exactly as written.
        const std::string prefix = TextDecoding::lowercased(base);
        for (const auto& entry : raw.reg())
            collect(entry.first, prefix);
    } else {
        for (const auto& entry : raw.ini())
            collect(entry.first, base);
    }
    // Sorted as numbers, since text order would put Host10 before Host2. buildHostTree places each
    // host relative to the one before, so a wrong order would change the tree.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// A missing count is taken as 0, and then no numbered key is read even if some exist.
std::int64_t countOf(const ConfigKey& key, const std::string& name) {
    return readIntValue(key, name).value_or(0);
}

// Stores one value according to the type of its field and changes nothing when the value is
// missing. The two halves of the transfer-error mode go to errMode and errNotify instead of the
// host; the caller has to join them.
void readHostField(const ConfigKey& key, const std::string& name, const HostField& field, HostSetting& host,
                   std::int64_t& errMode, std::int64_t& errNotify) {
    // Text fields skip the integer read and fetch their own value in the visitor.
    const auto value =
        std::holds_alternative<std::string HostSetting::*>(field) ? std::nullopt : readIntValue(key, name);
    std::visit(
        [&](const auto& kind) {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, std::string HostSetting::*>) {
                if (auto text = readTextValue(key, name)) host.*kind = std::move(*text);
            } else if constexpr (std::is_same_v<Kind, std::int64_t HostSetting::*>) {
                if (value) host.*kind = *value;
            } else if constexpr (std::is_same_v<Kind, bool HostSetting::*>) {
                if (value) host.*kind = *value != 0;
            } else if constexpr (std::is_same_v<Kind, KanjiCode HostSetting::*>) {
                // A number that stands for no known code becomes noConversion rather than keeping
                // the preset; the host type below likewise falls back to auto_.
                if (value) host.*kind = KanjiCodes::fromRaw(*value).value_or(KanjiCode::noConversion);
            } else if constexpr (std::is_same_v<Kind, HostTypeField>) {
                if (value) host.hostType = HostTypes::fromRaw(*value).value_or(HostType::auto_);
            } else if constexpr (std::is_same_v<Kind, ErrModeField>) {
                if (value) errMode = *value;
            } else {
                if (value) errNotify = *value;
            }
        },
        field);
}

void readWordsInto(const ConfigKey& key, const std::string& name, std::vector<std::int64_t>& words) {
    if (const auto bytes = readBytesValue(key, name)) words = readWords(*bytes, std::move(words));
}

// Column widths of which none is positive mean "nothing saved": the defaults come back.
void readColumnWidths(const ConfigKey& key, const std::string& name, std::vector<std::int64_t>& widths,
                      const std::vector<std::int64_t>& defaults) {
    // An empty list also counts as having no positive width, so it brings the defaults back too.
    readWordsInto(key, name, widths);
    if (std::none_of(widths.begin(), widths.end(), [](std::int64_t width) { return width > 0; }))
        widths = defaults;
}

// Turns an extension list into patterns and skips empty parts: "txt;;c" gives "*.txt" and "*.c".
// Without a further semicolon the end is the text's length, and the next start then lies past it
// and ends the loop.
std::vector<std::string> patternsOfExtensions(const std::string& text) {
    std::vector<std::string> patterns;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(';', start), text.size());
        if (end > start) patterns.push_back("*." + text.substr(start, end - start));
        start = end + 1;
    }
    return patterns;
}

// Starts from default options and overwrites what the key holds. Values that need more than a
// plain name-to-field copy are handled after the table.
Options readOptions(const ConfigKey& key, int version, bool encryptAll) {
    Options options;
    options.encryptAllSettings = encryptAll;
    for (const auto& [name, field] : optionFields())
        readOptionField(key, name, field, options);
    // Window positions, column widths and dialog sizes are taken only from files of at least
    // versionNumber; for older ones the defaults stay.
    if (version >= versionNumber) {
        const std::vector<std::pair<std::string, std::int64_t Options::*>> window = {
            {"WinPosX", &Options::winPosX},       {"WinPosY", &Options::winPosY},
            {"WinWidth", &Options::winWidth},     {"WinHeight", &Options::winHeight},
            {"LocalWidth", &Options::localWidth}, {"TaskHeight", &Options::taskHeight},
            {"SwCmd", &Options::sizing},
        };
        for (const auto& [name, field] : window)
            if (const auto value = readIntValue(key, name)) options.*field = *value;
        const Options defaults;
        readColumnWidths(key, "LocalColm", options.localTabWidth, defaults.localTabWidth);
        readColumnWidths(key, "RemoteColm", options.remoteTabWidth, defaults.remoteTabWidth);
        readWordsInto(key, "Hdlg", options.hostDlgSize);
        readWordsInto(key, "Bdlg", options.bmarkDlgSize);
        readWordsInto(key, "Mdlg", options.mirrorDlgSize);
    }
    // AsciiFile already holds full patterns and wins. Ascii is consulted only when it is missing,
    // and holds bare extensions that must be converted.
    if (auto list = readTextListValue(key, "AsciiFile")) {
        options.asciiExt = std::move(*list);
    } else if (const auto extensions = readTextValue(key, "Ascii")) {
        options.asciiExt = patternsOfExtensions(*extensions);
    }
    // Runs after the list is read, so the patterns are added to the file's own list; one already
    // there is not added twice.
    if (version <= 1985) {
        for (const auto& pattern : newerTextPatterns)
            if (std::find(options.asciiExt.begin(), options.asciiExt.end(), pattern) ==
                options.asciiExt.end())
                options.asciiExt.push_back(pattern);
    }
    if (const auto font = readTextValue(key, "ListFont")) parseListFont(*font, options);
    if (auto user = readTextValue(key, "FwallUser")) options.fwallUser = std::move(*user);
    if (auto pass = readPasswordValue(key, "FwallPass")) options.fwallPass = std::move(*pass);
    if (const auto noSave = readIntValue(key, "NoSave")) options.suppressSave = *noSave != 0;
    return options;
}

// One read of a settings file: the working state that the steps share.
class Reading {
public:
    Reading(const ConfigKey& root, RawSettings& raw, SettingsCipher& cipher)
        : root_(root), raw_(raw), cipher_(cipher) {}

    ImportedSettings run(CheckOutcome outcome) {
        ImportedSettings result;
        const auto stored = readIntValue(root_, "Version");
        // A file without a version is treated as current, so none of the adjustments for old
        // versions apply to it.
        version_ = stored ? static_cast<int>(*stored) : versionNumber;
        bool lookAtEncryptAll = outcome == CheckOutcome::accepted;
        // Below 1980 the INI text is marked as Shift_JIS before the options are read, and
        // EncryptAll is not looked at. From 1980 to 1989 only the second holds; from 1990 on it is
        // checked if the password check was accepted.
        if (stored && version_ < 1980) {
            raw_.iniSJIS = true;
            lookAtEncryptAll = false;
        } else if (stored) {
            lookAtEncryptAll = lookAtEncryptAll && version_ >= 1990;
        }
        const bool encryptAll = lookAtEncryptAll && verifyEncryptAll();
        result.version = version_;

        const auto optionsKey = root_.subKey(encryptAll ? "EncryptedOptions" : "Options");
        // Without an options key the result is plain defaults with the version and the encryption
        // flag filled in.
        if (!optionsKey) {
            result.options.encryptAllSettings = encryptAll;
            cipher_.encryptSettings = false;
            return result;
        }
        result.options = readOptions(*optionsKey, version_, encryptAll);
        // Must be set before history and hosts are read, since an anonymous host gets this address
        // as its password.
        anonymousPassword_ = result.options.userMailAdrs;
        readHistory(*optionsKey, result);
        readDefaultHost(*optionsKey, result);
        readHosts(*optionsKey, result);
        result.currentHost = static_cast<int>(readIntValue(*optionsKey, "CurSet").value_or(0));
        // verifyEncryptAll may have switched this on for the reads above; both returns of run
        // switch it off again.
        cipher_.encryptSettings = false;
        return result;
    }

private:
    // The detector has to read back as the decimal text of EncryptAll, so a flag of 1 needs "1".
    // Any other text means the values cannot be relied on and ends the read with corruptSettings.
    // The detector is read before encryptSettings is changed.
    bool verifyEncryptAll() {
        const std::int64_t encryptAll = readIntValue(root_, "EncryptAll").value_or(0);
        const std::string detector = readPasswordValue(root_, "EncryptAllDetector").value_or("");
        cipher_.encryptSettings = encryptAll == 1;
        if (detector != std::to_string(encryptAll))
            throw SettingsIOError(SettingsIOError::Kind::corruptSettings);
        return encryptAll == 1;
    }

    // Passes on the state shared by all hosts of this read. The one set of used ids spans history,
    // default host and hosts, so an id stored twice is accepted only the first time.
    void readHostValues(const ConfigKey& key, HostSetting& host, std::string& password, bool readPassword) {
        readHostFields(key, host, password, version_, readPassword, anonymousPassword_, usedIds_);
    }

    void readHistory(const ConfigKey& optionsKey, ImportedSettings& result) {
        std::vector<HostSetting> history;
        std::vector<std::string> passwords;
        const std::string base = optionsKey.keyName() + "\\History";
        for (const std::int64_t i : existingKeyNumbers(raw_, base, countOf(optionsKey, "SavedHist"))) {
            const ConfigKey key = optionsKey.child("History" + std::to_string(i));
            HostSetting entry;
            entry.localInitDir = result.options.defaultLocalPath;
            entry.transferType = 0;
            std::string password;
            readHostValues(key, entry, password, true);
            entry.transferType = readIntValue(key, "TrType").value_or(0);
            history.push_back(std::move(entry));
            passwords.push_back(std::move(password));
        }
        const std::int64_t limit = result.options.fileHist;
        // Keeps the entries with the lowest numbers: 12 entries with a limit of 10 leave the first
        // 10. A limit of 0 or less keeps none.
        const std::size_t kept =
            limit > 0 ? std::min<std::size_t>(history.size(), static_cast<std::size_t>(limit)) : 0;
        history.resize(kept);
        // Only the entries kept get their passwords: a cut entry's password would belong to nothing.
        for (std::size_t i = 0; i < kept; ++i)
            result.passwords[history[i].id] = passwords[i];
        // Moved only after the loop above, which still needs the ids.
        result.options.history = std::move(history);
    }

    // Has to run before readHosts, which copies this host and its password. Without a DefaultHost
    // key the host keeps its built-in values and the local folder from the options.
    void readDefaultHost(const ConfigKey& optionsKey, ImportedSettings& result) {
        HostSetting host;
        host.localInitDir = result.options.defaultLocalPath;
        std::string password;
        if (const auto key = optionsKey.subKey("DefaultHost")) {
            if (auto name = readTextValue(*key, "HostName")) host.hostName = std::move(*name);
            // Read before the other values because it decides whether a stored password is looked
            // up.
            if (const auto anonymous = readIntValue(*key, "Anonymous")) host.anonymous = *anonymous == 1;
            readHostValues(*key, host, password, !host.anonymous);
            // The writer records "Last" here too; reading it keeps the default host whole.
            if (const auto last = readIntValue(*key, "Last")) host.lastDir = *last != 0;
            if (auto marks = readTextListValue(*key, "Bmarks")) host.bookMark = std::move(*marks);
        }
        result.passwords[host.id] = password;
        defaultPassword_ = password;
        result.defaultSetting = std::move(host);
    }

    // Each host starts as a copy of the default host, so a value missing from its key is inherited
    // from there.
    void readHosts(const ConfigKey& optionsKey, ImportedSettings& result) {
        std::vector<std::pair<int, HostSetting>> entries;
        std::vector<std::string> passwords;
        const std::string base = optionsKey.keyName() + "\\Host";
        for (const std::int64_t i : existingKeyNumbers(raw_, base, countOf(optionsKey, "SetNum"))) {
            const ConfigKey key = optionsKey.child("Host" + std::to_string(i));
            HostSetting host = result.defaultSetting;
            // The copy must not keep the default host's id: passwords are stored by id, and the
            // hosts would overwrite each other's.
            host.id = HostSetting().id;
            std::string password = defaultPassword_;
            // These presets for old files come before the host's own values are read, so a value
            // in the file still wins over them.
            if (version_ <= 1920) {
                host.pasv = false;
                host.listCmdOnly = false;
            }
            if (version_ <= 1979) host.nameKanjiCode = KanjiCode::sjis;
            const int set = static_cast<int>(readIntValue(key, "Set").value_or(0));
            if (auto name = readTextValue(key, "HostName")) host.hostName = std::move(*name);
            if (const auto anonymous = readIntValue(key, "Anonymous")) host.anonymous = *anonymous == 1;
            readHostValues(key, host, password, !host.anonymous);
            if (const auto last = readIntValue(key, "Last")) host.lastDir = *last != 0;
            if (auto marks = readTextListValue(key, "Bmarks")) host.bookMark = std::move(*marks);
            // Bit 15 marks a group, as in 0x8001; a group becomes a plain named node, so no
            // password is stored for it.
            if ((set & 0xFFFF & groupFlag) == 0) result.passwords[host.id] = password;
            entries.emplace_back(set, std::move(host));
        }
        result.nodes = buildHostTree(entries);
    }

    const ConfigKey& root_;
    RawSettings& raw_;
    SettingsCipher& cipher_;
    int version_ = versionNumber;
    std::string anonymousPassword_;
    std::string defaultPassword_;
    std::set<std::string> usedIds_;
};

} // namespace

// A new Reading is made for each call, so used ids and inherited passwords do not carry over. The
// call may change raw and cipher, and it passes on SettingsIOError from the encryption check and
// the tree building.
ImportedSettings readSettings(const ConfigKey& root, RawSettings& raw, SettingsCipher& cipher,
                              CheckOutcome outcome) {
    return Reading(root, raw, cipher).run(outcome);
}

void readOptionField(const ConfigKey& key, const std::string& name, const OptionField& field,
                     Options& options) {
    std::visit(
        [&](const auto& kind) {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, std::string Options::*>) {
                if (auto text = readTextValue(key, name)) options.*kind = std::move(*text);
            } else if constexpr (std::is_same_v<Kind, std::vector<std::string> Options::*>) {
                if (auto list = readTextListValue(key, name)) options.*kind = std::move(*list);
            } else if constexpr (std::is_same_v<Kind, ViewerField>) {
                auto text = readTextValue(key, name);
                // The index comes from the table, while the list belongs to the options, so its
                // size is checked before writing.
                if (text && kind.index < options.viewerName.size())
                    options.viewerName[kind.index] = std::move(*text);
            } else {
                const auto value = readIntValue(key, name);
                if (!value) return;
                if constexpr (std::is_same_v<Kind, std::int64_t Options::*>) {
                    options.*kind = *value;
                } else if constexpr (std::is_same_v<Kind, bool Options::*>) {
                    options.*kind = *value != 0;
                } else if constexpr (std::is_same_v<Kind, CharField>) {
                    // Takes only Unicode scalar values: 65 becomes "A", while 0, surrogates such
                    // as 0xD800 and numbers above 0x10FFFF leave the option as it was.
                    if (*value > 0 && *value <= 0x10FFFF && (*value < 0xD800 || *value > 0xDFFF))
                        options.*kind.field =
                            TextDecoding::utf8Of(std::u32string(1, static_cast<char32_t>(*value)));
                } else if constexpr (std::is_same_v<Kind, ByteField>) {
                    // Higher bits are dropped, so 0x101 is stored as 1.
                    options.*kind.field = *value & 0xFF;
                } else {
                    // The option is a flag: 1 sets it, and 3 or any other number clears it.
                    options.listReport = *value == 1;
                }
            }
        },
        field);
}

// Overwrites the values a caller has preset in host and password. The version adjustments come
// after the fields they depend on, and the id is settled last.
void readHostFields(const ConfigKey& key, HostSetting& host, std::string& password, int version,
                    bool readPassword, const std::string& anonymousPassword, std::set<std::string>& usedIds) {
    // Splitting the preset mode first lets a file change just one half. With preset 2, which is
    // {2, 0}, a lone ErrMode of 3 joins to 3 and a lone ErrNotify of 1 joins to 0.
    auto [errMode, errNotify] = splitTransferErrorMode(host.transferErrorMode);
    std::int64_t mode = errMode, notify = errNotify;
    for (const auto& [name, field] : hostFields())
        readHostField(key, name, field, host, mode, notify);
    host.transferErrorMode = joinTransferErrorMode(mode, notify);
    if (version < 1983 && host.kanjiCode == KanjiCode::utf8n) host.kanjiCode = KanjiCode::utf8bom;
    if (auto local = readTextValue(key, "LocalDir")) host.localInitDir = std::move(*local);
    if (const auto sort = readBytesValue(key, "Sort")) {
        std::int64_t HostSetting::*const order[] = {&HostSetting::sortRemoteDir, &HostSetting::sortRemoteFile,
                                                    &HostSetting::sortLocalDir, &HostSetting::sortLocalFile};
        // The bytes are remote folders, remote files, local folders and local files, in that
        // order. A shorter value sets only the first ones, and extra bytes are ignored.
        for (std::size_t i = 0; i < std::min<std::size_t>(4, sort->size()); ++i)
            host.*order[i] = (*sort)[i];
    }
    // An anonymous host takes the given address. Otherwise a stored password replaces the preset,
    // and a missing one leaves it, which is how hosts inherit the default host's password.
    if (!readPassword) {
        password = anonymousPassword;
    } else if (auto stored = readPasswordValue(key, "Password")) {
        password = std::move(*stored);
    }
    // Placed after the table pass because it needs the final thread count; it overrides a
    // ReuseCmdSkt read from the file.
    if (version < 1985 && host.maxThreadCount > 1) host.reuseCmdSkt = false;

    // This table has no transfer-error entries, so mode and notify are passed only to fit the
    // call; they were joined above.
    for (const auto& [name, field] : extraHostFields())
        readHostField(key, name, field, host, mode, notify);
    const auto id = readTextValue(key, "HostId");
    // A malformed or already used id is ignored and the host keeps the one it came with. If two
    // hosts store the same id, the first gets it, and their passwords stay separate.
    if (id && isWellFormedId(*id) && !usedIds.contains(*id)) host.id = *id;
    usedIds.insert(host.id);
}

// The text is kept even when it cannot be parsed, while name and size change only if both can be
// read. A height of -12 gives 12 * 72 / 96 = 9 points, the value fontDescription compares before
// reusing the text.
void parseListFont(const std::string& text, Options& options) {
    options.listLogFont = text;
    const auto fields = logFontFields(text);
    if (!fields) return;
    const auto height = logFontHeight((*fields)[0]);
    if (!height) return;
    options.listFontName = (*fields)[13];
    options.listFontSize = static_cast<double>(*height) * 72 / 96;
}

} // namespace qarvo::SettingsIO
