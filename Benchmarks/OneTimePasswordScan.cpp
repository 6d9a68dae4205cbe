// How long the one-time-password check takes over a long reply without a challenge: runs of blanks
// would make a backtracking search quadratic in the reply's length.
#include "FTP/OneTimePassword.h"

#include <benchmark/benchmark.h>
#include <string>

using namespace qarvo;

namespace {

void longReplyWithoutAChallenge(benchmark::State& state) {
    const std::string reply =
        "331 otp-md5" + std::string(static_cast<std::size_t>(state.range(0)), ' ') + "x";
    for (auto _ : state)
        benchmark::DoNotOptimize(OneTimePassword::check("secret", reply, 1));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(reply.size()));
}

} // namespace

BENCHMARK(longReplyWithoutAChallenge)->RangeMultiplier(4)->Range(1000, 64000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
