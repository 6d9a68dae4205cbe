// Times the main window with a real vsftpd: a 100,000-entry listing (parsing on the connection
// queue, the UI thread's part from the completion to the first rows painted, a re-sort, the memory
// the listing takes), and how long the UI thread goes unserved while 100,000 log lines arrive from
// another thread and while a 1 GiB download runs on the queue, beside an idle baseline; and the
// cost of the transfer workers' progress panels on a 1 GiB download, panels off and on alternating.
// Thread CPU times are medians of five runs in this one process. Run with QT_QPA_PLATFORM=offscreen.
#include "FTP/FTPClient.h"
#include "FTPTestSession.h"
#include "QarvoMac/WindowTestSupport.h"
#include "Session/LogKind.h"
#include "Shell/FileListPane.h"
#include "Shell/FileTableView.h"
#include "Shell/MainThreadHop.h"
#include "TempDir.h"
#include "TempHome.h"
#include "Transfers/TransferEngine.h"
#include "Transfers/TransferWindowAdapter.h"
#include "VsftpdServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

using namespace qarvo;
using namespace qarvo::test;

namespace {

constexpr int runs = 5;
constexpr int entries = 100'000;

// CPU time of the calling thread alone: waiting for the server or for a turn on the processor does
// not count. Both readings of a span must therefore be taken on the same thread.
double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Expects at least one value. The odd run counts used here, 5 and 21, have a true middle at index
// 2 and 10.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The second number in statm is the resident set in pages, hence the scaling by the page size. An
// unreadable file gives 0 instead of an error.
double residentMiB() {
    long pages = 0, resident = 0;
    if (FILE* file = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(file, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(file);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Gaps between the turns of a 1 ms timer on the UI thread while `busy` holds.
struct Gaps {
    // Both gap figures are in milliseconds, while the length of the whole probe is in seconds. All
    // fields stay zero if the timer never fired.
    double p99 = 0;
    double max = 0;
    std::size_t turns = 0;
    double seconds = 0;
};

// Must run on the UI thread, because it pumps that thread's events itself. A 1 ms timer notes the
// time since its previous turn, so whatever holds the thread up appears as one long gap.
Gaps probe(const std::function<void()>& start, const std::function<bool()>& busy) {
    std::vector<double> gaps;
    QElapsedTimer clock;
    clock.start();
    // The first gap counts from here, so it includes the call to start(); a slow start is measured
    // as well.
    qint64 last = clock.nsecsElapsed();
    QTimer timer;
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        gaps.push_back(static_cast<double>(now - last) / 1e6);
        last = now;
    });
    timer.start();
    start();
    // The 5 ms limit brings control back to busy() even while new events keep arriving.
    while (busy())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    timer.stop();
    std::sort(gaps.begin(), gaps.end());
    if (gaps.empty()) return {};
    // The gaps are sorted, so 2,000 of them give index 1980 as the 99th percentile. With 100 gaps
    // or fewer the index is the last one, and p99 equals the longest gap.
    return {gaps[std::min(gaps.size() - 1, gaps.size() * 99 / 100)], gaps.back(), gaps.size(),
            static_cast<double>(clock.elapsed()) / 1000};
}

// 7919 shares no factor with 100,000, so the product modulo the count yields every number once, in
// scattered order: 0, 7919, 15838 and so on. The names are thus unique but not created in sorted
// order.
void makeEntries(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    for (int i = 0; i < entries; ++i) {
        const auto name = folder / ("file-" + std::to_string(i * 7919 % entries) + (i % 3 ? ".txt" : ".bin"));
        const int fd = ::open(name.c_str(), O_CREAT | O_WRONLY, 0644);
        if (fd >= 0) {
            // Every fifth file stays empty and the others get i bytes, so sorting by size has
            // different values to work on. ftruncate sets the length without writing any data.
            if (i % 5 && ::ftruncate(fd, i % 100'000) != 0) std::perror("ftruncate");
            ::close(fd);
        }
    }
}

// Each run fetches the listing on the connection queue while this thread pumps events, then times
// showing and sorting it here. The two parts are measured separately, each on the thread that does
// the work.
void listingFigures(MainWindowController& window) {
    std::vector<double> parse, show, resort;
    double memory = 0;
    for (int run = 0; run < runs; ++run) {
        // The queued work holds its own references to the listing and the time, while done is
        // captured by reference and is valid because this function does not go on until it is set.
        auto listing = std::make_shared<MainWindowController::RemoteListing>();
        auto parseSeconds = std::make_shared<double>(0);
        bool done = false;
        window.runFTP(
            [listing, parseSeconds](FTPClient& session) {
                // Read inside the queued work, since the clock belongs to the thread that reads
                // it; a reading on the UI thread would miss the parsing.
                const double start = threadSeconds();
                MainWindowController::changeDirectoryAndListWork(session, "/many", *listing, true);
                *parseSeconds = threadSeconds() - start;
            },
            [&](bool) { done = true; });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        parse.push_back(*parseSeconds);

        // Drops the rows of the previous run before the memory and time readings, so each run
        // fills an empty table.
        window.remote->allItems.clear();
        window.remote->refresh();
        const double before = residentMiB();
        double start = threadSeconds();
        window.showRemoteListing(true, *listing);
        // repaint() paints at once, where update() would only queue it and leave the cost outside
        // the timed span.
        window.remote->table->viewport()->repaint();
        show.push_back(threadSeconds() - start);
        // Later runs can reuse memory that earlier ones freed and then show little growth, so the
        // largest growth is kept and not the median.
        memory = std::max(memory, residentMiB() - before);

        start = threadSeconds();
        // The column alternates 2, 1, 2, 1, 2, so no run sorts by the column the run before it
        // used.
        window.remote->sortByColumn(run % 2 ? 1 : 2);
        window.remote->table->viewport()->repaint();
        resort.push_back(threadSeconds() - start);
        if (window.remote->items.size() != static_cast<std::size_t>(entries) + 1)
            std::printf("unexpected row count %zu\n", window.remote->items.size());
    }
    std::printf("listing of %d entries:\n", entries);
    std::printf("  parsing on the connection queue (LIST, data and parse): %.3f s CPU, %.0f lines/s\n",
                median(parse), entries / median(parse));
    std::printf("  UI thread, completion to first rows painted: %.1f ms CPU\n", median(show) * 1000);
    std::printf("  re-sort by another column, repainted: %.1f ms CPU\n", median(resort) * 1000);
    std::printf("  memory of the shown listing (resident growth): %.1f MiB\n", memory);
}

void responsivenessFigures(MainWindowController& window, const VsftpdServer& server) {
    const auto report = [](const char* what, const Gaps& gaps) {
        std::printf("  %-40s p99 %6.2f ms, longest %7.2f ms (%zu turns in %.1f s)\n", what, gaps.p99,
                    gaps.max, gaps.turns, gaps.seconds);
    };
    std::printf("UI thread probe (1 ms timer), gaps between its turns:\n");
    QElapsedTimer idleClock;
    // The clock starts inside the probe, so the two seconds cover the probing itself.
    report("idle", probe([&] { idleClock.start(); }, [&] { return idleClock.elapsed() < 2000; }));

    std::thread writer;
    // The end is judged by lines that have reached the view, not by lines the writer has handed
    // over. This needs every call to add one block and none to be trimmed; otherwise the probe
    // would not end.
    const int lines = window.taskView->document()->blockCount();
    const auto log = window.logFunction();
    report("100,000 lines through logFromAnyThread",
           probe(
               [&] {
                   writer = std::thread([&] {
                       for (int i = 0; i < 100'000; ++i)
                           log(LogKind::reply, "226 Transfer line " + std::to_string(i));
                   });
               },
               [&] { return window.taskView->document()->blockCount() < lines + 100'000; }));
    // A thread that is still joinable when destroyed terminates the program.
    writer.join();

    TempDir target("qarvo-bench-download");
    // Cleared on failure too, so the probe ends either way. The callbacks refer to this flag and
    // to the folder, and both outlive the probe.
    bool downloading = true;
    report("1 GiB download on the connection queue",
           probe(
               [&] {
                   window.runFTP(
                       [&target](FTPClient& session) {
                           // The listing runs worked in /many on this session, and the relative
                           // name below needs the root.
                           session.changeDirectory("/");
                           session.download("big.bin", target / "big.bin", false, 0, [](std::int64_t) {});
                       },
                       [&](bool success) {
                           downloading = false;
                           if (!success) std::printf("  download failed\n");
                       });
               },
               [&] { return downloading; }));
    (void)server;
}

// The window as the engine sees it, without panels or the byte count.
class QuietWindow : public TransferWindowAdapter {
public:
    using TransferWindowAdapter::TransferWindowAdapter;
    // Only these calls are emptied. Everything else is inherited from the adapter, so the
    // difference between the two arms is the cost of what these calls do.
    void showPacket(int, std::int64_t, const TransPacket&) override {}
    void showProgress(int, std::int64_t, const TransPacket&, std::chrono::steady_clock::time_point) override {
    }
    void showFinished(int) override {}
    void hidePanel(int) override {}
};

// One arm of the panel comparison: the packet through the engine, timed until its workers end,
// with the UI probe running as in the other arm. It starts once the list reload that ended the
// last batch is done, and the file goes at once, so neither arm writes while the other's
// gigabyte still waits for write-back.
double timedDownload(MainWindowController& window, TransferEngine& engine,
                     const std::filesystem::path& target, Gaps& gaps) {
    while (window.busy)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QElapsedTimer clock;
    clock.start();
    gaps = probe(
        [&] {
            // The probe checks hasWorkers() right after this returns, so a worker must be
            // registered by then or the timing would end at once.
            engine.enqueue({{.command = TransPacket::Command::retr,
                             .remote = "/big.bin",
                             .local = target,
                             .size = 1LL << 30}});
        },
        [&] { return engine.hasWorkers(); });
    const double seconds = static_cast<double>(clock.elapsed()) / 1000;
    // A file of the wrong length is reported but its time still counts; a missing one makes
    // file_size throw. Removing the file gives each round a fresh target.
    if (std::filesystem::file_size(target) != 1ULL << 30) std::printf("  short download\n");
    std::filesystem::remove(target);
    return seconds;
}

void panelFigures(MainWindowController& window) {
    constexpr int rounds = 21;
    TempDir target("qarvo-bench-panels");
    auto quietWindow = std::make_shared<QuietWindow>(window);
    auto quiet = TransferEngine::create(quietWindow);
    std::vector<double> off, on;
    Gaps gaps, quietGaps;
    for (int round = 0; round < rounds; ++round) {
        // The order turns every round, so neither arm always runs second.
        if (round % 2 == 0) off.push_back(timedDownload(window, *quiet, target / "big.bin", quietGaps));
        on.push_back(timedDownload(window, window.transfers(), target / "big.bin", gaps));
        if (round % 2 == 1) off.push_back(timedDownload(window, *quiet, target / "big.bin", quietGaps));
    }
    std::printf("1 GiB download through the transfer engine, medians of %d, alternating:\n", rounds);
    // With panels off at 2.000 s and on at 2.100 s this prints a cost of +5.0 %; a negative figure
    // means the panels' arm was faster.
    std::printf("  panels off %.3f s, panels on %.3f s: cost %+.1f %%\n", median(off), median(on),
                (median(on) / median(off) - 1) * 100);
    const auto list = [](const std::vector<double>& values) {
        std::string text;
        // Keeps the first five characters, cut and not rounded: 2.134567 becomes 2.134.
        for (const double value : values)
            text += (text.empty() ? "" : " ") + std::to_string(value).substr(0, 5);
        return text;
    };
    std::printf("  rounds: off %s; on %s\n", list(off).c_str(), list(on).c_str());
    // timedDownload overwrites the gaps on each call, so these figures describe the last round
    // alone.
    std::printf("  UI thread probe with panels on: p99 %.2f ms, longest %.2f ms\n", gaps.p99, gaps.max);
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    MainThreadHop::install(&application);
    TempHome home;
    if (!VsftpdServer::available()) {
        std::fprintf(stderr, "vsftpd needs root\n");
        return 2;
    }
    VsftpdServer server;
    std::printf("making %d files and a 1 GiB file for the server...\n", entries);
    makeEntries(server.userRoot() / "many");
    // Created empty and then extended, so the gigabyte reads as zeros without being written out
    // first.
    const auto big = server.putUserFile("big.bin", "");
    std::filesystem::resize_file(big, 1LL << 30);
    // This process creates the folder, so it is opened to all for the account the server uses.
    std::filesystem::permissions(server.userRoot() / "many", std::filesystem::perms::all);

    MainWindowController window;
    // A fixed size keeps the number of painted rows the same from run to run.
    window.resize(1000, 700);
    window.show();
    if (!attachSession(window, vsftpdHost(server, VsftpdServer::Security::plain), VsftpdServer::password())) {
        std::fprintf(stderr, "no session\n");
        return 1;
    }
    // All three parts share this window and its session, so they run one after another.
    listingFigures(window);
    responsivenessFigures(window, server);
    panelFigures(window);
    return 0;
}
