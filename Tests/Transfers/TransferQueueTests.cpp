// The engine's queue rules: how many workers start, which packet may start next, and what the
// stop steps and a new batch do to the queue and to the answers given for all files.
#include "Transfers/TransferQueue.h"

#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>

using namespace qarvo;
using Command = TransPacket::Command;

namespace {

TransPacket packet(Command command, const std::string& remote) {
    return {.command = command, .remote = remote};
}

HostSetting host(std::int64_t threads, bool reuse) {
    HostSetting setting;
    setting.maxThreadCount = threads;
    setting.reuseCmdSkt = reuse;
    return setting;
}

} // namespace

TEST(TransferQueue, WorkersStartedByHostSettingsAndLiveWorkers) {
    struct Case {
        std::int64_t threads;
        bool reuse;
        int liveBefore;
        int workers;
        bool shared;
    } cases[] = {
        {0, false, 0, 1, false}, {-5, false, 0, 1, false}, {9, false, 0, 4, false}, {1, true, 0, 1, true},
        {1, true, 1, 0, true},   {2, true, 0, 2, false},   {4, false, 3, 1, false}, {3, false, 4, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.threads << " threads, reuse " << c.reuse << ", live " << c.liveBefore);
        TransferQueue queue;
        // Workers still live from an earlier add.
        if (c.liveBefore > 0) queue.add({packet(Command::stor, "x")}, host(c.liveBefore, c.shared), {});
        const auto added = queue.add({packet(Command::stor, "y")}, host(c.threads, c.reuse), {});
        EXPECT_EQ(added.workers, c.workers);
        EXPECT_EQ(added.shared, c.shared);
        EXPECT_EQ(added.pending, c.liveBefore > 0 ? 2 : 1);
    }
}

TEST(TransferQueue, BarriersRunAloneAndHoldBackWhatFollows) {
    TransferQueue queue;
    queue.add({packet(Command::mkdRemote, "d1"), packet(Command::stor, "f1"), packet(Command::stor, "f2"),
               packet(Command::mkdRemote, "d2"), packet(Command::stor, "f3")},
              host(4, false), {});
    std::mutex lock;
    std::vector<std::string> events;
    auto record = [&](const std::string& event) {
        std::lock_guard guard(lock);
        events.push_back(event);
    };
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i)
        workers.emplace_back([&] {
            while (auto job = queue.take()) {
                record("start " + job->packet.remote);
                std::this_thread::sleep_for(std::chrono::milliseconds(60));
                record("end " + job->packet.remote);
                queue.done(std::nullopt);
            }
        });
    for (auto& worker : workers)
        worker.join();
    auto at = [&](const std::string& event) {
        return std::find(events.begin(), events.end(), event) - events.begin();
    };
    ASSERT_EQ(events.size(), 10u);
    EXPECT_EQ(at("start d1"), 0);
    EXPECT_EQ(at("end d1"), 1);
    // The two uploads run side by side.
    EXPECT_LT(at("start f2"), at("end f1"));
    EXPECT_LT(at("start f1"), at("end f2"));
    // The second folder waits for both, the last upload for the folder.
    EXPECT_GT(at("start d2"), std::max(at("end f1"), at("end f2")));
    EXPECT_EQ(at("end d2"), at("start d2") + 1);
    EXPECT_GT(at("start f3"), at("end d2"));
    EXPECT_EQ(queue.outstanding(), 0);
}

TEST(TransferQueue, StopAllDropsQueueAndRetriesUntilTheNextAdd) {
    TransferQueue queue;
    queue.add({packet(Command::retr, "a"), packet(Command::retr, "b"), packet(Command::retr, "c")},
              host(2, false), {});
    auto running = queue.take();
    ASSERT_TRUE(running);
    queue.stopAll();
    EXPECT_FALSE(queue.take());
    queue.done(running);
    EXPECT_EQ(queue.outstanding(), 0);
    const auto added = queue.add({packet(Command::retr, "d")}, host(2, false), {});
    EXPECT_EQ(added.workers, 1); // the worker that found nothing ended; the one running "a" is live
    auto next = queue.take();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->packet.remote, "d");
    queue.done(next); // a retry after the new add runs again
    EXPECT_EQ(queue.outstanding(), 1);
}

TEST(TransferQueue, StopNextLetsRunningPacketsAndTheirRetriesFinish) {
    TransferQueue queue;
    queue.add({packet(Command::retr, "a"), packet(Command::retr, "b"), packet(Command::retr, "c")},
              host(2, false), {});
    auto first = queue.take();
    ASSERT_TRUE(queue.take());
    queue.clear();
    EXPECT_EQ(queue.outstanding(), 2);
    queue.done(std::nullopt);
    queue.done(first);
    auto retry = queue.take();
    ASSERT_TRUE(retry);
    EXPECT_EQ(retry->packet.remote, "a");
    queue.done(std::nullopt);
    EXPECT_FALSE(queue.take());
}

TEST(TransferQueue, AnswersForAllFilesLastOneBatch) {
    TransferQueue queue;
    queue.add({packet(Command::retr, "a")}, host(1, false), {});
    queue.setErrorModeForAll(TransPacket::Mode::ignore);
    queue.setDeleteAll();
    ASSERT_TRUE(queue.take());
    // Added while the batch runs: the answers stay.
    queue.add({packet(Command::retr, "b")}, host(1, false), {});
    EXPECT_EQ(queue.errorModeForAll(), TransPacket::Mode::ignore);
    EXPECT_TRUE(queue.deleteAll());
    queue.done(std::nullopt);
    ASSERT_TRUE(queue.take());
    queue.done(std::nullopt);
    queue.add({packet(Command::retr, "c")}, host(1, false), {});
    EXPECT_FALSE(queue.errorModeForAll());
    EXPECT_FALSE(queue.deleteAll());
}
