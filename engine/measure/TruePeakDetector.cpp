/*
 * Builds the seven interpolation filters of the true-peak detector and runs its block path. The
 * constructor fills Kaiser-windowed sinc taps normalised to unity gain at DC, stored by window
 * position so a row holds every phase's tap. processBlock picks a vector width at run time and
 * runs truePeakBlock, which reads and advances the same doubled history ring that process uses, so
 * block calls and per-sample calls can be mixed.
 */
#include "engine/measure/TruePeakDetector.h"

#include "engine/dsp/BesselI0.h"
#include "engine/dsp/NearMath.h"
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
            // Window index 11 is the sample 12 back and index 12 the sample 11 back, so d is the
            // distance from tap j to the point 11 + phase/8. For phase 4, taps 11 and 12 sit at
            // -0.5 and 0.5.
            const double d = j - 11 - phase / 8.0;
            const double sinc = std::abs(d) < 1e-12 ? 1.0 : std::sin(pi * d) / (pi * d);
            // d / 12 stays within about ±0.99, from -11.875 (j 0, phase 7) to 11.875 (j 23, phase
            // 1).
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
    // After a reset, earlier input counts as silence for the next 23 outputs.
    history.fill(0.0);
    historyIndex = 0;
}

// The per-sample computation for a run of samples, several samples side by side in a vector:
// the 23 samples before the run and the run itself lie in one line, each output's seven phase
// sums run tap by tap in order (as one sample alone does), and the outputs fill the lanes.
template <typename V>
[[gnu::always_inline]] inline void truePeakBlock(TruePeakDetector& d, const double* x, double* peaks, int n) noexcept
{
    constexpr int lanes = LaneCount<V>::value;
    constexpr int size = TruePeakDetector::historySize;
    constexpr int taps = TruePeakDetector::tapsPerPhase;
    constexpr int phases = TruePeakDetector::phaseCount;
    constexpr int back = taps - 1;
    // 23 - 12 = 11: line[k + 11] is the sample 12 back as seen by output k.
    constexpr int centre = taps - 1 - TruePeakDetector::reportDelay; // the sample 12 back
    // Runs are cut into parts of 256, so the line is 23 + 256 doubles on the stack.
    constexpr int part = 256;
    alignas(64) double line[back + part];
    for (int done = 0; done < n;)
    {
        const int m = std::min(part, n - done);
        for (int t = 0; t < back; ++t)
            line[t] = d.history[static_cast<std::size_t>((d.historyIndex - (back - 1) + t) & (size - 1))];
        std::copy(x + done, x + done + m, line + back);

        int k = 0;
        // Whole groups of lanes go through the vector loop and the rest through the scalar loop.
        // Both sum taps in the same order, so the results match.
        for (; k + lanes <= m; k += lanes)
        {
            V sum[phases];
            for (int p = 0; p < phases; ++p)
                sum[p] = V {};
            for (int j = 0; j < taps; ++j)
            {
                // Lane i holds the sample at tap j for output k + i.
                const V w = loadLanes<V>(line + k + j);
                const double* row = d.tapsByPosition[static_cast<std::size_t>(j)].data();
                for (int p = 0; p < phases; ++p)
                    sum[p] = sum[p] + broadcastLanes<V>(row[p]) * w;
            }
            V result = nearmath::absolute(loadLanes<V>(line + k + centre));
            for (int p = 0; p < phases; ++p)
            {
                const V magnitude = nearmath::absolute(sum[p]);
                // On a tie or a NaN the comparison is false and result is kept, as with
                // std::max(result, magnitude).
                result = nearmath::choose(result < magnitude, magnitude, result); // std::max's rule
            }
            storeLanes<V>(peaks + done + k, result);
        }
        for (; k < m; ++k)
        {
            double sum[phases] = {};
            for (int j = 0; j < taps; ++j)
                for (int p = 0; p < phases; ++p)
                    sum[p] = sum[p]
                             + d.tapsByPosition[static_cast<std::size_t>(j)][static_cast<std::size_t>(p)] * line[k + j];
            double result = std::abs(line[k + centre]);
            for (int p = 0; p < phases; ++p)
                result = std::max(result, std::abs(sum[p]));
            peaks[done + k] = result;
        }

        // The history moves on only after the part is computed, because the line was copied from
        // the old state. Both copies are written to keep the doubled ring as process expects it.
        for (int t = 0; t < m; ++t)
        {
            d.historyIndex = (d.historyIndex + 1) & (size - 1);
            d.history[static_cast<std::size_t>(d.historyIndex)] = x[done + t];
            d.history[static_cast<std::size_t>(d.historyIndex + size)] = x[done + t];
        }
        done += m;
    }
}

namespace
{
void truePeakBaseline(TruePeakDetector& d, const double* x, double* peaks, int n) noexcept
{
    truePeakBlock<Lanes2>(d, x, peaks, n);
}

#if defined(__x86_64__)
// Compiled for AVX2 only; processBlock calls it only when vectorLevel reports that level.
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
    // On other targets, and at the baseline level, the two-lane kernel runs.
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
