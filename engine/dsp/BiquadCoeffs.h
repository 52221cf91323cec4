#pragma once

#include "engine/dsp/BiquadType.h"
#include "engine/dsp/ResponsePoint.h"

// Coefficients of one second-order section, normalised so that a0 is 1.
// The default passes the signal unchanged.
struct BiquadCoeffs
{
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;

    // Linear magnitude of the response at one frequency (no limiting of the frequency).
    // NaN when the complex division is not finite; callers floor non-positive results.
    double magnitudeAt(double frequencyHz, double sampleRate) const;

    // The same, at a precomputed frequency point; bit-identical to the form above.
    double magnitudeAt(const ResponsePoint& point) const;

    // The per-sample increment that takes these coefficients to the target in the given
    // number of equal steps. Every point on the way between two stable designs is stable (the
    // stable region of the denominator is a triangle, and so convex).
    BiquadCoeffs stepTowards(const BiquadCoeffs& target, int samples) const noexcept
    {
        const double n = static_cast<double>(samples);
        return { (target.b0 - b0) / n, (target.b1 - b1) / n, (target.b2 - b2) / n, (target.a1 - a1) / n,
                 (target.a2 - a2) / n };
    }

    void advance(const BiquadCoeffs& step) noexcept
    {
        b0 += step.b0;
        b1 += step.b1;
        b2 += step.b2;
        a1 += step.a1;
        a2 += step.a2;
    }
};

// Audio-EQ-cookbook design with the Q form of alpha for every kind. The frequency is
// limited to 1 Hz .. 0.4999 x sampleRate, q below 0.025 counts as 0.025; gainDb matters only
// for bell and the shelves. An unknown type designs a pass-through section.
BiquadCoeffs designBiquad(BiquadType type, double sampleRate, double frequencyHz, double q, double gainDb);

// The same design from the cosine and sine of the (already limited) normalised frequency,
// for callers that redesign at a fixed frequency and keep cos w and sin w; bit-identical to
// designBiquad at that frequency.
BiquadCoeffs designBiquadFromTrig(BiquadType type, double cosW, double sinW, double q, double gainDb);

// Every filter frequency the engine designs is limited to this range.
double limitFilterFrequency(double frequencyHz, double sampleRate);
