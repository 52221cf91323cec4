#pragma once

// Helpers shared by the equaliser and crossover tests.

#include "engine/dsp/BiquadCoeffs.h"

#include <cmath>

namespace filtertest
{
inline bool sameCoeffs(const BiquadCoeffs& a, const BiquadCoeffs& b)
{
    return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
}

// Gain in dB of the left channel of a stereo module (process(left, right), public sampleRate)
// for a sine at f, measured by running it through a copy: one second to settle, one measured.
template <typename Module>
double measuredSineGainDb(Module module, double f)
{
    constexpr double pi = 3.14159265358979323846;
    const double rate = module.sampleRate;
    const int settle = static_cast<int>(rate), measure = static_cast<int>(rate);
    double in = 0.0, out = 0.0;
    for (int n = 0; n < settle + measure; ++n)
    {
        const double x = std::sin(2.0 * pi * f * n / rate);
        double l = x, r = x;
        module.process(l, r);
        if (n >= settle)
        {
            in += x * x;
            out += l * l;
        }
    }
    return 10.0 * std::log10(out / in);
}
} // namespace filtertest
