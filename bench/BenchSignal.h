#pragma once

#include "tests/common/TestSignals.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// Runs a module with a per-sample stereo process(left, right) over 4096 samples of the
// shared noise bursts per iteration (the right channel is the left one scaled by -0.7, so the
// channels differ) and reports the stereo samples processed.
template <typename Module>
void processBenchSignal(benchmark::State& state, Module& module)
{
    const std::vector<double> input = testsignals::noiseBursts(4096);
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
