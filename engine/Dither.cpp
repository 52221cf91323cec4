#include "Dither.h"

#include <cmath>

namespace
{
// 24 random bits to a uniform value in 0..1.
double toUnit(std::uint32_t r) noexcept
{
    return static_cast<double>(r >> 8) * (1.0 / 16777216.0);
}
}

void Dither::setSettings(std::int32_t newBits) noexcept
{
    bits = newBits;
    step = bits > 0 ? std::ldexp(1.0, -(bits - 1)) : 0.0;
}

double Dither::process(double x) noexcept
{
    if (bits <= 0)
        return x;
    const double u1 = toUnit(nextRandom());
    const double u2 = toUnit(nextRandom());
    // Two uniform values make a triangular spread of plus or minus one step, added before
    // rounding to the nearest step; no noise shaping.
    const double y = std::floor(x / step + u1 - u2 + 0.5) * step;
    if (y > 1.0 - step)
        return 1.0 - step;
    if (y < -1.0)
        return -1.0;
    return y;
}
