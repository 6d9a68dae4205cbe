#include "Platform/AppPaths.h"
#include "Platform/AtomicFile.h"
#include "Platform/SerialQueue.h"
#include "Platform/UserDefaults.h"
#include "TempHome.h"

#include <atomic>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <vector>

using namespace qarvo;
using qarvo::test::readFile;

TEST(AtomicFile, ReplacesContentsWithModeAndLeavesNoTemporaryFile) {
    qarvo::test::TempHome home;
    const auto file = home.path() / "a" / "b" / "settings.json";
    AtomicFile::write(file, "old");
    AtomicFile::write(file, "new contents", 0600);
    EXPECT_EQ(readFile(file), "new contents");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);
}

TEST(AtomicFile, FailureKeepsTheOldFile) {
    qarvo::test::TempHome home;
    const auto file = home.path() / "keep.txt";
    AtomicFile::write(file, "precious");
    // A folder where the file should go makes rename fail.
    const auto blocked = home.path() / "folder";
    std::filesystem::create_directories(blocked / "child");
    EXPECT_THROW(AtomicFile::write(blocked, "x"), std::system_error);
    EXPECT_EQ(readFile(file), "precious");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.path()), {}), 5); // data config run keep folder
}

TEST(UserDefaults, StoresValuesInTheConfigFolder) {
    qarvo::test::TempHome home;
    auto& defaults = UserDefaults::shared();
    EXPECT_EQ(defaults.string("QarvoLanguage", "auto"), "auto");
    EXPECT_TRUE(defaults.set("QarvoLanguage", "ja"));
    EXPECT_TRUE(defaults.set("Count", 7));
    EXPECT_EQ(defaults.string("QarvoLanguage"), "ja");
    EXPECT_EQ(defaults.integer("Count"), 7);
    EXPECT_EQ(defaults.boolean("Count", true), true); // mistyped: the fallback
    EXPECT_TRUE(std::filesystem::exists(home.configHome() / "Qarvo Mac" / "defaults.json"));
    EXPECT_TRUE(defaults.remove("Count"));
    EXPECT_FALSE(defaults.value("Count"));
}

TEST(AppPaths, PrivateTempFolderIsOursAndClosed) {
    qarvo::test::TempHome home;
    const auto folder = AppPaths::privateTempFolder();
    EXPECT_EQ(folder, home.runtimeDir() / "qarvo");
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ::chmod(folder.c_str(), 0755);
    EXPECT_THROW(AppPaths::privateTempFolder(), std::system_error);
}

TEST(SerialQueue, RunsWorkInOrderOnOneThread) {
    std::vector<int> seen;
    std::atomic<int> threads{0};
    {
        SerialQueue queue("test");
        std::thread::id worker;
        for (int i = 0; i < 100; ++i)
            queue.async([&, i] {
                if (worker != std::this_thread::get_id()) {
                    worker = std::this_thread::get_id();
                    ++threads;
                }
                seen.push_back(i);
            });
        bool inline_ = false;
        queue.sync([&] { queue.sync([&] { inline_ = queue.isCurrent(); }); });
        EXPECT_TRUE(inline_);
    }
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);
    EXPECT_EQ(threads, 1);
}
