#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// Deterministic noise with loud and quiet passages (xorshift32), shared by the benchmarks.
inline std::vector<double> benchSignal(std::size_t length)
{
    std::vector<double> x(length);
    unsigned state = 0x9e3779b9u;
    for (std::size_t i = 0; i < length; ++i)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const double u = (state >> 8) * (1.0 / 16777216.0) - 0.5;
        x[i] = u * (i % 2048 < 1024 ? 1.6 : 0.2);
    }
    return x;
}

// Runs a module with a per-sample stereo process(left, right) over 4096 samples of the
// shared signal per iteration (the right channel is the left one scaled by -0.7, so the
// channels differ) and reports the stereo samples processed.
template <typename Module>
void processBenchSignal(benchmark::State& state, Module& module)
{
    const std::vector<double> input = benchSignal(4096);
    for (auto _ : state)
    {
        for (double x : input)
        {
            double l = x, r = -0.7 * x;
            module.process(l, r);
            benchmark::DoNotOptimize(l);
            benchmark::DoNotOptimize(r);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));
}
