#pragma once

#include "BiquadCoeffs.h"

// One second-order section in transposed direct form II. Designing new coefficients
// never touches the state; reset() is the separate step that clears it.
struct Biquad
{
    BiquadCoeffs c {};
    double z1 = 0.0;
    double z2 = 0.0;

    double process(double x) noexcept
    {
        const double y = c.b0 * x + z1;
        z1 = c.b1 * x - c.a1 * y + z2;
        z2 = c.b2 * x - c.a2 * y;
        return y;
    }

    void reset() noexcept
    {
        z1 = 0.0;
        z2 = 0.0;
    }
};
