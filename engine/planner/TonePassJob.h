#pragma once

#include "engine/chain/ChainSettings.h"
#include "engine/support/ParallelWork.h"

#include <atomic>
#include <cstdint>
#include <vector>

// Renders a song through the first half of a private chain (input trim, tone-match
// equaliser, mastering equaliser, stereo stage). It holds references, so every run renders
// with whatever the referenced settings hold at that moment.
struct TonePassJob
{
    const ChainSettings& settings;
    double sampleRate;
    std::int64_t n;
    const std::vector<float>& inLeft;
    const std::vector<float>& inRight;
    std::vector<float>& outLeft;
    std::vector<float>& outRight;
    const std::atomic<bool>* cancel = nullptr;
    ParallelWork parallel {}; // with two workers, the two halves of the render run side by side

    // Renders all n samples; returns false when the cancel flag stopped it part-way (the
    // output then holds a partial render).
    bool run() const;
};
