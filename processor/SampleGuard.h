#pragma once

// Keeps audio from outside (host blocks, decoded files) within what the chain, the meters
// and the level matches can work with: NaN and infinities become silence, and finite
// samples are limited to +60 dBFS, far above any real signal yet low enough that no
// filter, detector or energy sum overflows, and that the chain's state comes back from it
// as fast as from an ordinary over. Audio-thread safe: no allocation, no locks.
class SampleGuard
{
public:
    static constexpr float maxMagnitude = 1000.0f; // +60 dBFS

    // Replaces non-finite samples with 0 and limits the rest to +-maxMagnitude, in place.
    // Returns how many finite samples had to be limited.
    static int bound(float* samples, int count) noexcept;
};
