// The engine's queue rules: how many workers start, which packet may start next, which lane a
// packet waits in, which downloads are left out, and what the stop steps do to the queue.
#include "Transfers/TransferQueue.h"

#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>

using namespace qarvo;
using Command = TransPacket::Command;
using Lane = TransferQueue::Lane;

namespace {

TransPacket packet(Command command, const std::string& remote) {
    return {.command = command, .remote = remote};
}

std::shared_ptr<TransferRequest> request(std::int64_t threads, bool reuse = false,
                                         const std::string& address = "a.example") {
    auto made = std::make_shared<TransferRequest>();
    made->host.id = address; // one stored host, whatever request it is queued with
    made->host.hostAdrs = address;
    made->host.maxThreadCount = threads;
    made->host.reuseCmdSkt = reuse;
    return made;
}

TransPacket download(const std::string& remote, const std::string& local) {
    return {.command = Command::retr, .remote = remote, .local = local};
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
        {1, true, 1, 0, true},   {2, true, 0, 2, false},   {4, false, 3, 1, false}, {3, false, 3, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.threads << " threads, reuse " << c.reuse << ", live " << c.liveBefore);
        TransferQueue queue;
        const auto host = request(c.threads, c.reuse);
        if (c.liveBefore > 0) {
            // Workers of an earlier add of the same host: all but `liveBefore` found nothing left.
            const auto first = queue.add({packet(Command::stor, "x")}, host);
            const auto job = queue.take(*first.lane);
            ASSERT_TRUE(job);
            queue.done(*first.lane, job->packet, std::nullopt);
            for (int ended = c.liveBefore; ended < first.workers; ++ended)
                EXPECT_FALSE(queue.take(*first.lane));
        }
        const auto added = queue.add({packet(Command::stor, "y")}, host);
        EXPECT_EQ(added.workers, c.workers);
        EXPECT_EQ(added.shared, c.shared);
        EXPECT_EQ(added.pending, 1);
    }
}

TEST(TransferQueue, BarriersRunAloneAndHoldBackWhatFollows) {
    TransferQueue queue;
    const auto added =
        queue.add({packet(Command::mkdRemote, "d1"), packet(Command::stor, "f1"), packet(Command::stor, "f2"),
                   packet(Command::mkdRemote, "d2"), packet(Command::stor, "f3")},
                  request(4));
    std::mutex lock;
    std::vector<std::string> events;
    auto record = [&](const std::string& event) {
        std::lock_guard guard(lock);
        events.push_back(event);
    };
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i)
        workers.emplace_back([&] {
            while (auto job = queue.take(*added.lane)) {
                record("start " + job->packet.remote);
                std::this_thread::sleep_for(std::chrono::milliseconds(60));
                record("end " + job->packet.remote);
                queue.done(*added.lane, job->packet, std::nullopt);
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

// A request for another host while the first host's workers run: its packets wait in a lane of
// their own with workers of their own; the first host's workers never see them.
TEST(TransferQueue, EachHostsPacketsStayInItsOwnLane) {
    TransferQueue queue;
    const auto first = queue.add({packet(Command::stor, "a1"), packet(Command::stor, "a2")}, request(2));
    EXPECT_EQ(first.workers, 2);
    const auto firstJob = queue.take(*first.lane);
    ASSERT_TRUE(firstJob);
    const auto other = queue.add({packet(Command::stor, "b1")}, request(2, false, "b.example"));
    EXPECT_NE(other.lane, first.lane);
    EXPECT_EQ(other.workers, 2);
    EXPECT_EQ(other.pending, 3);
    const auto secondJob = queue.take(*first.lane);
    ASSERT_TRUE(secondJob);
    EXPECT_EQ(secondJob->packet.remote, "a2");
    EXPECT_FALSE(queue.take(*first.lane)) << "b1 is not the first host's";
    const auto otherJob = queue.take(*other.lane);
    ASSERT_TRUE(otherJob);
    EXPECT_EQ(otherJob->packet.remote, "b1");
    EXPECT_EQ(otherJob->request->host.hostAdrs, "b.example");
    // The same host again, while its lane lives, joins it and needs no more workers.
    const auto again = queue.add({packet(Command::stor, "a3")}, request(2));
    EXPECT_EQ(again.lane, first.lane);
    EXPECT_EQ(again.workers, 1) << "one of its two workers has ended";
}

// One local file, one download: a second packet for the same target (README and readme under
// the lower-case option, FILE.TXT;2 and FILE.TXT;1 under the VAX cut) is left out while the first
// is queued or runs, so the first listed wins and no two workers write one file.
TEST(TransferQueue, OneDownloadPerLocalTarget) {
    TransferQueue queue;
    const auto added = queue.add({download("/v/FILE.TXT;2", "/l/FILE.TXT"),
                                  download("/v/FILE.TXT;1", "/l/FILE.TXT"), packet(Command::stor, "up")},
                                 request(2));
    ASSERT_EQ(added.sameTarget.size(), 1u);
    EXPECT_EQ(added.sameTarget[0].remote, "/v/FILE.TXT;1");
    EXPECT_EQ(added.pending, 2);
    const auto running = queue.take(*added.lane);
    ASSERT_TRUE(running);
    EXPECT_EQ(queue.add({download("/w/readme", "/l/./FILE.TXT")}, request(2)).sameTarget.size(), 1u)
        << "taken while the first runs";
    // Its retry still owns the target; once done, the name is free again.
    queue.done(*added.lane, running->packet, running);
    EXPECT_EQ(queue.add({download("/w/readme", "/l/FILE.TXT")}, request(2)).sameTarget.size(), 1u);
    queue.clear();
    EXPECT_TRUE(queue.add({download("/w/readme", "/l/FILE.TXT")}, request(2)).sameTarget.empty());
}

TEST(TransferQueue, StopAllDropsQueueAndRetriesUntilTheNextAdd) {
    TransferQueue queue;
    const auto added =
        queue.add({download("a", "/l/a"), download("b", "/l/b"), download("c", "/l/c")}, request(2));
    auto running = queue.take(*added.lane);
    ASSERT_TRUE(running);
    queue.stopAll();
    EXPECT_FALSE(queue.take(*added.lane));
    queue.done(*added.lane, running->packet, running);
    EXPECT_EQ(queue.outstanding(), 0);
    const auto more = queue.add({download("d", "/l/d")}, request(2));
    EXPECT_EQ(more.workers, 1); // the worker that found nothing ended; the one running "a" is live
    auto next = queue.take(*more.lane);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->packet.remote, "d");
    queue.done(*more.lane, next->packet, next); // a retry after the new add runs again
    EXPECT_EQ(queue.outstanding(), 1);
}

// The next add ends the stop, yet not for the jobs that ran when it came: they stay stopped and
// their retries are dropped.
TEST(TransferQueue, JobsRunningAtStopAllStayStoppedAfterTheNextAdd) {
    TransferQueue queue;
    const auto added = queue.add({download("a", "/l/a")}, request(2));
    auto running = queue.take(*added.lane);
    ASSERT_TRUE(running);
    EXPECT_FALSE(queue.stopped(*running));
    queue.stopAll();
    const auto more = queue.add({download("b", "/l/b")}, request(2));
    EXPECT_TRUE(queue.stopped(*running));
    queue.done(*added.lane, running->packet, running);
    EXPECT_EQ(queue.outstanding(), 1) << "only the new download waits";
    auto next = queue.take(*more.lane);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->packet.remote, "b");
    EXPECT_FALSE(queue.stopped(*next));
    EXPECT_FALSE(queue.take(*more.lane));
}

TEST(TransferQueue, StopNextLetsRunningPacketsAndTheirRetriesFinish) {
    TransferQueue queue;
    const auto added =
        queue.add({download("a", "/l/a"), download("b", "/l/b"), download("c", "/l/c")}, request(2));
    Lane& lane = *added.lane;
    auto first = queue.take(lane);
    auto second = queue.take(lane);
    ASSERT_TRUE(first && second);
    queue.clear();
    EXPECT_EQ(queue.outstanding(), 2);
    queue.done(lane, second->packet, std::nullopt);
    queue.done(lane, first->packet, first);
    auto retry = queue.take(lane);
    ASSERT_TRUE(retry);
    EXPECT_EQ(retry->packet.remote, "a");
    queue.done(lane, retry->packet, std::nullopt);
    EXPECT_FALSE(queue.take(lane));
}

// An answer for all files holds for the request that asked it, its retries included, and for no
// other request, also one of the same host added while it runs.
TEST(TransferQueue, AnswersForAllFilesBelongToTheirRequest) {
    TransferQueue queue;
    const auto first = request(1);
    const auto added = queue.add({download("a", "/l/a")}, first);
    queue.setErrorModeForAll(*first, TransPacket::Mode::ignore);
    queue.setDeleteAll(*first);
    auto job = queue.take(*added.lane);
    ASSERT_TRUE(job);
    EXPECT_EQ(queue.errorModeForAll(*job->request), TransPacket::Mode::ignore);
    const auto second = request(1);
    queue.add({download("b", "/l/b")}, second);
    EXPECT_FALSE(queue.errorModeForAll(*second));
    EXPECT_FALSE(queue.deleteAll(*second));
    EXPECT_TRUE(queue.deleteAll(*first));
}
