// Times the mirror comparison alone: 100,000 entries per side (1,000 folders of 99 files), 1 % of
// the files newer on the source side, each direction with names as listed and folded to lower case.
// Prints the medians of five runs of each, of the wall clock and of this thread's processor time
// (on a busy machine the thread waits for a core); the goal is under one second.
#include "Transfers/MirrorComparison.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace qarvo;
using Date = std::chrono::sys_seconds;

namespace {

MirrorTree tree(bool newer) {
    const Date old =
        std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) - std::chrono::days(1);
    MirrorTree tree;
    tree.entries.reserve(100000);
    for (int folder = 0; folder < 1000; ++folder) {
        const std::string name = "Folder" + std::to_string(folder);
        tree.entries.push_back({name, true, 0, old, true, true});
        for (int file = 0; file < 99; ++file) {
            const bool changed = newer && file == folder % 99;
            tree.entries.push_back({name + "/File" + std::to_string(file) + ".html", false, 4096,
                                    changed ? old + std::chrono::hours(1) : old, true, true});
        }
    }
    return tree;
}

double threadSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main() {
    for (const bool upload : {true, false}) {
        for (const bool fold : {false, true}) {
            std::vector<double> runs, processor;
            std::size_t packets = 0;
            for (int run = 0; run < 5; ++run) {
                MirrorTree source = tree(true), target = tree(false);
                MirrorComparison::Settings settings;
                settings.options.mirrorFnameCnv = fold;
                settings.options.mirrorNoTrn.clear();
                settings.localDir = "/home/user/site";
                const auto start = std::chrono::steady_clock::now();
                const double startProcessor = threadSeconds();
                packets = (upload ? MirrorComparison::upload(source, target, settings)
                                  : MirrorComparison::download(source, target, settings))
                              .packets.size();
                processor.push_back(threadSeconds() - startProcessor);
                runs.push_back(
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            }
            std::printf(
                "%-8s %-17s 100,000 entries per side: median %.3f s (processor %.3f s), %zu packets\n",
                upload ? "upload" : "download", fold ? "lower-cased" : "names as they are", median(runs),
                median(processor), packets);
        }
    }
    return 0;
}
