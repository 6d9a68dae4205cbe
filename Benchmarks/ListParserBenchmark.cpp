// Lines per second of the listing parser on a mixed corpus of common server formats, and on lines
// that no format accepts (every expression that could match is tried).
#include "Text/ListParser.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <string>
#include <vector>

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

// The same lines fed one by one into a result that keeps its memory from one run to the next, as
// a caller that splits the listing itself can do: the parser's own cost without the first touch of
// a fresh result (on a virtual machine, writing 1,000,000 new entries to fresh pages costs as much
// as the parsing).
void runAppend(benchmark::State& state, const std::string& text, size_t expectedEntries) {
    const auto now = std::chrono::system_clock::now();
    std::vector<FileItem> entries;
    const auto parseInto = [&] {
        entries.clear();
        ListingState listing;
        std::string_view rest = text;
        while (!rest.empty()) {
            const size_t end = std::min(rest.find('\n'), rest.size());
            ListParser::appendParsedLine(rest.substr(0, end), now, HostType::auto_, listing, entries);
            rest.remove_prefix(std::min(end + 1, rest.size()));
        }
    };
    // One untimed run gives the result its memory.
    parseInto();
    for (auto _ : state) {
        parseInto();
        if (entries.size() != expectedEntries) state.SkipWithError("unexpected number of entries");
        benchmark::DoNotOptimize(entries.data());
    }
    state.SetItemsProcessed(state.iterations() * corpusLines);
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * corpusLines,
                                                   benchmark::Counter::kIsRate);
}

const std::string& mixedCorpus() {
    static const std::string text = corpus(mixedLine);
    return text;
}

const std::string& rejectedCorpus() {
    static const std::string text = corpus(rejectedLine);
    return text;
}

void MixedCorpus(benchmark::State& state) {
    runParse(state, mixedCorpus(), corpusLines);
}

void RejectedLines(benchmark::State& state) {
    runParse(state, rejectedCorpus(), 0);
}

void MixedCorpusReusedResult(benchmark::State& state) {
    runAppend(state, mixedCorpus(), corpusLines);
}

} // namespace

// Rates are by CPU time: the machines that run this are shared, and single runs swing by a third,
// so each case runs five times and reports the median with its spread.
BENCHMARK(MixedCorpus)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(RejectedLines)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(MixedCorpusReusedResult)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
