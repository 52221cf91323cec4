#include "engine/measure/TruePeakDetector.h"

#include "engine/dsp/BesselI0.h"
#include "engine/support/DspMath.h"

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
