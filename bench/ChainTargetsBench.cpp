// The chain's cost against its targets: one core at 44.1 kHz on programme-like material, in the
// host's usual blocks of 512, every stage on (with each Space place, so the costliest shows) and
// with the defaults, through the block call and, for comparison, sample by sample.
//
// "realtime_fraction" is the share of one core that real-time processing takes (a plain ratio,
// printed with an "s" because the library shows inverted rates as times); "per_sample" the time
// per stereo sample. On a shared machine run it when it is quiet, with repetitions:
//   build/bench/vesk_bench --benchmark_filter=ChainTarget --benchmark_repetitions=5
//       --benchmark_report_aggregates_only=true
#include "engine/chain/MasteringChain.h"
#include "tests/common/EveryStageOn.h"
#include "tests/common/SyntheticSong.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace
{
constexpr double rate = 44100.0;
constexpr std::size_t hostBlock = 512;

const SyntheticSong& material()
{
    static const SyntheticSong song = makeProgrammeSong(12.0, rate, 0.9);
    return song;
}

void runChainTarget(benchmark::State& state, const ChainSettings& settings, bool blocks)
{
    auto chain = std::make_unique<MasteringChain>();
    chain->setSettings(settings, true);
    chain->prepare(rate);
    const SyntheticSong& song = material();
    std::vector<double> left(hostBlock), right(hostBlock);
    std::size_t at = 0;
    for (auto _ : state)
    {
        chain->setSettings(settings);
        for (std::size_t k = 0; k < hostBlock; ++k)
        {
            left[k] = song.left[at + k];
            right[k] = song.right[at + k];
        }
        if (blocks)
            chain->processBlock(left.data(), right.data(), static_cast<int>(hostBlock));
        else
            for (std::size_t k = 0; k < hostBlock; ++k)
                chain->processSample(left[k], right[k]);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        at = at + 2 * hostBlock <= song.left.size() ? at + hostBlock : 0;
    }
    const auto samples = static_cast<double>(hostBlock);
    state.counters["per_sample"] =
        benchmark::Counter(samples, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["realtime_fraction"] =
        benchmark::Counter(samples / rate, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

ChainSettings everyStageWithPlace(std::int64_t place)
{
    ChainSettings s = everyStageOn();
    s.spaceMode = static_cast<std::int32_t>(place);
    return s;
}
} // namespace

// Target: at most 0.01 of real time with every stage on, the costliest place included.
static void BM_ChainTargetEveryStageOn(benchmark::State& state)
{
    runChainTarget(state, everyStageWithPlace(state.range(0)), true);
}
BENCHMARK(BM_ChainTargetEveryStageOn)->ArgName("place")->DenseRange(0, 17);

// Target: at most 0.003 of real time with the defaults.
static void BM_ChainTargetDefaults(benchmark::State& state) { runChainTarget(state, ChainSettings {}, true); }
BENCHMARK(BM_ChainTargetDefaults);

// The same two sample by sample (the per-sample call, as the chain ran before block calls).
static void BM_ChainTargetEveryStageOnPerSample(benchmark::State& state)
{
    runChainTarget(state, everyStageWithPlace(state.range(0)), false);
}
BENCHMARK(BM_ChainTargetEveryStageOnPerSample)->ArgName("place")->Arg(10);

static void BM_ChainTargetDefaultsPerSample(benchmark::State& state) { runChainTarget(state, ChainSettings {}, false); }
BENCHMARK(BM_ChainTargetDefaultsPerSample);
