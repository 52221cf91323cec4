/*
 * Works in place in one pass: non-finite samples become 0 and are not counted, while finite
 * samples beyond maxMagnitude are clamped and counted (1500 becomes 1000).
 */
#include "processor/SampleGuard.h"

#include <algorithm>
#include <cmath>

int SampleGuard::bound(float* samples, int count) noexcept
{
    int limited = 0;
    for (int i = 0; i < count; ++i)
    {
        const float x = samples[i];
        if (!std::isfinite(x))
        {
            samples[i] = 0.0f;
        }
        else if (std::abs(x) > maxMagnitude)
        {
            samples[i] = std::clamp(x, -maxMagnitude, maxMagnitude);
            ++limited;
        }
    }
    return limited;
}
