/*
 * Switches two stores between their own files plus the keyring and a single settings file, and
 * checks what is written, moved back or left alone. Portable mode is process-wide state: while it
 * is on, saves of the registered stores go to the INI file and Keychain calls work on passwords
 * held in memory. Enabling writes the current settings out, opening reads an existing file in, and
 * disabling stores everything normally again before the file is removed. The fixture therefore has
 * to leave the mode and clear the error handler at the end of a test.
 */
#include "KeyringSession.h"
#include "Settings/HostStore.h"
#include "Settings/Keychain.h"
#include "Settings/OptionStore.h"
#include "SettingsFileSamples.h"
#include "SettingsFiles/PortableSettings.h"
#include "TempHome.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace qarvo;
using test::readFile;

namespace {

// Two stores of their own in the test's home, holding the sample settings, with the passwords in
// the keyring; portable mode is left again however the test ends.
struct Fixture {
    // The stores are filled and saved before a test starts, so their JSON files exist and can be
    // compared later. EXPECT is used because GoogleTest's fatal assertions cannot return from a
    // constructor.
    Fixture() {
        hostStore.nodes = sample.nodes;
        hostStore.defaultSetting = sample.defaultSetting;
        optionStore.options = sample.options;
        for (const auto& [account, password] : sample.passwords)
            EXPECT_TRUE(Keychain::setPassword(password, account));
        EXPECT_TRUE(hostStore.save());
        EXPECT_TRUE(optionStore.save());
        PortableSettings::setOnWriteError(
            [this](const PortableSettingsError& error) { errors.push_back(error.what()); });
    }
    ~Fixture() {
        // The mode must end first, since the removals below would otherwise act on the passwords
        // in memory and leave the entries in the keyring.
        PortableSettings::leavePortableMode();
        // The handler holds a pointer to this fixture and would dangle if it stayed installed.
        PortableSettings::setOnWriteError(nullptr);
        for (const auto& [account, password] : sample.passwords)
            Keychain::remove(account);
        Keychain::remove(PortableSettings::masterPasswordAccount);
    }

    // The settings the file holds, opened with the master password.
    ImportedSettings fileContents(const std::string& master) const {
        return SettingsIO::importSettings(readFile(ini), false,
                                          [&](int attempt) -> std::optional<std::string> {
                                              // A second question means the password was wrong.
                                              // Answering with nothing cancels, so the import
                                              // throws instead of asking forever.
                                              if (attempt > 0) return std::nullopt;
                                              return master;
                                          });
    }

    // Members are built in this order and destroyed in reverse, so the home has to come before the
    // stores and paths derived from it.
    test::TempHome home;
    test::SampleSettings sample = test::sampleSettings();
    HostStore hostStore{home.path() / "stores"};
    OptionStore optionStore{home.path() / "stores"};
    // The fixture does not create the portable folder, so enabling also has to cope with a parent
    // that does not exist.
    std::filesystem::path ini = home.path() / "portable" / "qarvo.ini";
    std::vector<std::string> errors;
};

mode_t modeOf(const std::filesystem::path& file) {
    struct stat st {};
    // If stat fails, the zeroed structure makes the result 0, which matches no expected mode.
    EXPECT_EQ(::stat(file.c_str(), &st), 0);
    return st.st_mode & 0777;
}

SettingsIO::MasterPasswordPrompt answers(std::vector<std::optional<std::string>> list,
                                         std::vector<int>& asked) {
    // The list is copied into the prompt, but asked is held by reference and must outlive it. A
    // list with one entry answers attempt 0 and cancels at attempt 1.
    return [list, &asked](int attempt) -> std::optional<std::string> {
        asked.push_back(attempt);
        return static_cast<std::size_t>(attempt) < list.size() ? list[attempt] : std::nullopt;
    };
}

} // namespace

TEST(PortableSettings, DefaultFileFromArgumentsEnvironmentOrBesideTheProgram) {
    test::TempHome home;
    const std::filesystem::path program = "/opt/qarvo/bin/qarvo";
    struct Case {
        std::vector<std::string> arguments;
        std::map<std::string, std::string> environment;
        std::filesystem::path expected;
    };
    // The first usable option wins and its letter case does not matter. An option without a value
    // falls through to the environment, and an empty variable counts as unset. A leading tilde
    // means the home folder, and relative paths are resolved against the current one.
    const std::vector<Case> cases = {
        {{"-x", "-N", "/tmp/a.ini"}, {}, "/tmp/a.ini"},
        {{"--INI", "/tmp/b.ini", "-n", "/tmp/c.ini"}, {}, "/tmp/b.ini"},
        {{"-n"}, {{"QARVO_INI", "/tmp/env.ini"}}, "/tmp/env.ini"},
        {{"-n", "~/s.ini"}, {}, home.path() / "s.ini"},
        {{}, {{"QARVO_INI", "~/e.ini"}}, home.path() / "e.ini"},
        {{}, {{"QARVO_INI", ""}}, "/opt/qarvo/bin/qarvo.ini"},
        {{"-n", "relative.ini"}, {}, std::filesystem::current_path() / "relative.ini"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PortableSettings::defaultURL(program, c.arguments, c.environment), c.expected);
}

TEST(PortableSettings, EnableWritesTheFileAndDisableMovesEverythingBack) {
    test::withKeyring([] {
        Fixture f;
        // The master password must be in the keyring before the switch, as the file is encrypted
        // with it.
        ASSERT_TRUE(Keychain::setPassword("master one", PortableSettings::masterPasswordAccount));
        // Copies of both files are kept to prove that portable mode leaves them untouched, even
        // though regType changes in memory.
        const std::string hostsJson = readFile(f.hostStore.fileURL());
        const std::string optionsJson = readFile(f.optionStore.fileURL());

        PortableSettings::enable(f.ini, f.hostStore, f.optionStore);
        EXPECT_TRUE(PortableSettings::isActive());
        EXPECT_EQ(f.optionStore.options.regType, 1);
        EXPECT_EQ(modeOf(f.ini), 0600u);
        EXPECT_EQ(readFile(f.hostStore.fileURL()), hostsJson);
        EXPECT_EQ(readFile(f.optionStore.fileURL()), optionsJson);
        ImportedSettings inFile = f.fileContents("master one");
        EXPECT_EQ(inFile.nodes, f.sample.nodes);
        for (const auto& [account, password] : f.sample.passwords)
            EXPECT_EQ(inFile.passwords.at(account), password);

        // A second enable changes nothing; the keyring is not asked while the mode is on.
        const std::string written = readFile(f.ini);
        PortableSettings::enable(f.ini, f.hostStore, f.optionStore);
        EXPECT_EQ(readFile(f.ini), written);
        EXPECT_EQ(Keychain::password(f.sample.defaultSetting.id), "default pw");
        // This changes the password in memory while the keyring keeps the old one, which disable
        // has to replace later.
        ASSERT_TRUE(Keychain::setPassword("only in the map", f.sample.defaultSetting.id));

        // Saving the options rewrites the whole file, hosts included.
        f.hostStore.nodes.push_back(HostNode::host(HostSetting()));
        f.hostStore.nodes.back().asHost()->hostName = "added while portable";
        // The option store alone is saved, yet the new host must reach the file, because both
        // registered stores are written together.
        EXPECT_TRUE(f.optionStore.save());
        inFile = f.fileContents("master one");
        EXPECT_EQ(inFile.nodes.back().asHost()->hostName, "added while portable");
        EXPECT_EQ(inFile.passwords.at(f.sample.defaultSetting.id), "only in the map");
        EXPECT_EQ(readFile(f.hostStore.fileURL()), hostsJson);

        // A store that is not registered still writes its own file.
        OptionStore other(f.home.path() / "other");
        EXPECT_TRUE(other.save());
        EXPECT_TRUE(std::filesystem::exists(other.fileURL()));

        // A new master password re-encrypts the file at once.
        ASSERT_TRUE(Keychain::setPassword("master two", PortableSettings::masterPasswordAccount));
        // No store is saved between the change of password and this read, so storing the master
        // password must itself have rewritten the file.
        EXPECT_EQ(f.fileContents("master two").nodes.size(), f.hostStore.nodes.size());
        std::vector<int> asked;
        EXPECT_THROW(SettingsIO::importSettings(readFile(f.ini), false, answers({"master one"}, asked)),
                     SettingsIOError);

        EXPECT_TRUE(PortableSettings::disable(f.hostStore, f.optionStore));
        EXPECT_FALSE(PortableSettings::isActive());
        EXPECT_FALSE(std::filesystem::exists(f.ini));
        EXPECT_EQ(f.optionStore.options.regType, 0);
        // Changes made while portable must survive the way back: the altered password, the new
        // master password and the added host all have to be found in their normal places.
        EXPECT_EQ(Keychain::password(f.sample.defaultSetting.id), "only in the map");
        EXPECT_EQ(Keychain::password(PortableSettings::masterPasswordAccount), "master two");
        EXPECT_NE(readFile(f.hostStore.fileURL()).find("added while portable"), std::string::npos);
        EXPECT_TRUE(f.errors.empty());
    });
}

TEST(PortableSettings, EnableThatCannotWriteUndoesTheSwitch) {
    test::withKeyring([] {
        Fixture f;
        // A regular file in place of the parent folder makes the write fail regardless of the
        // user's permissions.
        test::writeFile(f.home.path() / "blocker", "a file where a folder should be");
        EXPECT_THROW(
            PortableSettings::enable(f.home.path() / "blocker" / "qarvo.ini", f.hostStore, f.optionStore),
            PortableSettingsError);
        EXPECT_FALSE(PortableSettings::isActive());
        EXPECT_EQ(f.optionStore.options.regType, 0);
        // The passwords copied into memory for the switch have to be dropped as well, or later
        // lookups would not return to the keyring.
        EXPECT_TRUE(PortableSettings::passwords().empty());
        EXPECT_EQ(Keychain::password(f.sample.defaultSetting.id),
                  "default pw"); // read from the keyring again
    });
}

TEST(PortableSettings, OpenAsksForTheMasterPasswordAndChangesNothingOnFailure) {
    test::withKeyring([] {
        Fixture f;
        HostSetting remote;
        remote.hostName = "from the file";
        remote.localInitDir = "C:\\windows\\path";
        const std::map<std::string, std::string> filePasswords = {{remote.id, "file secret"}};
        // The file is made by the exporter directly, so no portable mode is involved yet. Hosts
        // without an entry in the map, such as the default setting, get an empty password.
        test::writeFile(f.ini, SettingsIO::exportIni(
                                   {HostNode::host(remote)}, HostSetting(), Options(),
                                   [&](const HostSetting& host) {
                                       return filePasswords.count(host.id) ? filePasswords.at(host.id) : "";
                                   },
                                   "file master", std::nullopt, 0));
        const std::string fileBytes = readFile(f.ini);
        const std::string hostsJson = readFile(f.hostStore.fileURL());

        std::vector<int> asked;
        try {
            // A missing file must be reported before any question is put. The asked list is not
            // cleared until after both failures, so it would show an extra entry otherwise.
            PortableSettings::open(f.home.path() / "missing.ini", f.hostStore, f.optionStore,
                                   answers({}, asked));
            ADD_FAILURE() << "opened a missing file";
        } catch (const SettingsIOError& error) {
            EXPECT_EQ(error.kind(), SettingsIOError::Kind::unreadable);
        }
        try {
            PortableSettings::open(f.ini, f.hostStore, f.optionStore, answers({"wrong"}, asked));
            ADD_FAILURE() << "opened without the master password";
        } catch (const SettingsIOError& error) {
            EXPECT_EQ(error.kind(), SettingsIOError::Kind::cancelled);
        }
        // Both entries come from the second try: attempt 0 was answered wrongly and attempt 1 was
        // cancelled.
        EXPECT_EQ(asked, (std::vector<int>{0, 1}));
        EXPECT_FALSE(PortableSettings::isActive());
        EXPECT_EQ(f.hostStore.nodes, f.sample.nodes);

        asked.clear();
        PortableSettings::open(f.ini, f.hostStore, f.optionStore, answers({"wrong", "file master"}, asked));
        EXPECT_EQ(asked, (std::vector<int>{0, 1}));
        EXPECT_TRUE(PortableSettings::isActive());
        EXPECT_EQ(f.optionStore.options.regType, 1);
        ASSERT_EQ(f.hostStore.nodes.size(), 1u);
        // The id survives the trip through the file, which is what links the host to its password
        // two lines below.
        EXPECT_EQ(f.hostStore.nodes[0].asHost()->id, remote.id);
        EXPECT_EQ(f.hostStore.nodes[0].asHost()->localInitDir, ""); // Windows paths are dropped
        EXPECT_EQ(Keychain::password(remote.id), "file secret");
        EXPECT_EQ(PortableSettings::passwords().at(PortableSettings::masterPasswordAccount), "file master");
        EXPECT_EQ(readFile(f.ini), fileBytes); // nothing written yet
        EXPECT_EQ(readFile(f.hostStore.fileURL()), hostsJson);
        // Opening replaces the passwords in memory with those of the file, so entries of the
        // former settings must not be mixed in.
        EXPECT_EQ(PortableSettings::passwords().count(f.sample.defaultSetting.id), 0u);
        // Leaving drops the mode without moving anything back, so the former password must still
        // be in the keyring.
        PortableSettings::leavePortableMode();
        EXPECT_EQ(Keychain::password(f.sample.defaultSetting.id),
                  "default pw"); // the keyring was not touched
    });
}

TEST(PortableSettings, DisableKeepsTheFileUnlessEverythingWasStored) {
    test::withKeyring([] {
        Fixture f;
        PortableSettings::enable(f.ini, f.hostStore, f.optionStore);
        // A folder where hosts.json should go makes the host store's save fail.
        std::filesystem::remove(f.hostStore.fileURL());
        // The folder is given content because an empty one could be removed or replaced more
        // easily, and the save has to fail.
        std::filesystem::create_directories(f.hostStore.fileURL() / "blocked");
        EXPECT_FALSE(PortableSettings::disable(f.hostStore, f.optionStore));
        EXPECT_FALSE(PortableSettings::isActive());
        // The mode ends even though storing failed. The file stays because it still holds the
        // hosts that could not be saved, and the error names its path so the user can find them.
        EXPECT_TRUE(std::filesystem::exists(f.ini));
        ASSERT_EQ(f.errors.size(), 1u);
        EXPECT_NE(f.errors[0].find(f.ini.string()), std::string::npos);

        // A file the user deleted meanwhile does not keep the mode from changing.
        std::filesystem::remove_all(f.hostStore.fileURL());
        PortableSettings::enable(f.ini, f.hostStore, f.optionStore);
        std::filesystem::remove(f.ini);
        EXPECT_TRUE(PortableSettings::disable(f.hostStore, f.optionStore));
        EXPECT_FALSE(PortableSettings::isActive());
        // With the blocking folder gone, the host store must have written a real file, not merely
        // reported success.
        EXPECT_TRUE(std::filesystem::is_regular_file(f.hostStore.fileURL()));
    });
}

TEST(PortableSettings, FailedSavesGoToTheErrorHandler) {
    test::withKeyring([] {
        Fixture f;
        PortableSettings::enable(f.ini, f.hostStore, f.optionStore);
        std::filesystem::remove(f.ini);
        // The settings file is replaced by a folder with content, so the next save cannot put a
        // file at that path.
        std::filesystem::create_directories(f.ini / "blocked");
        // The failure is reported twice over: the save returns false, and the handler receives
        // exactly one message.
        EXPECT_FALSE(f.hostStore.save());
        ASSERT_EQ(f.errors.size(), 1u);
        EXPECT_NE(f.errors[0].find("Cannot write the settings file"), std::string::npos);
    });
}
