#include "engine/space/SpaceEngine.h"
#include "engine/support/ScopedFlushDenormals.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

// One Space place on programme-like input, per stereo sample. Places differ a lot: a reverb,
// the wobble delay, the fixed compressor (a log10 and a pow), noises, the sweep's redesigns.
static void BM_SpaceEngine(benchmark::State& state)
{
    const auto mode = static_cast<std::int32_t>(state.range(0));
    SpaceEngine engine;
    engine.setSettings(mode, 0.7, 1.0);
    std::vector<double> input(4096);
    std::uint32_t seed = 0x2468ace1u;
    for (std::size_t i = 0; i < input.size(); ++i)
    {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        input[i] =
            0.3 * std::sin(0.05 * static_cast<double>(i)) + 0.1 * (static_cast<double>(seed >> 8) / 16777216.0 - 0.5);
    }
    // As inside the chain: decaying click and pop filters would otherwise sit in denormals.
    const ScopedFlushDenormals flushDenormals;
    for (auto _ : state)
    {
        for (double x : input)
        {
            double l = x, r = -0.5 * x;
            engine.process(l, r);
            benchmark::DoNotOptimize(l);
            benchmark::DoNotOptimize(r);
        }
    }
    const auto samples = static_cast<double>(input.size());
    state.counters["per_sample"] =
        benchmark::Counter(samples, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SpaceEngine)->ArgName("mode")->Arg(3)->Arg(4)->Arg(9)->Arg(14)->Arg(16)->Arg(17);
