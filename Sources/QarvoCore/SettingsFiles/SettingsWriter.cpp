/*
 * Builds a whole settings file in memory and returns it as INI text. writeSettings first writes
 * the root values that let a reader check the master password, then turns the scramble on and
 * fills one options key with the options, the history, the default host and the flattened host
 * tree. All steps share one RawSettings and one cipher, whose salt and scramble state make their
 * order binding. Hosts are stored as differences: the default host and history entries against a
 * newly built HostSetting, the tree's hosts against the default host. A change to either base
 * therefore changes which values appear in the file.
 */
#include "SettingsFiles/SettingsWriter.h"

#include "SettingsFiles/SettingsValues.h"
#include "SettingsFiles/TextDecoding.h"

namespace qarvo::SettingsIO {
namespace {

// Used both for the stored "CredentialStretch" and for computing the check value, which have to
// agree.
constexpr int checkStretch = 65535;
constexpr std::size_t saltLength = 16;

// The first Unicode scalar of the text, 0 for an empty text.
std::int64_t firstScalar(const std::string& text) {
    // Decoding first makes a character of several bytes count as one number: "é" gives 233, not
    // its first byte 195.
    const std::u32string scalars = TextDecoding::scalarsOf(text);
    return scalars.empty() ? 0 : static_cast<std::int64_t>(scalars.front());
}

std::string errModeText(std::int64_t mode) {
    return std::to_string(splitTransferErrorMode(mode).first);
}
std::string errNotifyText(std::int64_t mode) {
    return std::to_string(splitTransferErrorMode(mode).second);
}

// Writes the row's value of `host` when it differs from the base's, compared in the field's type
// ("ErrMode" and "ErrNotify" in their written form).
void writeHostFieldIfChanged(ConfigKey& key, const std::string& name, const HostField& field,
                             const HostSetting& host, const HostSetting& base) {
    // The branch is picked at compile time from the kind of member the table row holds. The last
    // branch takes whatever is left, now the "ErrNotify" row, so a new kind of row needs its own
    // branch before it.
    std::visit(
        [&](const auto& kind) {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, std::string HostSetting::*>) {
                if (host.*kind != base.*kind) writeTextValue(key, name, host.*kind);
            } else if constexpr (std::is_same_v<Kind, std::int64_t HostSetting::*>) {
                if (host.*kind != base.*kind) writeIntValue(key, name, host.*kind);
            } else if constexpr (std::is_same_v<Kind, bool HostSetting::*>) {
                if (host.*kind != base.*kind) writeIntValue(key, name, host.*kind ? 1 : 0);
            } else if constexpr (std::is_same_v<Kind, KanjiCode HostSetting::*>) {
                if (host.*kind != base.*kind) writeIntValue(key, name, KanjiCodes::rawValue(host.*kind));
            } else if constexpr (std::is_same_v<Kind, HostTypeField>) {
                if (host.hostType != base.hostType)
                    writeIntValue(key, name, HostTypes::rawValue(host.hostType));
            } else if constexpr (std::is_same_v<Kind, ErrModeField>) {
                // Both rows come from the one transferErrorMode, so each compares only its own
                // half; a change in the other half alone writes nothing here.
                if (errModeText(host.transferErrorMode) != errModeText(base.transferErrorMode))
                    writeIntValue(key, name, splitTransferErrorMode(host.transferErrorMode).first);
            } else {
                if (errNotifyText(host.transferErrorMode) != errNotifyText(base.transferErrorMode))
                    writeIntValue(key, name, splitTransferErrorMode(host.transferErrorMode).second);
            }
        },
        field);
}

Bytes sortBytes(const HostSetting& host) {
    // The order is fixed by position: remote folders, remote files, local folders, local files,
    // one byte each.
    return {static_cast<std::uint8_t>(host.sortRemoteDir), static_cast<std::uint8_t>(host.sortRemoteFile),
            static_cast<std::uint8_t>(host.sortLocalDir), static_cast<std::uint8_t>(host.sortLocalFile)};
}

// The salt, check value and encrypt-all values of the root key, written while the scramble is off.
void writeRootValues(ConfigKey& root, SettingsCipher& cipher, bool encryptAll) {
    // The order matters: the cipher must have its salt before checkHash and before the first
    // password is encoded.
    writeIntValue(root, "Version", versionNumber);
    const Bytes random = exportRandom(saltLength);
    std::string checkName;
    int stretch = 0;
    if (encryptAll) {
        // With encrypt-all all 16 random bytes are the salt, and the cipher gets the same bytes
        // that are stored.
        cipher.setSaltBytes(random);
        writeBytesValue(root, "CredentialSalt1", random);
        writeIntValue(root, "CredentialStretch", checkStretch);
        checkName = "CredentialCheck1";
        stretch = checkStretch;
    } else {
        // Without encrypt-all only the first four bytes count, low byte first: 01 00 00 80 gives
        // -2147483647. The top byte is made unsigned before its shift so that it cannot overflow a
        // signed int.
        const auto salt =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(random[0]) | random[1] << 8 |
                                      random[2] << 16 | static_cast<std::uint32_t>(random[3]) << 24);
        cipher.setSalt(salt);
        writeIntValue(root, "CredentialSalt", salt);
        checkName = "CredentialCheck";
    }
    // `stretch` is still 0 without encrypt-all, and that case stores no "CredentialStretch"
    // either.
    writeTextValue(root, checkName, cipher.checkHash(stretch));
    writeIntValue(root, "EncryptAll", encryptAll ? 1 : 0);
    // Stored in the password form, unlike the plain number in "EncryptAll" just before it.
    writePasswordValue(root, "EncryptAllDetector", encryptAll ? "1" : "0");
}

void writeOptionValues(ConfigKey& key, const Options& options) {
    // The table covers the options that map to one field each; the values after it need a fixed
    // word count, a derived text or a condition. Nothing is compared with a default, so every
    // option is written.
    for (const auto& [name, field] : optionFields())
        writeOptionField(key, name, field, options);
    writeIntValue(key, "WinPosX", options.winPosX);
    writeIntValue(key, "WinPosY", options.winPosY);
    writeIntValue(key, "WinWidth", options.winWidth);
    writeIntValue(key, "WinHeight", options.winHeight);
    writeIntValue(key, "LocalWidth", options.localWidth);
    writeIntValue(key, "TaskHeight", options.taskHeight);
    writeIntValue(key, "SwCmd", options.sizing);
    // The counts fix the stored length whatever the array holds: three widths would be written as
    // four words, the last one 0.
    writeWordsValue(key, "LocalColm", options.localTabWidth, 4);
    writeWordsValue(key, "RemoteColm", options.remoteTabWidth, 6);
    key.writeStringList("AsciiFile", options.asciiExt);
    writeTextValue(key, "ListFont", fontDescription(options));
    // When the user is not to be saved, both values are still written, but empty, so neither the
    // name nor the password reaches the file.
    writeTextValue(key, "FwallUser", options.fwallNoSaveUser ? std::string() : options.fwallUser);
    writePasswordValue(key, "FwallPass", options.fwallNoSaveUser ? std::string() : options.fwallPass);
    writeWordsValue(key, "Hdlg", options.hostDlgSize, 2);
    writeWordsValue(key, "Bdlg", options.bmarkDlgSize, 2);
    writeWordsValue(key, "Mdlg", options.mirrorDlgSize, 2);
}

void writeHistory(ConfigKey& optionsKey, const Options& options, const PasswordSource& password) {
    // History entries are compared with built-in values, not with the default host, so editing the
    // default host does not alter how they are stored.
    const HostSetting base;
    for (std::size_t i = 0; i < options.history.size(); ++i) {
        const HostSetting& entry = options.history[i];
        ConfigKey key = optionsKey.child("History" + std::to_string(i));
        // The password is passed on for anonymous entries too, unlike for the default host and the
        // tree's hosts.
        writeHostFields(key, entry, base, password(entry), EmptyLocalDir::isDefault);
        writeIntValue(key, "TrType", entry.transferType);
    }
    // Keys are numbered from 0, so a count of 3 stands for "History0" to "History2".
    writeIntValue(optionsKey, "SavedHist", static_cast<std::int64_t>(options.history.size()));
}

// The values after the host table that the default host and every host carry.
void writeHostTail(ConfigKey& key, const HostSetting& host, const HostSetting& base) {
    if (host.anonymous != base.anonymous) writeIntValue(key, "Anonymous", host.anonymous ? 1 : 0);
    if (host.lastDir != base.lastDir) writeIntValue(key, "Last", host.lastDir ? 1 : 0);
    // Bookmarks are written without a comparison, even when they equal those of the base.
    key.writeStringList("Bmarks", host.bookMark);
}

std::optional<std::string> passwordUnlessAnonymous(const HostSetting& host, const PasswordSource& password) {
    // No value makes writeHostFields leave "Password" out, whereas an empty string would store an
    // encoded empty password.
    if (host.anonymous) return std::nullopt;
    return password(host);
}

void writeDefaultHost(ConfigKey& optionsKey, const HostSetting& defaultSetting,
                      const PasswordSource& password) {
    // The default host cannot be its own base, so it is stored as differences from a newly built
    // HostSetting.
    const HostSetting base;
    ConfigKey key = optionsKey.child("DefaultHost");
    writeIntValue(key, "Set", 0);
    if (defaultSetting.hostName != base.hostName) writeTextValue(key, "HostName", defaultSetting.hostName);
    writeHostFields(key, defaultSetting, base, passwordUnlessAnonymous(defaultSetting, password),
                    EmptyLocalDir::isDefault);
    writeHostTail(key, defaultSetting, base);
}

void writeHosts(ConfigKey& optionsKey, const std::vector<HostNode>& nodes, const HostSetting& defaultSetting,
                const PasswordSource& password) {
    // The tree becomes one numbered list, and `set` is stored with each entry as flattenTree gave
    // it. Entries must keep that order, since the key names come from their position.
    const auto entries = flattenTree(nodes);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const FlatEntry& entry = entries[i];
        ConfigKey key = optionsKey.child("Host" + std::to_string(i));
        writeIntValue(key, "Set", entry.set);
        // A name equal to the default host's is left out, like any other unchanged value.
        if (entry.name != defaultSetting.hostName) writeTextValue(key, "HostName", entry.name);
        // An entry without a host ends here with at most "Set" and "HostName".
        if (!entry.host) continue;
        // An empty local folder is written as present here; as missing, it would not be kept apart
        // from an unset one.
        writeHostFields(key, *entry.host, defaultSetting, passwordUnlessAnonymous(*entry.host, password),
                        EmptyLocalDir::isEmpty);
        writeHostTail(key, *entry.host, defaultSetting);
    }
    // Counts entries without a host as well, because they use up numbers too.
    writeIntValue(optionsKey, "SetNum", static_cast<std::int64_t>(entries.size()));
}

} // namespace

Bytes exportRandom(std::size_t count) {
    return SettingsCipher::systemRandom(count);
}

std::string exportIni(const std::vector<HostNode>& nodes, const HostSetting& defaultSetting,
                      const Options& options, const PasswordSource& password,
                      const std::string& masterPassword, std::optional<bool> encryptAll, int currentHost) {
    return writeSettings(nodes, defaultSetting, options, password, masterPassword, encryptAll, currentHost);
}

std::string writeSettings(const std::vector<HostNode>& nodes, const HostSetting& defaultSetting,
                          const Options& options, const PasswordSource& password,
                          const std::string& masterPassword, std::optional<bool> encryptAll,
                          int currentHost) {
    RawSettings raw;
    SettingsCipher cipher;
    // Set before anything is written, as the check value and the encoded passwords depend on it.
    cipher.setMasterPassword(masterPassword);
    cipher.random = exportRandom;
    ConfigKey root(RawSettings::rootKey, raw, cipher);
    // An explicit choice wins, even `false` over an option that is on.
    const bool encrypted = encryptAll.value_or(options.encryptAllSettings);
    writeRootValues(root, cipher, encrypted);

    // Turned on only after the root values, which a reader needs in plain form before it can
    // unscramble the rest.
    cipher.encryptSettings = encrypted;
    ConfigKey optionsKey = root.child(encrypted ? "EncryptedOptions" : "Options");
    // With saving suppressed this is the only value below the root; the options, history and hosts
    // are all left out.
    writeIntValue(optionsKey, "NoSave", options.suppressSave ? 1 : 0);
    if (!options.suppressSave) {
        writeOptionValues(optionsKey, options);
        writeHistory(optionsKey, options, password);
        writeDefaultHost(optionsKey, defaultSetting, password);
        writeHosts(optionsKey, nodes, defaultSetting, password);
        writeIntValue(optionsKey, "CurSet", currentHost);
    }
    cipher.encryptSettings = false;
    return raw.serializeIni();
}

void writeHostFields(ConfigKey& key, const HostSetting& host, const HostSetting& base,
                     const std::optional<std::string>& password, EmptyLocalDir emptyLocalDir) {
    // Only the two table loops compare with `base`. "LocalDir", "Sort" and "HostId" are written
    // each time, and "Password" whenever one is given.
    for (const auto& [name, field] : hostFields())
        writeHostFieldIfChanged(key, name, field, host, base);
    if (emptyLocalDir == EmptyLocalDir::isDefault)
        writeTextOrDefault(key, "LocalDir", host.localInitDir);
    else
        writeTextValue(key, "LocalDir", host.localInitDir);
    if (password) writePasswordValue(key, "Password", *password);
    writeBytesValue(key, "Sort", sortBytes(host));
    for (const auto& [name, field] : extraHostFields())
        writeHostFieldIfChanged(key, name, field, host, base);
    writeTextValue(key, "HostId", host.id);
}

void writeOptionField(ConfigKey& key, const std::string& name, const OptionField& field,
                      const Options& options) {
    std::visit(
        [&](const auto& kind) {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, std::string Options::*>) {
                writeTextValue(key, name, options.*kind);
            } else if constexpr (std::is_same_v<Kind, std::int64_t Options::*>) {
                writeIntValue(key, name, options.*kind);
            } else if constexpr (std::is_same_v<Kind, bool Options::*>) {
                writeIntValue(key, name, options.*kind ? 1 : 0);
            } else if constexpr (std::is_same_v<Kind, std::vector<std::string> Options::*>) {
                key.writeStringList(name, options.*kind);
            } else if constexpr (std::is_same_v<Kind, CharField>) {
                // A character option is stored as its code number: "A" gives 65, an empty text 0.
                writeIntValue(key, name, firstScalar(options.*kind.field));
            } else if constexpr (std::is_same_v<Kind, ByteField>) {
                // Keeps the low eight bits: 300 is stored as 44 and -1 as 255.
                writeIntValue(key, name, options.*kind.field & 0xFF);
            } else if constexpr (std::is_same_v<Kind, ViewerField>) {
                const auto& viewers = options.viewerName;
                // An index past the end of the list counts as an empty viewer, so a short list
                // still yields a value for each row.
                std::string text = kind.index < viewers.size() ? viewers[kind.index] : std::string();
                // Only the first viewer has a fallback; the others may stay empty.
                if (kind.index == 0 && text.empty()) text = "notepad";
                writeTextValue(key, name, text);
            } else {
                writeIntValue(key, name, options.listReport ? 1 : 3);
            }
        },
        field);
}

} // namespace qarvo::SettingsIO
