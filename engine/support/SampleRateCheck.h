#pragma once

#include <cmath>

// Highest rate the engine accepts (eight times 192 kHz). The rings and delay lines grow with
// the rate, so a corrupt rate from a host or a file must not size them.
constexpr double maxEngineSampleRate = 1536000.0;

// A sample rate the engine can be prepared for: finite, positive and not absurdly high.
inline bool isUsableSampleRate(double sampleRate) noexcept
{
    return std::isfinite(sampleRate) && sampleRate > 0.0 && sampleRate <= maxEngineSampleRate;
}
