/*
 * Checks the platform helpers against a temporary home folder and real threads: atomic file
 * replacement, stored defaults, the private runtime folder, the serial queue and the hop to the UI
 * thread. The MainThread tests install a function that receives posted work, one keeping it in a
 * list that nobody runs, the other passing it to a SerialQueue that plays the UI thread. That
 * function is state shared by the process and refers to locals of the test, so each of these tests
 * ends by installing nullptr.
 */
#include "Platform/AppPaths.h"
#include "Platform/AtomicFile.h"
#include "Platform/MainThread.h"
#include "Platform/SerialQueue.h"
#include "Platform/UserDefaults.h"
#include "TempHome.h"

#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace qarvo;
using qarvo::test::readFile;

TEST(AtomicFile, ReplacesContentsWithModeAndLeavesNoTemporaryFile) {
    qarvo::test::TempHome home;
    // Nothing here creates a/b, so write() has to make the parent folders itself.
    const auto file = home.path() / "a" / "b" / "settings.json";
    AtomicFile::write(file, "old");
    AtomicFile::write(file, "new contents", 0600);
    EXPECT_EQ(readFile(file), "new contents");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // One entry is settings.json itself; a temporary file left by either write would make it two.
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
    // A temporary file left by the failed write would be a sixth entry.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.path()), {}),
              5); // data config run keep folder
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
    // The folder exists by now with the wider mode 0755. The call has to refuse it rather than
    // hand it out or quietly tighten it.
    EXPECT_THROW(AppPaths::privateTempFolder(), std::system_error);
}

TEST(SerialQueue, RunsWorkInOrderOnOneThread) {
    std::vector<int> seen;
    std::atomic<int> threads{0};
    {
        SerialQueue queue("test");
        // Destroyed before the queue, as it is declared later. The sync() below comes after the
        // hundred items, so none of them is left to touch it by then.
        std::thread::id worker;
        for (int i = 0; i < 100; ++i)
            queue.async([&, i] {
                // A default thread id equals that of no running thread, so the first item counts
                // one; a later change of thread would count again.
                if (worker != std::this_thread::get_id()) {
                    worker = std::this_thread::get_id();
                    ++threads;
                }
                seen.push_back(i);
            });
        bool inline_ = false;
        // The inner sync() is called from the queue's own thread and has to run its work in place,
        // since waiting for itself would never end.
        queue.sync([&] { queue.sync([&] { inline_ = queue.isCurrent(); }); });
        EXPECT_TRUE(inline_);
    }
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(seen[i], i);
    EXPECT_EQ(threads, 1);
}

// A worker's blocking hop to a UI thread whose event loop has ended (the application quits while
// a transfer asks its question): close() lets the worker go on, and the work never runs later.
TEST(MainThread, CloseReleasesAWaitingWorkerAndRunsNothingAfter) {
    std::mutex lock;
    std::vector<std::function<void()>> posted; // a loop that no longer runs what reaches it
    MainThread::install([&](std::function<void()> work) {
        // The worker appends to the list while the test thread polls it, so both take the lock.
        std::lock_guard guard(lock);
        posted.push_back(std::move(work));
    });
    std::atomic<bool> ran = false;
    std::atomic<bool> returned = false;
    std::thread worker([&] {
        MainThread::runSync([&] { ran = true; });
        returned = true;
    });
    while ([&] {
        std::lock_guard guard(lock);
        return posted.empty();
    }())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The work has been posted but nobody runs it, so runSync() must still be waiting.
    EXPECT_FALSE(returned);
    MainThread::close();
    worker.join();
    EXPECT_TRUE(returned);
    posted.front()(); // the worker's call, run late: it must not touch what the worker left
    EXPECT_FALSE(ran);
    MainThread::runAsync([&] { ran = true; });
    EXPECT_EQ(posted.size(), 1u) << "nothing is posted after close";
    MainThread::install(nullptr);
}

TEST(MainThread, RunSyncWaitsForTheWorkAndHandsBackItsFailure) {
    SerialQueue ui("test.ui");
    // Installed from the queue's thread, so that the installing thread is also the one that runs
    // the posted work.
    ui.sync([&] { MainThread::install([&](std::function<void()> work) { ui.async(std::move(work)); }); });
    int value = 0;
    std::thread([&] { MainThread::runSync([&] { value = 42; }); }).join();
    EXPECT_EQ(value, 42);
    std::string failure;
    std::thread([&] {
        try {
            // Thrown on the queue's thread, the exception has to come out of runSync() in the
            // worker, where it can be caught.
            MainThread::runSync([] { throw std::runtime_error("on the UI thread"); });
        } catch (const std::runtime_error& error) {
            failure = error.what();
        }
    }).join();
    EXPECT_EQ(failure, "on the UI thread");
    ui.sync([] { MainThread::install(nullptr); });
}
