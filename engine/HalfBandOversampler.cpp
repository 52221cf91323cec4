#include "HalfBandOversampler.h"

#include "BesselI0.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;

int wrap(int index, int size) noexcept
{
    return (index % size + size) % size;
}
}

HalfBandOversampler::HalfBandOversampler()
{
    double sum = 0.0;
    for (int i = 0; i < tapCount; ++i)
    {
        const double x = (i - 31.5) * pi;
        const double t = 2.0 * i / 63.0 - 1.0;
        const double tap = 0.5 * std::sin(x) / x * kaiserWindow(t);
        taps[static_cast<size_t>(i)] = tap;
        sum += tap;
    }
    // The odd taps sum to exactly one half, so that with the centre of 0.5 a constant
    // passes at unity gain.
    for (double& tap : taps)
        tap *= 0.5 / sum;
    reset();
}

void HalfBandOversampler::reset() noexcept
{
    upHistory.fill(0.0);
    downHistory.fill(0.0);
    upIndex = 0;
    downIndex = 0;
}

void HalfBandOversampler::upsample(double x, double& first, double& second) noexcept
{
    upIndex = wrap(upIndex + 1, upSize);
    upHistory[static_cast<size_t>(upIndex)] = x;

    double sum = 0.0;
    for (int i = 0; i < tapCount; ++i)
        sum += taps[static_cast<size_t>(i)] * upHistory[static_cast<size_t>(wrap(upIndex - i, upSize))];
    first = 2.0 * sum; // halfway between the inputs 32 and 31 back
    second = upHistory[static_cast<size_t>(wrap(upIndex - 31, upSize))];
}

double HalfBandOversampler::downsample(double first, double second) noexcept
{
    downIndex = wrap(downIndex + 1, downSize);
    downHistory[static_cast<size_t>(downIndex)] = first;

    double sum = 0.0;
    for (int j = 0; j < tapCount; ++j)
        sum += taps[static_cast<size_t>(j)] * downHistory[static_cast<size_t>(wrap(downIndex - 2 * j, downSize))];
    const double y = 0.5 * downHistory[static_cast<size_t>(wrap(downIndex - 63, downSize))] + sum;

    downIndex = wrap(downIndex + 1, downSize);
    downHistory[static_cast<size_t>(downIndex)] = second;
    return y;
}
