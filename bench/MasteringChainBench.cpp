#include "engine/chain/MasteringChain.h"
#include "engine/support/ScopedFlushDenormals.h"
#include "tests/common/EveryStageOn.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{
constexpr double benchRate = 48000.0;
constexpr std::size_t blockSize = 512;

std::vector<double> programme(std::size_t n, double seed)
{
    std::vector<double> x(n);
    std::uint32_t state = 0x12345678u ^ static_cast<std::uint32_t>(seed * 1000.0);
    for (std::size_t i = 0; i < n; ++i)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const double t = static_cast<double>(i) / benchRate;
        x[i] = 0.4 * std::sin(2.0 * 3.141592653589793 * 110.0 * t + seed)
               + 0.2 * (static_cast<double>(state >> 8) / 16777216.0 - 0.5);
    }
    return x;
}

// Reports the time per stereo sample ("per_sample", shown in seconds with a unit prefix) and
// the share of one core that real-time processing at 48 kHz takes ("realtime_fraction": a
// plain ratio, printed with an "s" because the library shows inverted rates as times).
void runChain(benchmark::State& state, const ChainSettings& settings)
{
    MasteringChain chain;
    chain.setSettings(settings, true);
    chain.prepare(benchRate);
    const std::vector<double> inLeft = programme(blockSize * 64, 0.0);
    const std::vector<double> inRight = programme(blockSize * 64, 1.0);
    std::size_t offset = 0;
    std::vector<double> left(blockSize), right(blockSize);
    for (auto _ : state)
    {
        chain.setSettings(settings);
        for (std::size_t n = 0; n < blockSize; ++n)
        {
            left[n] = inLeft[offset + n];
            right[n] = inRight[offset + n];
            chain.processSample(left[n], right[n]);
        }
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        offset = (offset + blockSize) % inLeft.size();
    }
    const auto samples = static_cast<double>(blockSize);
    state.counters["per_sample"] =
        benchmark::Counter(samples, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["realtime_fraction"] = benchmark::Counter(
        samples / benchRate, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace

static void BM_MasteringChainDefault(benchmark::State& state) { runChain(state, ChainSettings {}); }
BENCHMARK(BM_MasteringChainDefault);

static void BM_MasteringChainEveryStageOn(benchmark::State& state) { runChain(state, everyStageOn()); }
BENCHMARK(BM_MasteringChainEveryStageOn);

// Silence after music, every stage on: recursive filters and the Space room decay towards the
// denormal range, where arithmetic is far slower unless the thread flushes denormals (the
// argument: 0 as the thread comes, 1 with denormals flushed to zero, as the audio thread
// should run).
static void BM_MasteringChainSilenceAfterMusic(benchmark::State& state)
{
    const bool flush = state.range(0) != 0;
    MasteringChain chain;
    const ChainSettings settings = everyStageOn();
    chain.setSettings(settings, true);
    chain.prepare(benchRate);
    const std::vector<double> music = programme(static_cast<std::size_t>(benchRate), 0.0);
    for (double x : music)
    {
        double l = x, r = -x;
        chain.processSample(l, r);
    }
    // Let the tails decay for a while first, as after the end of a song.
    for (int n = 0; n < 30 * static_cast<int>(benchRate); ++n)
    {
        double l = 0.0, r = 0.0;
        chain.processSample(l, r);
    }
    std::vector<double> left(blockSize), right(blockSize);
    for (auto _ : state)
    {
        std::unique_ptr<ScopedFlushDenormals> scope;
        if (flush)
            scope = std::make_unique<ScopedFlushDenormals>();
        chain.setSettings(settings);
        for (std::size_t n = 0; n < blockSize; ++n)
        {
            left[n] = 0.0;
            right[n] = 0.0;
            chain.processSample(left[n], right[n]);
        }
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    const auto samples = static_cast<double>(blockSize);
    state.counters["per_sample"] =
        benchmark::Counter(samples, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["realtime_fraction"] = benchmark::Counter(
        samples / benchRate, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MasteringChainSilenceAfterMusic)->ArgName("flushDenormals")->Arg(0)->Arg(1);

// The per-block settings hand-over with nothing changed (hosts with small blocks pay it often).
static void BM_MasteringChainSetSettingsUnchanged(benchmark::State& state)
{
    MasteringChain chain;
    const ChainSettings settings = everyStageOn();
    chain.setSettings(settings, true);
    chain.prepare(benchRate);
    for (auto _ : state)
    {
        chain.setSettings(settings);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MasteringChainSetSettingsUnchanged);
