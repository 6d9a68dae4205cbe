// Throughput of the streaming text converters against glibc iconv on a 64 MiB Japanese text,
// converted in 262,144-byte chunks in both; prints each direction's ratio (ours / iconv).
#include "Text/KanjiTextConverter.h"

#include <benchmark/benchmark.h>
#include <cerrno>
#include <cstdio>
#include <iconv.h>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace qarvo;

namespace {

// 64u << 20 is 67,108,864 bytes, which makes 256 chunks of 262,144. It is the length at which
// makeUTF8Text stops adding fragments, not the exact length of the text.
constexpr std::size_t textSize = 64u << 20;
constexpr std::size_t chunkSize = 262144;

// Mixed kanji, kana, ASCII and CR LF, all within JIS X 0208 so that iconv converts every code.
std::vector<std::uint8_t> makeUTF8Text() {
    const std::vector<std::string> fragments = {
        "日本語",   "文字コード",   "変換",         "転送",
        "ファイル", "サーバー",     "ディレクトリ", "の",
        "を",       "は",           "が",           "に",
        "テスト",   "設定",         "接続",         "漢字",
        "平仮名",   "片仮名",       "、",           "。",
        "「",       "」",           "（",           "）",
        "ＡＢＣ",   "１２３",       "FTP",          " transfer ",
        "data",     " 2024-06-01 ", "README.txt",   " ",
        ", ",       "東京都",       "大阪",         "会議室",
        "議事録",   "報告書",       "お願いします", "ありがとうございました",
        "ください", "です",         "ます",         "\r\n"};
    // The fixed seed gives the same text in every run with the same standard library, so that
    // figures from different builds can be compared.
    std::mt19937 random(42);
    std::uniform_int_distribution<std::size_t> pick(0, fragments.size() - 1);
    std::string text;
    // The last fragment is added while the text is still below textSize, and the longest one has
    // 11 kana of 3 bytes, 33 in all. The 64 spare bytes therefore cover the overshoot without a
    // reallocation.
    text.reserve(textSize + 64);
    while (text.size() < textSize)
        text += fragments[pick(random)];
    // Drops the whole run of non-ASCII bytes at the end, so the text ends in an ASCII character
    // and no encoding of it ends inside a multibyte one. This can take several fragments and leave
    // the text a little shorter than textSize.
    while (static_cast<unsigned char>(text.back()) >= 0x80)
        text.pop_back();
    return {text.begin(), text.end()};
}

std::vector<std::uint8_t> convertWhole(const std::vector<std::uint8_t>& text, KanjiCode from, KanjiCode to) {
    KanjiTextConverter converter(from, to, false);
    std::vector<std::uint8_t> out = converter.convert(text);
    // The converter may still hold output back after the last input, so what finish returns
    // belongs to the text as well.
    const std::vector<std::uint8_t> rest = converter.finish();
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

// The members are initialised in the order they are declared. utf8 has to stay first, because the
// other three are converted from it.
struct Texts {
    std::vector<std::uint8_t> utf8 = makeUTF8Text();
    std::vector<std::uint8_t> sjis = convertWhole(utf8, KanjiCode::utf8n, KanjiCode::sjis);
    std::vector<std::uint8_t> euc = convertWhole(utf8, KanjiCode::utf8n, KanjiCode::euc);
    std::vector<std::uint8_t> jis = convertWhole(utf8, KanjiCode::utf8n, KanjiCode::jis);
};

// The texts are built once, on the first call, and shared by all directions.
const Texts& texts() {
    static const Texts shared;
    return shared;
}

// One conversion with the names both libraries use for it. The input is a function rather than a
// reference so that the table below can be set up without building the texts.
struct Direction {
    const char* name;
    const std::vector<std::uint8_t>& (*input)();
    KanjiCode from, to;
    const char* iconvFrom;
    const char* iconvTo;
};

const Direction directions[] = {
    {"Shift_JIS to UTF-8", []() -> const std::vector<std::uint8_t>& { return texts().sjis; }, KanjiCode::sjis,
     KanjiCode::utf8n, "CP932", "UTF-8"},
    {"UTF-8 to Shift_JIS", []() -> const std::vector<std::uint8_t>& { return texts().utf8; },
     KanjiCode::utf8n, KanjiCode::sjis, "UTF-8", "CP932"},
    {"EUC-JP to UTF-8", []() -> const std::vector<std::uint8_t>& { return texts().euc; }, KanjiCode::euc,
     KanjiCode::utf8n, "EUC-JP", "UTF-8"},
    {"ISO-2022-JP to UTF-8", []() -> const std::vector<std::uint8_t>& { return texts().jis; }, KanjiCode::jis,
     KanjiCode::utf8n, "ISO-2022-JP", "UTF-8"},
};

std::size_t convertOurs(const Direction& direction) {
    const std::vector<std::uint8_t>& input = direction.input();
    // One converter serves the whole text, since the chunks are cut without regard to characters
    // and a sequence split at a cut has to be completed by the next call. Creating it is part of
    // the measured time, as iconv_open is on the other side.
    KanjiTextConverter converter(direction.from, direction.to, false);
    std::size_t produced = 0;
    for (std::size_t at = 0; at < input.size(); at += chunkSize) {
        const std::size_t size = std::min(chunkSize, input.size() - at);
        produced += converter.convert(std::span(input).subspan(at, size)).size();
    }
    return produced + converter.finish().size();
}

// iconv fed the same chunks; a sequence cut by a chunk's end is carried into the next one.
std::size_t convertIconv(const Direction& direction) {
    const std::vector<std::uint8_t>& input = direction.input();
    iconv_t descriptor = iconv_open(direction.iconvTo, direction.iconvFrom);
    std::vector<char> carried;
    // Four times the chunk leaves ample room: in the growing directions a two-byte kanji becomes
    // three bytes of UTF-8. A full buffer would end in the abort below.
    std::vector<char> output(chunkSize * 4);
    std::size_t produced = 0;
    for (std::size_t at = 0; at < input.size(); at += chunkSize) {
        const std::size_t size = std::min(chunkSize, input.size() - at);
        carried.insert(carried.end(), input.begin() + static_cast<std::ptrdiff_t>(at),
                       input.begin() + static_cast<std::ptrdiff_t>(at + size));
        char* in = carried.data();
        std::size_t inLeft = carried.size();
        char* out = output.data();
        std::size_t outLeft = output.size();
        // EINVAL only says that the input ends inside a sequence, which is expected at a cut. Any
        // other error stops the program, because a partly converted text would give a meaningless
        // speed.
        if (iconv(descriptor, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1) &&
            errno != EINVAL) {
            std::fprintf(stderr, "iconv %s failed at %zu\n", direction.name, at);
            std::abort();
        }
        produced += output.size() - outLeft;
        // Keeps just the unread tail. If a cut leaves two bytes of a three-byte character, inLeft
        // is 2 and those two bytes come to stand before the next chunk.
        carried.erase(carried.begin(), carried.end() - static_cast<std::ptrdiff_t>(inLeft));
    }
    iconv_close(descriptor);
    return produced;
}

void runOurs(benchmark::State& state, const Direction& direction) {
    for (auto _ : state)
        benchmark::DoNotOptimize(convertOurs(direction));
    // Counts input bytes, not output bytes, so that both libraries are measured by the same amount
    // of work.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * direction.input().size()));
}

void runIconv(benchmark::State& state, const Direction& direction) {
    for (auto _ : state)
        benchmark::DoNotOptimize(convertIconv(direction));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * direction.input().size()));
}

// Collects the median throughput of each benchmark so that the ratios can be printed after the
// usual table; medians of several repetitions keep a busy machine's hiccups out of the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // The medians come as aggregate runs after the repetitions. function_name leaves out
            // suffixes such as the repetition count, so the key is the plain registered name that
            // printRatios looks up.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                median_[run.run_name.function_name] = run.counters.at("bytes_per_second");
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void printRatios() const {
        std::printf("\nratio ours / iconv, medians (goal >= 1.0):\n");
        for (const Direction& direction : directions) {
            const auto ours = median_.find(std::string("ours/") + direction.name);
            const auto theirs = median_.find(std::string("iconv/") + direction.name);
            // A filter on the command line can leave out one side, and then there is no ratio to
            // print.
            if (ours == median_.end() || theirs == median_.end()) continue;
            // Medians of 900 and 600 MiB/s print as 1.50, so a value above 1 means that ours is
            // faster.
            std::printf("  %-22s %.2f  (%.0f vs %.0f MiB/s)\n", direction.name, ours->second / theirs->second,
                        ours->second / (1 << 20), theirs->second / (1 << 20));
        }
    }

private:
    std::map<std::string, double> median_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Builds the texts now, so that the first benchmark isn't charged for generating and
    // converting them.
    texts();
    for (const Direction& direction : directions) {
        // The part after the slash must be the same for both registrations, as printRatios pairs
        // them by it. The library computes a median only when there are repetitions.
        benchmark::RegisterBenchmark((std::string("ours/") + direction.name).c_str(), runOurs, direction)
            ->MinTime(0.5)
            ->Repetitions(7)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("iconv/") + direction.name).c_str(), runIconv, direction)
            ->MinTime(0.5)
            ->Repetitions(7)
            ->Unit(benchmark::kMillisecond);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
