#include "AsideFiles.h"
#include "KeyringSession.h"
#include "Settings/Keychain.h"
#include "Settings/OptionStore.h"
#include "SettingsFiles/PortableSettings.h"
#include "TempDir.h"
#include "TempHome.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using nlohmann::json;

namespace qarvo {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

// Every option store test runs against the private keyring: the firewall password lives there.
class OptionStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::KeyringSession::start());
        Keychain::remove(OptionStore::firewallPasswordAccount);
    }
};

TEST_F(OptionStoreTest, NoFileGivesDefaultsAndWritesNothing) {
    test::TempHome home;
    OptionStore store;
    EXPECT_EQ(store.fileURL(), home.applicationSupport() / "options.json");
    EXPECT_TRUE(std::filesystem::is_directory(home.applicationSupport()));
    EXPECT_FALSE(std::filesystem::exists(store.fileURL()));
    EXPECT_TRUE(store.options == Options());
}

TEST_F(OptionStoreTest, UnreadableContentsGiveDefaultsAndAreKeptAside) {
    for (const char* text : {"plain text", "[1, 2]"}) {
        SCOPED_TRACE(text);
        TempDir dir;
        writeFile(dir / "options.json", text);
        OptionStore store(dir.path());
        EXPECT_TRUE(store.options == Options());
        EXPECT_EQ(readFile(dir / "options.json"), text); // untouched until the next save
        store.save();
        const auto aside = test::asideFiles(dir.path(), "options.json");
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(readFile(aside[0]), text);
    }
}

TEST_F(OptionStoreTest, PartialFileKeepsOtherDefaults) {
    TempDir dir;
    writeFile(dir / "options.json", R"({"timeOut": 30, "dotFile": "no"})");
    OptionStore store(dir.path());
    Options expected;
    expected.timeOut = 30;
    EXPECT_TRUE(store.options == expected);
}

TEST_F(OptionStoreTest, SaveAndLoadRoundTripWithThePasswordInTheKeyring) {
    TempDir dir;
    Options saved;
    {
        OptionStore store(dir.path());
        store.options.timeOut = 15;
        store.options.fwallPass = "gate pass";
        store.options.history = {HostSetting()};
        store.options.asciiExt = {"*.md"};
        store.save();
        saved = store.options;
    }
    const std::string text = readFile(dir / "options.json");
    const json file = json::parse(text);
    EXPECT_EQ(file.size(), 94u);
    EXPECT_EQ(file["fwallPass"], "");
    EXPECT_EQ(text.find("gate pass"), std::string::npos);
    EXPECT_LT(text.find("\"abortOnListError\""), text.find("\"asciiExt\""));
    struct stat info {};
    ASSERT_EQ(::stat((dir / "options.json").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(Keychain::password("fwallPass"), "gate pass");
    OptionStore reloaded(dir.path());
    EXPECT_TRUE(reloaded.options == saved);
}

TEST_F(OptionStoreTest, PasswordInTheFileMovesToTheKeyring) {
    TempDir dir;
    writeFile(dir / "options.json", R"({"fwallPass": "from file"})");
    OptionStore store(dir.path());
    EXPECT_EQ(store.options.fwallPass, "from file");
    store.save();
    EXPECT_EQ(json::parse(readFile(dir / "options.json"))["fwallPass"], "");
    EXPECT_EQ(Keychain::password("fwallPass"), "from file");
}

TEST_F(OptionStoreTest, SuppressedSavesOfTheSharedStoreTouchNothing) {
    test::TempHome home;
    OptionStore& shared = OptionStore::shared();
    shared.options.fwallPass = "never stored";
    PortableSettings::setSaveSuppressed(true);
    shared.save();
    PortableSettings::setSaveSuppressed(false);
    EXPECT_FALSE(std::filesystem::exists(shared.fileURL()));
    EXPECT_EQ(Keychain::password("fwallPass"), std::nullopt);
}

} // namespace
} // namespace qarvo
