// Lines per second of the listing parser on a mixed corpus of common server formats, and on lines
// that no format accepts (every expression that could match is tried).
#include "Text/ListParser.h"

#include <benchmark/benchmark.h>
#include <string>

using namespace qarvo;

namespace {

constexpr int corpusLines = 1'000'000;
const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const upperMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                   "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

std::string mixedLine(int i) {
    const int day = 1 + i % 28, month = i % 12;
    const long long size = (i * 7919LL) % 10'000'000;
    const std::string name = "file_" + std::to_string(i) + (i % 3 ? ".txt" : " with spaces.dat");
    char line[256];
    switch (i % 5) {
    case 0:
        std::snprintf(line, sizeof line, "%s 1 alice staff %lld %s %2d %s %s",
                      i % 4 ? "-rw-r--r--" : "drwxr-xr-x", size, months[month], day, i % 2 ? "2021" : "14:30",
                      name.c_str());
        break;
    case 1:
        std::snprintf(line, sizeof line,
                      "type=%s;size=%lld;modify=2024%02d%02d093000;unix.mode=0644;unix.owner=1000; %s",
                      i % 4 ? "file" : "dir", size, month + 1, day, name.c_str());
        break;
    case 2:
        std::snprintf(line, sizeof line, "%02d-%02d-24  09:07PM  %20s %s", month + 1, day,
                      i % 4 ? std::to_string(size).c_str() : "<DIR>", name.c_str());
        break;
    case 3:
        std::snprintf(line, sizeof line,
                      "FILE%d.TXT;1  %lld/%lld  %d-%s-2024 09:07:00  [GROUP,OWNER]  (RWED,RWED,RE,)", i,
                      size % 1000, size % 1000 + 8, day, upperMonths[month]);
        break;
    default:
        std::snprintf(line, sizeof line, "WORK01 3390 2024/%02d/%02d 1 15 FB 80 3120 %s USER.DATA%d",
                      month + 1, day, i % 4 ? "PS" : "PO", i);
        break;
    }
    return line;
}

// Lines no format accepts: banners, summaries and near-misses that pass the quick tests.
std::string rejectedLine(int i) {
    switch (i % 6) {
    case 0:
        return "total " + std::to_string(i);
    case 1:
        return "226 Transfer complete for file_" + std::to_string(i);
    case 2:
        return "-rw-r--r-- 1 alice staff " + std::to_string(i) + " Foo 99 99:99 broken";
    case 3:
        return "drwxr-xr-x 2 alice staff 4096 2024-13-45 25:61 x" + std::to_string(i);
    case 4:
        return "12-34-56 78:90 <DIR> " + std::to_string(i) + ".dat";
    default:
        return "name/with " + std::to_string(i) + " a-b c:d 7";
    }
}

template <typename MakeLine> std::string corpus(MakeLine makeLine) {
    std::string text;
    for (int i = 0; i < corpusLines; ++i) {
        text += makeLine(i);
        text += "\r\n";
    }
    return text;
}

void runParse(benchmark::State& state, const std::string& text, size_t expectedEntries) {
    const auto now = std::chrono::system_clock::now();
    for (auto _ : state) {
        const auto entries = ListParser::parse(text, now, HostType::auto_);
        if (entries.size() != expectedEntries) state.SkipWithError("unexpected number of entries");
        benchmark::DoNotOptimize(entries.data());
    }
    state.SetItemsProcessed(state.iterations() * corpusLines);
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * corpusLines,
                                                   benchmark::Counter::kIsRate);
}

void MixedCorpus(benchmark::State& state) {
    static const std::string text = corpus(mixedLine);
    runParse(state, text, corpusLines);
}

void RejectedLines(benchmark::State& state) {
    static const std::string text = corpus(rejectedLine);
    runParse(state, text, 0);
}

} // namespace

BENCHMARK(MixedCorpus)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RejectedLines)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
