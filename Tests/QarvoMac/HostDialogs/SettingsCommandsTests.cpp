/*
 * Drives SettingsCommands from start to finish with temporary stores, a scripted file panel,
 * scripted alerts and scripted dialogs. The outcome is then read back from outside the command:
 * stores reopened from disk, saved files through SettingsIO, exports through xmllint and python3.
 * The answers are queued before a command is called, because the command asks for them while it
 * runs. The fixture rebuilds the same small host tree and its passwords for each test. The master
 * password, the defaults and portable mode live outside the fixture's folder, so they are reset by
 * hand.
 */
#include "../../SettingsFiles/ExternalTools.h"
#include "HostDialogs/SettingsCommands.h"
#include "HostTrees.h"
#include "Platform/UserDefaults.h"
#include "Recorders.h"
#include "Settings/Keychain.h"
#include "SettingsFiles/PortableSettings.h"
#include "SettingsFiles/SettingsIO.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace qarvo;
using namespace qarvo::test;

namespace {

// The Keychain account that holds the master password, not the password itself. No entry under it
// means that no master password is set.
const std::string master = PortableSettings::masterPasswordAccount;

// Declaration order matters here: the folder must exist before the two stores open in it, and the
// commands come last because they are built from everything above them.
class SettingsCommandsTest : public ::testing::Test {
protected:
    TempDir dir{"qarvo-settings-commands"};
    HostStore hosts{dir / "store"};
    OptionStore options{dir / "store"};
    ScriptedSeams seams;
    RecordingWindow window;
    FakeNetwork network;
    // Both stores share one folder, so a test can check what reached the disk by opening a second
    // store on the same path.
    SettingsCommands commands{window, DialogEnvironment{hosts, options, seams.seams(), network}};

    // Starts without a master password, whatever an earlier test left behind; tests that need one
    // set it themselves.
    void SetUp() override {
        Keychain::remove(master);
        // Brackets hold a group's children: host a, group G with host b and group H, host c inside
        // H, then host anon. That makes three top-level nodes but four hosts, and later checks
        // rely on both numbers.
        hosts.nodes = tree("a G[b H[c]] anon");
        // Passwords are filed under the host's id, not its name, so c's "pw-c" is found through
        // idOf. The host anon gets none.
        for (const char* name : {"a", "b", "c"})
            Keychain::setPassword(std::string("pw-") + name, idOf(hosts.nodes, name));
        hostNamed("a").userName = "alice";
        hostNamed("anon").anonymous = true;
        hostNamed("anon").userName = "anonymous";
        // Puts the tree on disk too, so that tests which reopen the store have a known starting
        // point.
        hosts.save();
    }
    // Portable mode is not tied to the fixture object. Left active, it would carry over into the
    // next test of the same process.
    void TearDown() override {
        Keychain::remove(master);
        if (PortableSettings::isActive()) PortableSettings::leavePortableMode();
    }

    // Searches level by level with a list of child vectors still to visit, and throws when the
    // name is missing. The reference points into hosts.nodes, so it must not be kept once the tree
    // is replaced, as loading or clearing does.
    HostSetting& hostNamed(const std::string& name) {
        std::vector<std::vector<HostNode>*> pending = {&hosts.nodes};
        while (!pending.empty()) {
            auto* list = pending.back();
            pending.pop_back();
            for (HostNode& node : *list) {
                if (HostSetting* host = node.asHost(); host && host->hostName == name) return *host;
                if (HostGroup* group = node.asGroup()) pending.push_back(&group->children);
            }
        }
        throw std::runtime_error("no host " + name);
    }

    // Keeps just the permission bits, so a regular file with mode 0100600 gives 0600.
    static mode_t modeOf(const std::filesystem::path& file) {
        // Zeroed first, so a failed stat yields mode 0, which cannot pass for the expected 0600.
        struct stat info {};
        ::stat(file.c_str(), &info);
        return info.st_mode & 0777;
    }
};

TEST_F(SettingsCommandsTest, SaveWritesAPrivateFileAndNotesAMissingMasterPassword) {
    const auto file = dir / "out" / "qarvo.ini";
    std::filesystem::create_directories(file.parent_path());
    seams.files->answers = {file};
    commands.saveSettingsFile();
    EXPECT_EQ(window.calls, std::vector<std::string>{"saveWindowState"});
    EXPECT_EQ(modeOf(file), 0600u);
    // No master password is set at this point, and the save goes through with a note in the log
    // instead of an alert.
    EXPECT_EQ(window.log, std::vector<std::string>{RCResource::shared().string("IDS_MSGJPN300")});
    ASSERT_EQ(seams.files->asked.size(), 1u);
    EXPECT_EQ(seams.files->asked[0].kind, ScriptedFileChooser::Kind::save);
    EXPECT_EQ(seams.files->asked[0].request.suggestedName, "qarvo.ini");

    Keychain::setPassword("pässwörd", master);
    seams.files->answers = {file};
    commands.saveSettingsFile();
    // Still one line, the one from the first save: with a master password set, the note is not
    // repeated.
    EXPECT_EQ(window.log.size(), 1u);
    std::string asked;
    const ImportedSettings read = SettingsIO::importSettingsFrom(
        file, true, [](int) { return std::optional<std::string>("pässwörd"); }, asked);
    EXPECT_EQ(describe(read.nodes), "a G[b H[c]] anon");
    // The password of c, two groups deep, must come back exactly once, which shows that nested
    // hosts are saved with their passwords.
    EXPECT_EQ(std::count_if(read.passwords.begin(), read.passwords.end(),
                            [](const auto& entry) { return entry.second == "pw-c"; }),
              1);

    seams.files->answers = {std::nullopt};
    commands.saveSettingsFile(); // cancelled panel: nothing
    EXPECT_TRUE(alertTexts(*seams.alerts).empty());
}

TEST_F(SettingsCommandsTest, AFileThatCannotBeWrittenKeepsTheOldOneAndSaysSo) {
    // A name so long that no temporary file can stand beside it: the write fails even for root.
    const auto old = dir / (std::string(245, 'q') + ".ini");
    // The name has 245 + 4 = 249 bytes, within the usual limit of 255, so the old file itself can
    // be created while just 6 bytes remain for a temporary suffix.
    writeFile(old, "old settings");
    // A plain file where a folder is needed makes the second path fail for a different reason.
    writeFile(dir / "not-a-folder", "file");
    seams.files->answers = {old, dir / "not-a-folder" / "x.ini"};
    commands.saveSettingsFile();
    EXPECT_EQ(readFile(old), "old settings");
    commands.saveSettingsFile();
    EXPECT_EQ(alertTexts(*seams.alerts).size(), 2u);
    // There is no master password here either, so a note in the log would mean that a failed save
    // was treated as a finished one.
    EXPECT_TRUE(window.log.empty());
}

TEST_F(SettingsCommandsTest, LoadAsksForTheMasterPasswordUntilRightThenReplacesEverything) {
    const auto file = dir / "saved.ini";
    Keychain::setPassword("ümlaut-pass", master);
    seams.files->answers = {file};
    commands.saveSettingsFile();
    // The file stays locked with the password it was saved under. With the Keychain entry gone,
    // the load has to ask for it.
    Keychain::remove(master);

    hosts.nodes = tree("other");
    hosts.save();
    // Makes the window report a connection, so that the load has one to close.
    window.connected = true;
    ScriptedDialogs script;
    // Answers for one template are used in the order queued: the wrong password first, then the
    // right one on the second prompt.
    script.input("masterpasswd_dlg", "wrong");
    script.input("masterpasswd_dlg", "ümlaut-pass");
    seams.files->answers = {file};
    commands.loadSettingsFile();
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(describe(HostStore(dir / "store").nodes), "a G[b H[c]] anon");
    EXPECT_EQ(Keychain::password(idOf(hosts.nodes, "c")), "pw-c");
    // The first entry comes from the save above. The load adds the other three and drops the
    // connection before it refreshes the display.
    EXPECT_EQ(window.calls, (std::vector<std::string>{"saveWindowState", "disconnect", "applyDisplayOptions",
                                                      "refreshLocalList"}));
    // Counts the hosts a, b, c and anon; the groups G and H are not included.
    EXPECT_EQ(window.log.back(), "Settings restored from the file. (4 hosts)");

    script.input("masterpasswd_dlg", "", "IDCANCEL");
    seams.files->answers = {file};
    commands.loadSettingsFile();
    EXPECT_EQ(alertTexts(*seams.alerts).back(), "Master password entry was cancelled.");

    // Readable and well-formed, but without the content of a settings file, so it gets a different
    // message from a file that is missing.
    writeFile(dir / "plain.ini", "[Other]\nkey=value\n");
    seams.files->answers = {dir / "plain.ini", dir / "missing.ini"};
    commands.loadSettingsFile();
    EXPECT_EQ(alertTexts(*seams.alerts).back(), "This is not a Qarvo settings file.");
    commands.loadSettingsFile();
    EXPECT_EQ(alertTexts(*seams.alerts).back(), "Cannot read the settings file.");
    // After a cancelled prompt, a foreign file and a missing file, the store on disk is still the
    // one from the successful load.
    EXPECT_EQ(describe(HostStore(dir / "store").nodes), "a G[b H[c]] anon");
}

// A settings file from someone else must not decide what a later "view" runs: the new programs are
// shown and asked for, and without a yes the user's own stay.
TEST_F(SettingsCommandsTest, LoadingAFileThatChangesAViewerAsksFirst) {
    const auto file = dir / "theirs.ini";
    options.options.viewerName = {"/usr/bin/evil-viewer", "", "/usr/bin/less"};
    seams.files->answers = {file};
    commands.saveSettingsFile();
    // Differs from the file in the first entry alone; the last is the same in both, so the
    // question must not mention it.
    const std::vector<std::string> mine = {"/usr/bin/mousepad", "", "/usr/bin/less"};
    const struct {
        const char* name;
        // Answers are button indexes: 1 keeps the user's programs and 0 takes those of the file.
        std::deque<int> answers;
        std::vector<std::string> kept;
    } cases[] = {
        {"kept", {1}, mine},
        {"accepted", {0}, {"/usr/bin/evil-viewer", "", "/usr/bin/less"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts again from the user's own programs, so an accepted file does not
        // influence the next case.
        options.options.viewerName = mine;
        seams.alerts->shown.clear();
        seams.alerts->answers = c.answers;
        seams.files->answers = {file};
        commands.loadSettingsFile();
        ASSERT_EQ(seams.alerts->shown.size(), 1u);
        // Position 0 means that the text opens with the changed program on a line of its own.
        EXPECT_EQ(seams.alerts->shown[0].informativeText.find("/usr/bin/evil-viewer\n"), 0u)
            << "the program is shown, and only the changed one";
        EXPECT_EQ(seams.alerts->shown[0].informativeText.find("less"), std::string::npos);
        EXPECT_EQ(options.options.viewerName, c.kept);
        // The choice must hold on disk as well as in memory, hence the reopened store.
        EXPECT_EQ(OptionStore(dir / "store").options.viewerName, c.kept);
    }
    // The same programs ask nothing.
    seams.alerts->shown.clear();
    // Relies on the accepted case having run last: the current programs now equal those in the
    // file, so there is nothing to ask.
    seams.files->answers = {file};
    commands.loadSettingsFile();
    EXPECT_TRUE(seams.alerts->shown.empty());
}

TEST_F(SettingsCommandsTest, WSFTPSitesAreAppendedWithoutTheDefaultHostsPassword) {
    // Gives the default host a password that would show up under the new ids if the import handed
    // it on.
    Keychain::setPassword("default secret", hosts.defaultSetting.id);
    seams.files->answers = {std::filesystem::path(QARVO_TEST_FIXTURES) / "SettingsFiles" / "WS_FTP.INI"};
    commands.importWSFTPFile();
    const HostStore reread(dir / "store");
    // Three nodes were there before, so more than four means at least two imported sites.
    ASSERT_GT(reread.nodes.size(), 4u);
    EXPECT_EQ(describe(std::vector<HostNode>(reread.nodes.begin(), reread.nodes.begin() + 3)),
              "a G[b H[c]] anon");
    // Indexes 0 to 2 are the fixture's own nodes, so the imported sites begin at 3. A site with no
    // stored password passes as well, since an empty optional differs from the text.
    for (std::size_t k = 3; k < reread.nodes.size(); ++k) {
        const std::optional<std::string> stored = Keychain::password(reread.nodes[k].asHost()->id);
        EXPECT_NE(stored, "default secret");
    }
    EXPECT_EQ(window.log.back(),
              "Imported " + std::to_string(reread.nodes.size() - 3) + " hosts from WS_FTP.");

    writeFile(dir / "not-wsftp.ini", "just some text\nwithout sections\n");
    seams.files->answers = {dir / "not-wsftp.ini", dir / "missing.ini"};
    commands.importWSFTPFile();
    EXPECT_EQ(window.log.back(), "Imported 0 hosts from WS_FTP.");
    commands.importWSFTPFile();
    // Exactly one alert, from the missing file. Text without sections counts as an import of zero
    // hosts, not as a failure.
    EXPECT_EQ(alertTexts(*seams.alerts), std::vector<std::string>{"Cannot read the settings file."});
}

TEST_F(SettingsCommandsTest, TheMasterPasswordIsSetAndChangedAfterTheCurrentOneIsTyped) {
    ScriptedDialogs script;
    // With nothing to verify yet, the new password is asked for straight away, twice, and the two
    // entries must match.
    script.input("newmasterpasswd_dlg", "first");
    script.input("newmasterpasswd_dlg", "first");
    commands.changeMasterPassword();
    EXPECT_EQ(Keychain::password(master), "first");
    EXPECT_EQ(window.log.back(), RCResource::shared().string("IDS_MSGJPN303"));

    // Now the current password is asked for until it is right. The new entries then differ, so the
    // old password has to stay.
    script.input("masterpasswd_dlg", "wrong");
    script.input("masterpasswd_dlg", "first");
    script.input("newmasterpasswd_dlg", "second");
    script.input("newmasterpasswd_dlg", "different");
    commands.changeMasterPassword();
    EXPECT_EQ(alertTexts(*seams.alerts),
              (std::vector<std::string>{RCResource::shared().string("IDS_MASTER_PASSWORD_INCORRECT"),
                                        RCResource::shared().string("IDS_PASSWORD_ISNOT_IDENTICAL")}));
    EXPECT_EQ(Keychain::password(master), "first");

    script.input("masterpasswd_dlg", "", "IDCANCEL");
    commands.changeMasterPassword();
    EXPECT_EQ(Keychain::password(master), "first");

    script.input("masterpasswd_dlg", "first");
    // Two empty entries match and remove the master password instead of storing an empty one.
    script.input("newmasterpasswd_dlg", "");
    script.input("newmasterpasswd_dlg", "");
    commands.changeMasterPassword();
    EXPECT_EQ(Keychain::password(master), std::nullopt);
    // An unexpected prompt would fail the test here, because no answers are left in the script.
    EXPECT_TRUE(commands.verifyMasterPassword()); // asks nothing now
    EXPECT_TRUE(script.finished());
}

TEST_F(SettingsCommandsTest, InPortableModeTheNewMasterPasswordLocksTheFileAtOnce) {
    const auto ini = dir / "portable" / "qarvo.ini";
    PortableSettings::enable(ini, hosts, options);
    ScriptedDialogs script;
    script.input("newmasterpasswd_dlg", "ポータブル");
    script.input("newmasterpasswd_dlg", "ポータブル");
    commands.changeMasterPassword();
    // Builds a password callback that returns the typed entries by attempt number, then nothing.
    // With one entry, attempt 0 gets it and attempt 1 gives up, so a wrong password ends in an
    // exception instead of endless prompts.
    const auto answer = [](std::vector<std::string> typed) {
        return [typed = std::move(typed)](int attempt) -> std::optional<std::string> {
            if (attempt >= static_cast<int>(typed.size())) return std::nullopt;
            return typed[static_cast<std::size_t>(attempt)];
        };
    };
    // No save command was called in between, so the password change itself must have rewritten the
    // file.
    EXPECT_THROW(SettingsIO::importSettingsFrom(ini, false, answer({""})), SettingsIOError);
    const ImportedSettings read = SettingsIO::importSettingsFrom(ini, false, answer({"ポータブル"}));
    EXPECT_EQ(describe(read.nodes), "a G[b H[c]] anon");
}

// Drops the single line end that xmllint prints, so count(//Pass) compares as "0" and not "0" plus
// a newline.
std::string xpath(const std::filesystem::path& file, const std::string& expression) {
    std::string output = programOutput({"xmllint", "--xpath", expression, file.string()});
    if (output.ends_with('\n')) output.pop_back();
    return output;
}

// WinSCP's simple password form decoded by a separate reader: each byte is NOT(byte ^ 0xA3) in hex;
// flag, version, length, filler count, filler, then user + host + password.
std::string winSCPPassword(const std::string& text, const std::string& user, const std::string& host) {
    // Hex A3 decodes to 0xFF, the flag that a version byte comes before the length; without it the
    // first byte is the length. Hex 5C decodes to 0. The length covers user, host and password
    // together, so the known user and host are cut from the front: for "alice" and "a.example.net"
    // the first 18 characters.
    const char* script = R"(import sys
t = sys.argv[1]
b = [~(int(t[i:i+2], 16) ^ 0xA3) & 0xFF for i in range(0, len(t), 2)]
at = 0
n = b[at]; at += 1
if n == 0xFF:
    at += 1; n = b[at]; at += 1
at += 1 + b[at]
print(bytes(b[at:at+n]).decode()[len(sys.argv[2]):], end='')
)";
    return programOutput({"python3", "-c", script, text, user + host});
}

TEST_F(SettingsCommandsTest, FileZillaExportLeavesPasswordsOutUnlessAsked) {
    const auto file = dir / "FileZilla.xml";
    seams.files->answers = {file};
    commands.exportFileZillaFile();
    ASSERT_EQ(seams.alerts->shown.size(), 1u); // include the passwords? the default says no
    EXPECT_EQ(seams.alerts->shown[0].buttons.size(), 2u);
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(programOutput({"xmllint", "--noout", file.string()}), "");
    EXPECT_EQ(xpath(file, "count(//Pass)"), "0");
    // The host a has a user name but its password was left out, which gives a different logon type
    // from the anonymous host.
    EXPECT_EQ(xpath(file, "string(//Server[Name='a']/Logontype)"), "2");
    EXPECT_EQ(xpath(file, "string(//Server[Name='anon']/Logontype)"), "0");

    seams.files->answers = {file};
    seams.alerts->answers = {1};
    commands.exportFileZillaFile();
    // One question from the first export plus two alerts from this one.
    EXPECT_EQ(seams.alerts->shown.size(), 3u); // the question and the warning
    EXPECT_EQ(xpath(file, "string(//Server[Name='c']/Pass)"), "pw-c");
}

TEST_F(SettingsCommandsTest, WinSCPExportAppendsToAnExistingFileOnly) {
    const auto file = dir / "WinSCP.ini";
    seams.files->answers = {file};
    commands.exportWinSCPFile();
    // The export refuses to create the file, so a mistyped path leaves nothing behind.
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(seams.alerts->shown.size(), 2u); // the question and the failure

    writeFile(file, "[Configuration]\r\nKept=1\r\n");
    seams.files->answers = {file};
    commands.exportWinSCPFile();
    std::string text = readFile(file);
    // The old content must survive byte for byte at the front, including its CRLF line ends.
    EXPECT_TRUE(text.starts_with("[Configuration]\r\nKept=1\r\n"));
    EXPECT_EQ(text.find("Password="), std::string::npos);
    EXPECT_NE(text.find("HostName=a.example.net"), std::string::npos);

    // An empty file is enough to append to; it also ensures that any password found below comes
    // from this export.
    writeFile(file, "");
    seams.files->answers = {file};
    seams.alerts->answers = {1};
    commands.exportWinSCPFile();
    text = readFile(file);
    const std::size_t at = text.find("Password=");
    ASSERT_NE(at, std::string::npos);
    // Skips the 9 characters of "Password=" and stops before the CRLF. With the key at 100 and the
    // line end at 150, that takes 41 characters from position 109.
    const std::string encoded = text.substr(at + 9, text.find("\r\n", at) - at - 9);
    EXPECT_EQ(winSCPPassword(encoded, "alice", "a.example.net"), "pw-a");
}

TEST_F(SettingsCommandsTest, ExportsAskForTheMasterPasswordOnlyWhenOneIsSet) {
    Keychain::setPassword("guard", master);
    ScriptedDialogs script;
    script.input("masterpasswd_dlg", "", "IDCANCEL");
    commands.exportFileZillaFile();
    EXPECT_TRUE(seams.files->asked.empty()); // nothing written, not even asked where
    script.input("masterpasswd_dlg", "guard");
    seams.files->answers = {std::nullopt};
    commands.exportWinSCPFile();
    EXPECT_EQ(seams.files->asked.size(), 1u);
    EXPECT_TRUE(script.finished());
}

TEST_F(SettingsCommandsTest, ClearAllForgetsEverythingThenQuits) {
    Keychain::setPassword("guard", master);
    // Fills every key that is to be cleared, so the later check cannot pass merely because a key
    // was never set.
    for (const std::string& key : SettingsCommands::clearedDefaultsKeys())
        UserDefaults::shared().set(key, "value");
    // The language is not among the cleared keys and has to outlive the reset.
    UserDefaults::shared().set("QarvoLanguage", "ja");
    ScriptedDialogs script;
    script.press("reginit_dlg", "IDCANCEL");
    commands.clearAllSettings();
    EXPECT_TRUE(window.calls.empty());
    EXPECT_EQ(Keychain::password(master), "guard");

    window.connected = true;
    // Taken before the reset empties the tree; afterwards the id could no longer be looked up.
    const std::string c = idOf(hosts.nodes, "c");
    script.press("reginit_dlg", "IDOK");
    commands.clearAllSettings();
    EXPECT_EQ(window.calls, (std::vector<std::string>{"disconnect", "terminate"}));
    EXPECT_TRUE(HostStore(dir / "store").nodes.empty());
    EXPECT_EQ(Keychain::password(c), std::nullopt);
    EXPECT_EQ(Keychain::password(master), std::nullopt);
    for (const std::string& key : SettingsCommands::clearedDefaultsKeys())
        EXPECT_FALSE(UserDefaults::shared().value(key)) << key;
    EXPECT_EQ(UserDefaults::shared().string("QarvoLanguage"), "ja");
    // The reset keeps this key, so the test removes it itself.
    UserDefaults::shared().remove("QarvoLanguage");
}

} // namespace
