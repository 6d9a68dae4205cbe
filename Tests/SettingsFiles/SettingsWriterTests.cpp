/*
 * Checks the exported INI text value by value instead of importing it again. The tests build
 * settings in memory and export them, and Written parses the text to tell which names a section
 * holds, in which order and with what stored text. Name lists are compared whole, so an added,
 * missing or moved value fails a test even when its content is right. The local write helper
 * supplies empty passwords; the test of the password source therefore calls exportIni itself.
 */
#include "SettingsFileSamples.h"
#include "SettingsFiles/MasterPasswordCheck.h"
#include "SettingsFiles/SettingsWriter.h"

#include <gtest/gtest.h>
#include <set>

using namespace qarvo;
using namespace qarvo::SettingsIO;

namespace {

struct Written {
    explicit Written(const std::string& data) : raw(RawSettings::parseIni(data)) {}

    // The value names of a section, in order.
    std::vector<std::string> names(const std::string& section) const {
        std::vector<std::string> result;
        // A section that was not written makes at() throw, which fails the test.
        for (const auto& line : raw.ini().at(section))
            result.push_back(line.substr(0, line.find('=')));
        return result;
    }
    std::optional<std::string> value(const std::string& section, const std::string& name) const {
        // The key works on a copy and a fresh cipher, so this method can stay const. The text
        // comes back with its escapes as stored, which is why the tests compare with \00 or \FF.
        SettingsCipher cipher;
        RawSettings copy = raw;
        return ConfigKey(section, copy, cipher).rawLine(name);
    }
    RawSettings raw;
};

std::string noPassword(const HostSetting&) {
    return {};
}

// encryptAll defaults to false, not to nullopt: the options' own encryptAllSettings decides just
// when a caller passes nullopt.
std::string write(const std::vector<HostNode>& nodes, const HostSetting& defaultSetting,
                  const Options& options, std::optional<bool> encryptAll = false,
                  const std::string& master = "") {
    return exportIni(nodes, defaultSetting, options, noPassword, master, encryptAll, 0);
}

} // namespace

TEST(SettingsWriter, RootValuesFollowTheEncryptAllChoice) {
    // The same options, with encryption chosen, are exported twice: nullopt lets them decide, and
    // an explicit false overrules them.
    Options options;
    options.encryptAllSettings = true;
    const Written chosenByOptions(write({}, HostSetting(), options, std::nullopt, "master"));
    // This export has a master password and encrypts everything; its salt and check names end in
    // 1, with CredentialStretch between them. The export further down has neither, and there the
    // names lack the 1 and no stretch value is written.
    EXPECT_EQ(chosenByOptions.names("Qarvo"),
              (std::vector<std::string>{"Version", "CredentialSalt1", "CredentialStretch", "CredentialCheck1",
                                        "EncryptAll", "EncryptAllDetector"}));
    EXPECT_EQ(chosenByOptions.value("Qarvo", "CredentialStretch"), "65535");
    EXPECT_EQ(chosenByOptions.value("Qarvo", "EncryptAll"), "1");
    EXPECT_TRUE(chosenByOptions.raw.hasKey(R"(Qarvo\EncryptedOptions)"));
    EXPECT_FALSE(chosenByOptions.raw.hasKey(R"(Qarvo\Options)"));

    const Written explicitOff(write({}, HostSetting(), options, false));
    EXPECT_EQ(explicitOff.names("Qarvo"),
              (std::vector<std::string>{"Version", "CredentialSalt", "CredentialCheck", "EncryptAll",
                                        "EncryptAllDetector"}));
    EXPECT_EQ(explicitOff.value("Qarvo", "Version"), "5700");
    EXPECT_TRUE(explicitOff.raw.hasKey(R"(Qarvo\Options)"));

    // The check value verifies with the master password it was made with; an empty one stands for
    // the built-in default.
    for (const auto& [data, master] :
         {std::pair{write({}, HostSetting(), options, std::nullopt, "master"), "master"},
          std::pair{write({}, HostSetting(), options, false, ""), ""}}) {
        RawSettings raw = RawSettings::parseIni(data);
        SettingsCipher cipher;
        // Both checks read the same data, so the changed master password alone turns accepted into
        // wrongPassword.
        cipher.setMasterPassword(master);
        EXPECT_EQ(checkMasterPassword(ConfigKey("Qarvo", raw, cipher), cipher), CheckOutcome::accepted);
        cipher.setMasterPassword("other");
        EXPECT_EQ(checkMasterPassword(ConfigKey("Qarvo", raw, cipher), cipher), CheckOutcome::wrongPassword);
    }
}

TEST(SettingsWriter, NoSaveLeavesOnlyTheRootAndTheFlag) {
    Options options;
    options.suppressSave = true;
    // A history entry and a host are supplied so that their absence from the file shows
    // suppressSave holding them back. The two sections left are Qarvo and its Options key.
    options.history = {HostSetting()};
    const Written written(write({HostNode::host(HostSetting())}, HostSetting(), options));
    EXPECT_EQ(written.raw.ini().size(), 2u);
    EXPECT_EQ(written.raw.ini().at(R"(Qarvo\Options)"), std::vector<std::string>{"NoSave=1"});

    const Written scrambled(write({}, HostSetting(), options, true));
    // The size is asserted first because the next line indexes the single entry. Under encryption
    // that entry must not be readable as NoSave=1.
    ASSERT_EQ(scrambled.raw.ini().at(R"(Qarvo\EncryptedOptions)").size(), 1u);
    EXPECT_NE(scrambled.raw.ini().at(R"(Qarvo\EncryptedOptions)")[0], "NoSave=1");
}

TEST(SettingsWriter, HostKeysHoldWhatDiffersFromTheDefaultHost) {
    HostSetting defaultHost;
    defaultHost.transferErrorMode = 3;
    // Each host is a copy of the default host with one field changed, so the differences between
    // the name lists below can be traced to that field.
    HostSetting nameOnly = defaultHost;
    nameOnly.hostName = "only the name";
    HostSetting anonymous = defaultHost;
    anonymous.anonymous = true;
    HostSetting errors = defaultHost;
    errors.transferErrorMode = 2;
    HostSetting notify = defaultHost;
    notify.transferErrorMode = 0;
    Options options;
    options.history = {HostSetting()};
    const Written written(write({HostNode::host(nameOnly), HostNode::host(anonymous), HostNode::host(errors),
                                 HostNode::host(notify), HostNode::group("")},
                                defaultHost, options));
    const std::string key = R"(Qarvo\Options\Host)";
    using Names = std::vector<std::string>;
    // HostName is here because it differs from the default host. The other names are written
    // although this host has the same values.
    EXPECT_EQ(written.names(key + "0"),
              (Names{"Set", "HostName", "LocalDir", "Password", "Sort", "HostId", "Bmarks"}));
    // Anonymous is written and Password is not; for such a host the source is not asked for a
    // password either.
    EXPECT_EQ(written.names(key + "1"), (Names{"Set", "LocalDir", "Sort", "HostId", "Anonymous", "Bmarks"}));
    EXPECT_EQ(written.names(key + "2"),
              (Names{"Set", "ErrMode", "LocalDir", "Password", "Sort", "HostId", "Bmarks"}));
    EXPECT_EQ(written.value(key + "2", "ErrMode"), "2");
    // Against a default of 3, mode 0 needs both ErrMode and ErrNotify, while mode 2 above needs
    // ErrMode alone.
    EXPECT_EQ(written.names(key + "3"),
              (Names{"Set", "ErrMode", "ErrNotify", "LocalDir", "Password", "Sort", "HostId", "Bmarks"}));
    EXPECT_EQ(written.names(key + "4"), (Names{"Set"}));
    // A group without a name is reduced to Set, and 32768 is 0x8000, bit 15 alone.
    EXPECT_EQ(written.value(key + "4", "Set"), "32768");
    EXPECT_EQ(written.value(key + "0", "Sort"), R"(\FF\FF\FF\FF)");
    EXPECT_EQ(written.value(key + "0", "HostId"), nameOnly.id);
    EXPECT_EQ(written.names(R"(Qarvo\Options\DefaultHost)"),
              (Names{"Set", "ErrMode", "ErrNotify", "LocalDir", "Password", "Sort", "HostId", "Bmarks"}));
    // A history entry has no Set, unlike the host keys, and carries TrType.
    EXPECT_EQ(written.names(R"(Qarvo\Options\History0)"),
              (Names{"LocalDir", "Password", "Sort", "HostId", "TrType"}));
    EXPECT_EQ(written.value(R"(Qarvo\Options)", "SavedHist"), "1");
    // The group counts as well: four hosts and one group make 5, for the keys Host0 to Host4.
    EXPECT_EQ(written.value(R"(Qarvo\Options)", "SetNum"), "5");
    EXPECT_EQ(written.value(R"(Qarvo\Options)", "CurSet"), "0");
}

TEST(SettingsWriter, TransferErrorModeBelowAnotherDefault) {
    HostSetting defaultHost;
    defaultHost.transferErrorMode = 0;
    HostSetting host = defaultHost;
    // Going from the default's 0 to 1 shows in ErrNotify alone, written as 0. ErrMode is left out,
    // so its absence does not mean that the host has the default's mode.
    host.transferErrorMode = 1;
    const Written written(write({HostNode::host(host)}, defaultHost, Options()));
    EXPECT_EQ(written.value(R"(Qarvo\Options\Host0)", "ErrNotify"), "0");
    EXPECT_FALSE(written.value(R"(Qarvo\Options\Host0)", "ErrMode"));
}

TEST(SettingsWriter, OptionValuesInTheirKinds) {
    Options options;
    options.viewerName = {};
    options.transMode = "X";
    options.fwallDelimiter = "@";
    options.sortLocalFile = -1;
    options.localTabWidth = {1, 2};
    const Written written(write({}, HostSetting(), options));
    const std::string key = R"(Qarvo\Options)";
    // An empty first viewer is written as notepad, whereas the second and third stay empty.
    EXPECT_EQ(written.value(key, "Viewer"), "notepad");
    // An empty text as one NUL: present and empty, where "Name=" would read as missing.
    EXPECT_EQ(written.value(key, "Viewer2"), "\\00");
    EXPECT_EQ(written.value(key, "Viewer3"), "\\00");
    // One-character texts are stored as character codes: X is 88 and @ is 64. An empty delimiter
    // becomes 0, as checked at the end.
    EXPECT_EQ(written.value(key, "TrType"), "88");
    EXPECT_EQ(written.value(key, "FwallDel"), "64");
    // The -1 is stored as an unsigned byte, 256 - 1 = 255.
    EXPECT_EQ(written.value(key, "LFsort"), "255");
    // Widths are 32-bit little-endian numbers: 1 gives 01 00 00 00, 2 gives 02 00 00 00, and two
    // unset ones fill the value up to 16 bytes with zeros.
    EXPECT_EQ(written.value(key, "LocalColm"), R"(\01\00\00\00\02\00\00\00\00\00\00\00\00\00\00\00)");
    EXPECT_EQ(written.value(key, "ListType"), "1");
    EXPECT_EQ(written.value(key, "ListFont"), "\\00");
    EXPECT_EQ(written.value(key, "Reg"), "0");
    // The sum is 88 names; writing a further option means raising it.
    EXPECT_EQ(written.names(key).size(), 1u + 68 + 7 + 2 + 1 + 1 + 2 + 3 + 1 + 2);

    options.fwallDelimiter = "";
    // With fwallNoSaveUser set, the user name is replaced by an empty text, while the value itself
    // stays in the file.
    options.fwallNoSaveUser = true;
    options.fwallUser = "user";
    const Written shared(write({}, HostSetting(), options));
    EXPECT_EQ(shared.value(key, "FwallDel"), "0");
    EXPECT_EQ(shared.value(key, "FwallUser"), "\\00");
}

TEST(SettingsWriter, PasswordsComeFromTheSourceInKeyOrder) {
    test::SampleSettings sample = test::sampleSettings();
    std::vector<std::string> asked;
    const PasswordSource source = [&](const HostSetting& host) {
        // The ids are recorded as they are asked for, so the comparison below checks order and
        // repeats as well as membership.
        asked.push_back(host.id);
        return sample.passwords.count(host.id) ? sample.passwords.at(host.id) : std::string();
    };
    const std::string data =
        exportIni(sample.nodes, sample.defaultSetting, sample.options, source, "m", std::nullopt, 0);
    // History entries, the default host, then the hosts that are not anonymous.
    const auto& flat = flattenTree(sample.nodes);
    std::vector<std::string> expected = {sample.options.history[0].id, sample.options.history[1].id,
                                         sample.defaultSetting.id};
    for (const auto& entry : flat)
        if (entry.host && !entry.host->anonymous) expected.push_back(entry.host->id);
    EXPECT_EQ(asked, expected);
    for (const auto& [account, password] : sample.passwords) {
        // An empty password is skipped because find("") succeeds at position 0 in whatever text it
        // searches.
        if (!password.empty()) {
            EXPECT_EQ(data.find(password), std::string::npos) << "clear text of " << account;
        }
    }
}

TEST(SettingsWriter, TwoExportsDifferOnlyInRandomisedValues) {
    const test::SampleSettings sample = test::sampleSettings();
    // Both exports get identical input, so what differs between them was made during the export.
    const Written first(write(sample.nodes, sample.defaultSetting, sample.options));
    const Written second(write(sample.nodes, sample.defaultSetting, sample.options));
    ASSERT_EQ(first.raw.ini().size(), second.raw.ini().size());
    // write passes no master password here, so the salt and check go by their names without the 1.
    // A value that varies but is not in this set fails the equality below.
    const std::set<std::string> randomised = {"CredentialSalt", "CredentialCheck", "EncryptAllDetector",
                                              "Password", "FwallPass"};
    for (const auto& [section, lines] : first.raw.ini()) {
        const auto& others = second.raw.ini().at(section);
        // Equal sizes are asserted before the loop because it indexes both lists with one i.
        ASSERT_EQ(lines.size(), others.size()) << section;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string name = lines[i].substr(0, lines[i].find('='));
            if (randomised.contains(name)) {
                // The passwords are all empty here, yet their stored texts must differ between the
                // two exports as well.
                EXPECT_NE(lines[i], others[i]);
            } else {
                EXPECT_EQ(lines[i], others[i]);
            }
        }
    }
}
