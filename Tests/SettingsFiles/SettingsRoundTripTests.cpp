/*
 * Checks that settings exported as INI text come back unchanged through the importer, and that the
 * same keys in the form of a registry export read alike. Sample settings go through write and then
 * import, and expectSameSettings compares the outcome with the sample, adjusted for what the round
 * trip changes by design. registryExport starts from the INI text rather than from the settings,
 * so both readers are fed by one export. The current host 3 passed in write is the number
 * expectSameSettings looks for, so the two must change together.
 */
#include "ExternalTools.h"
#include "SettingsFileSamples.h"
#include "SettingsFiles/RegistryExport.h"
#include "SettingsFiles/SettingsIO.h"
#include "SettingsFiles/SettingsLayout.h"
#include "SettingsFiles/SettingsReader.h"
#include "Text/UTF8Sequence.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace qarvo;
using namespace qarvo::SettingsIO;

namespace {

std::string write(const test::SampleSettings& sample, bool encryptAll, const std::string& master) {
    // A host without an entry in the sample's map gets an empty password, not an error.
    const PasswordSource source = [&](const HostSetting& host) {
        const auto found = sample.passwords.find(host.id);
        return found == sample.passwords.end() ? std::string() : found->second;
    };
    return exportIni(sample.nodes, sample.defaultSetting, sample.options, source, master, encryptAll, 3);
}

ImportedSettings import(const std::string& data, const std::string& master) {
    // The callback gives the master password on attempt 0 and nothing afterwards, so a refused
    // password is not offered a second time.
    return importSettings(data, false, [&](int attempt) -> std::optional<std::string> {
        if (attempt > 0) return std::nullopt;
        return master;
    });
}

void expectSameSettings(const ImportedSettings& read, const test::SampleSettings& sample, bool encryptAll) {
    EXPECT_EQ(read.defaultSetting, sample.defaultSetting);
    EXPECT_EQ(read.nodes, sample.nodes);
    // The encrypt-all choice reaches exportIni apart from the options, so the flag expected back
    // is the one that was passed, not the sample's own.
    Options expected = sample.options;
    expected.encryptAllSettings = encryptAll;
    EXPECT_EQ(read.options, expected);
    auto passwords = sample.passwords;
    for (const auto& entry : flattenTree(sample.nodes)) {
        // An anonymous host reads back with the user's mail address as its password, whatever the
        // sample's map holds for it. Other hosts without an entry come back as present and empty,
        // and groups have no host to look up.
        if (entry.host && entry.host->anonymous) passwords[entry.host->id] = sample.options.userMailAdrs;
        if (entry.host && !passwords.contains(entry.host->id)) passwords[entry.host->id] = "";
    }
    EXPECT_EQ(read.passwords, passwords);
    EXPECT_EQ(read.currentHost, 3);
    EXPECT_EQ(read.version, versionNumber);
}

bool isDecimal(const std::string& text) {
    const std::size_t start = text.starts_with('-') ? 1 : 0;
    // A digit must follow the optional minus: "-1" has size 2 and start 1 and passes, while "" and
    // "-" fail.
    return text.size() > start &&
           std::all_of(text.begin() + start, text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isPlainText(const std::string& bytes) {
    // Where char is signed, the bytes of multi-byte characters are negative; the c >= 0 test keeps
    // them from counting as control characters.
    return UTF8Sequence::isValid(bytes) &&
           std::none_of(bytes.begin(), bytes.end(), [](char c) { return (c >= 0 && c < 0x20) || c == 0x7F; });
}

std::string quoted(const std::string& text) {
    std::string result = "\"";
    for (const char c : text) {
        // Quotes and backslashes get a backslash in front: a"b\c becomes "a\"b\\c".
        if (c == '"' || c == '\\') result += '\\';
        result += c;
    }
    return result + "\"";
}

// The INI data as the Windows registry editor would export the same keys: numbers as dwords,
// plain text as strings, lists as multi-strings, anything else as binary.
std::string registryExport(const std::string& iniData, bool unicode) {
    const RawSettings raw = RawSettings::parseIni(iniData);
    SettingsCipher cipher;
    std::string text = unicode ? "Windows Registry Editor Version 5.00\r\n" : "REGEDIT4\r\n";
    const auto hexList = [](const std::string& bytes) {
        std::string list;
        for (const unsigned char byte : bytes)
            list += (list.empty() ? "" : ",") + test::hexOf(std::string(1, byte));
        return list;
    };
    for (const auto& [section, lines] : raw.ini()) {
        text += "\r\n[HKEY_CURRENT_USER\\Software\\Tolvek\\" + section + "]\r\n";
        RawSettings copy = raw;
        const ConfigKey key(section, copy, cipher);
        for (const auto& line : lines) {
            const std::string name = line.substr(0, line.find('='));
            // The INI text decides whether this is a number; the other kinds are told apart by the
            // bytes that text stands for.
            const std::string value = *key.rawLine(name);
            const std::string bytes = stringOf(*key.readBytes(name));
            std::string data;
            // The order of the cases matters, since a number would pass as plain text too. An
            // empty text, stored as a single NUL, ends in NUL and so becomes hex(7).
            if (isDecimal(value)) {
                char hex[9];
                // The cast wraps negative numbers, so -1 becomes dword:ffffffff. Eight digits and
                // the closing NUL fill the nine chars of hex.
                std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(std::stol(value)));
                data = std::string("dword:") + hex;
            } else if (bytes.ends_with('\0') && UTF8Sequence::isValid(bytes)) {
                // Multi-strings are listed in the export's own encoding, so one NUL gives 00,00 in
                // the Unicode form and 00 in the other. Plain binary is listed unconverted.
                data = "hex(7):" +
                       hexList(unicode ? test::encoded(bytes, "UTF-16LE") : test::encoded(bytes, "CP932"));
            } else if (isPlainText(bytes)) {
                data = quoted(bytes);
            } else {
                data = "hex:" + hexList(bytes);
            }
            text += "\"" + name + "\"=" + data + "\r\n";
        }
    }
    // The byte order mark goes in front after the conversion, because FF FE are already UTF-16LE
    // bytes and must not be converted again.
    return unicode ? "\xFF\xFE" + test::encoded(text, "UTF-16LE") : test::encoded(text, "CP932");
}

} // namespace

TEST(SettingsRoundTrip, EveryFieldSurvivesTheIniFile) {
    const test::SampleSettings sample = test::sampleSettings();
    for (const bool encryptAll : {false, true}) {
        for (const std::string master : {"", "マスター"}) {
            SCOPED_TRACE(std::to_string(encryptAll) + " " + master);
            const std::string data = write(sample, encryptAll, master);
            expectSameSettings(import(data, master), sample, encryptAll);
        }
    }
}

TEST(SettingsRoundTrip, RegistryExportsOfTheSameKeysReadAsTheIniFile) {
    const test::SampleSettings sample = test::sampleSettings();
    const std::string data = write(sample, false, "m");
    const ImportedSettings fromIni = import(data, "m");
    for (const bool unicode : {true, false}) {
        SCOPED_TRACE(unicode ? "UTF-16LE" : "REGEDIT4");
        const std::string exported = registryExport(data, unicode);
        ASSERT_TRUE(isRegistryExport(exported));
        const ImportedSettings fromRegistry = import(exported, "m");
        EXPECT_EQ(fromRegistry.nodes, fromIni.nodes);
        EXPECT_EQ(fromRegistry.defaultSetting, fromIni.defaultSetting);
        EXPECT_EQ(fromRegistry.options, fromIni.options);
        EXPECT_EQ(fromRegistry.passwords, fromIni.passwords);
        // Equality with fromIni would also hold if both readers lost the same field; comparing
        // with the sample rules that out.
        expectSameSettings(fromRegistry, sample, false);
    }
}

// Texts and lists the user emptied where the default (the default host, or the options' defaults)
// has a value come back empty, not as that value; the default host's and a history entry's empty
// local folder still read as the default local path.
TEST(SettingsRoundTrip, EmptiedTextsAndListsStayEmpty) {
    test::SampleSettings sample = test::sampleSettings();
    HostSetting emptied = sample.defaultSetting;
    // Passwords are keyed by id, so the copy takes the id of a newly made host instead of sharing
    // the default host's entry.
    emptied.id = HostSetting().id;
    // The table holds member pointers of several types, and get_if picks out the texts. A text
    // field added to the table is thus emptied here too.
    for (const auto& [name, field] : hostFields())
        if (const auto* text = std::get_if<std::string HostSetting::*>(&field)) emptied.*(*text) = "";
    emptied.hostName = "emptied";
    emptied.localInitDir.clear();
    emptied.bookMark.clear();
    sample.nodes.push_back(HostNode::host(emptied));
    for (const auto& [name, field] : optionFields())
        if (const auto* text = std::get_if<std::string Options::*>(&field)) sample.options.*(*text) = "";
    sample.options.asciiExt.clear();
    // The sample needs at least two history entries for this index.
    HostSetting& entry = sample.options.history[1];
    entry.chmodCmd.clear();
    entry.lsName.clear();
    for (const bool encryptAll : {false, true}) {
        SCOPED_TRACE(encryptAll);
        expectSameSettings(import(write(sample, encryptAll, "m"), "m"), sample, encryptAll);
    }

    test::SampleSettings local = test::sampleSettings();
    // With an empty default path, the comparisons below would also pass for folders that had
    // simply stayed empty.
    ASSERT_FALSE(local.options.defaultLocalPath.empty());
    local.defaultSetting.localInitDir.clear();
    local.options.history[1].localInitDir.clear();
    const ImportedSettings read = import(write(local, false, "m"), "m");
    EXPECT_EQ(read.defaultSetting.localInitDir, local.options.defaultLocalPath);
    EXPECT_EQ(read.options.history[1].localInitDir, local.options.defaultLocalPath);
}
