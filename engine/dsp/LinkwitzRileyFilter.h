#pragma once

#include "engine/dsp/Biquad.h"

// Fourth-order Linkwitz-Riley crossover: two Butterworth low-pass sections and two
// Butterworth high-pass sections at one frequency. Low and high outputs sum to an all-pass.
struct LinkwitzRileyFilter
{
    Biquad lp1 {};
    Biquad lp2 {};
    Biquad hp1 {};
    Biquad hp2 {};

    // Redesigns all four sections; the running state is kept.
    void design(double sampleRate, double crossoverHz);

    double processLow(double x) noexcept { return lp2.process(lp1.process(x)); }
    double processHigh(double x) noexcept { return hp2.process(hp1.process(x)); }

    void reset() noexcept
    {
        lp1.reset();
        lp2.reset();
        hp1.reset();
        hp2.reset();
    }
};
