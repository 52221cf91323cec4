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
