/*
 * Designs one Butterworth low-pass and one high-pass that the crossover cascades twice.
 */
#include "engine/dsp/LinkwitzRileyFilter.h"

void LinkwitzRileyFilter::design(double sampleRate, double crossoverHz)
{
    constexpr double butterworthQ = 0.70710678118; // alpha = s / 1.41421356236 (Q = 1/sqrt 2)
    const BiquadCoeffs low = designBiquad(BiquadType::lowPass, sampleRate, crossoverHz, butterworthQ, 0.0);
    const BiquadCoeffs high = designBiquad(BiquadType::highPass, sampleRate, crossoverHz, butterworthQ, 0.0);
    // Both sections of a branch get the same design; only coefficients change, so running state
    // stays.
    lp1.c = low;
    lp2.c = low;
    hp1.c = high;
    hp2.c = high;
}
