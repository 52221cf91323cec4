#pragma once

#include "engine/dsp/Biquad.h"

// Left and right sections in series over a block: each stereo sample passes every section in
// order, left and right side by side in the two lanes of a vector, with the sections' states
// held in registers from one sample to the next instead of going through memory. Exactly the
// results of calling each pair's process sample by sample.
class BiquadSeries
{
public:
    // The most sections one call runs.
    static constexpr int maxSections = 10;

    // Runs n stereo samples through sections 0..count-1 (left[k] on the left channel, right[k]
    // on the right), in place; count up to maxSections.
    static void run(Biquad* const* left, Biquad* const* right, int count, double* l, double* r, int n) noexcept;
};
