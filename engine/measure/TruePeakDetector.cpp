#include "engine/measure/TruePeakDetector.h"

#include "engine/dsp/BesselI0.h"
#include "engine/support/DspMath.h"
#include "engine/support/Lanes.h"
#include "engine/support/VectorLevel.h"

#include <algorithm>
#include <cmath>

namespace
{
using dspmath::pi;
}

TruePeakDetector::TruePeakDetector()
{
    for (int phase = 1; phase <= phaseCount; ++phase)
    {
        std::array<double, tapsPerPhase> taps {};
        double sum = 0.0;
        for (int j = 0; j < tapsPerPhase; ++j)
        {
            const double d = j - 11 - phase / 8.0;
            const double sinc = std::abs(d) < 1e-12 ? 1.0 : std::sin(pi * d) / (pi * d);
            const double tap = sinc * kaiserWindow(d / 12.0);
            taps[static_cast<size_t>(j)] = tap;
            sum += tap;
        }
        // Unity gain at DC for every phase, so a constant reads as itself.
        for (int j = 0; j < tapsPerPhase; ++j)
            tapsByPosition[static_cast<size_t>(j)][static_cast<size_t>(phase - 1)] = taps[static_cast<size_t>(j)] / sum;
    }
}

void TruePeakDetector::reset() noexcept
{
    history.fill(0.0);
    historyIndex = 0;
}

// The per-sample computation for a run of samples, the eight padded phases spread over as many
// vectors as the width needs; each phase still sums its taps in order.
template <typename V>
[[gnu::always_inline]] inline void truePeakBlock(TruePeakDetector& d, const double* x, double* peaks, int n) noexcept
{
    constexpr int lanes = LaneCount<V>::value;
    constexpr int vectors = TruePeakDetector::paddedPhases / lanes;
    constexpr int size = TruePeakDetector::historySize;
    constexpr int taps = TruePeakDetector::tapsPerPhase;
    for (int k = 0; k < n; ++k)
    {
        d.historyIndex = (d.historyIndex + 1) & (size - 1);
        d.history[static_cast<std::size_t>(d.historyIndex)] = x[k];
        d.history[static_cast<std::size_t>(d.historyIndex + size)] = x[k];
        const double* window = &d.history[static_cast<std::size_t>(d.historyIndex + size - (taps - 1))];
        V sum[vectors];
        for (int v = 0; v < vectors; ++v)
            sum[v] = V {};
        for (int j = 0; j < taps; ++j)
        {
            const V w = broadcastLanes<V>(window[j]);
            const double* row = d.tapsByPosition[static_cast<std::size_t>(j)].data();
            for (int v = 0; v < vectors; ++v)
                sum[v] = sum[v] + loadLanes<V>(row + v * lanes) * w;
        }
        alignas(64) double sums[TruePeakDetector::paddedPhases];
        for (int v = 0; v < vectors; ++v)
            storeLanes<V>(sums + v * lanes, sum[v]);
        double result = std::abs(window[taps - 1 - TruePeakDetector::reportDelay]);
        for (int p = 0; p < TruePeakDetector::phaseCount; ++p)
            result = std::max(result, std::abs(sums[p]));
        peaks[k] = result;
    }
}

namespace
{
void truePeakBaseline(TruePeakDetector& d, const double* x, double* peaks, int n) noexcept
{
    truePeakBlock<Lanes2>(d, x, peaks, n);
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void truePeakAvx2(TruePeakDetector& d, const double* x, double* peaks, int n) noexcept
{
    truePeakBlock<Lanes4>(d, x, peaks, n);
}

__attribute__((target("avx512f"))) void truePeakAvx512(TruePeakDetector& d, const double* x, double* peaks,
                                                       int n) noexcept
{
    truePeakBlock<Lanes8>(d, x, peaks, n);
}
#endif
} // namespace

void TruePeakDetector::processBlock(const double* x, double* peaks, int n) noexcept
{
#if defined(__x86_64__)
    switch (vectorLevel())
    {
        case VectorLevel::avx512:
            truePeakAvx512(*this, x, peaks, n);
            return;
        case VectorLevel::avx2:
            truePeakAvx2(*this, x, peaks, n);
            return;
        case VectorLevel::baseline:
            break;
    }
#endif
    truePeakBaseline(*this, x, peaks, n);
}
