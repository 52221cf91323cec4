#include "engine/dsp/HalfBandOversampler.h"

#include "engine/dsp/BesselI0.h"
#include "engine/support/DspMath.h"

#include <algorithm>
#include <cmath>

namespace
{
using dspmath::pi;
}

HalfBandOversampler::HalfBandOversampler()
{
    double sum = 0.0;
    for (int i = 0; i < tapCount; ++i)
    {
        const double x = (i - 31.5) * pi;
        const double t = 2.0 * i / 63.0 - 1.0;
        const double tap = 0.5 * std::sin(x) / x * kaiserWindow(t);
        taps[static_cast<size_t>(i)] = tap;
        sum += tap;
    }
    // The odd taps sum to exactly one half, so that with the centre of 0.5 a constant
    // passes at unity gain.
    for (double& tap : taps)
        tap *= 0.5 / sum;
    reset();
}

void HalfBandOversampler::reset() noexcept
{
    upHistory.fill(0.0);
    firstHistory.fill(0.0);
    secondHistory.fill(0.0);
    upIndex = 0;
    downIndex = 0;
}
