#pragma once

#include "engine/support/DspMath.h"

#include <cmath>

// First-order DC blocker: y = x - x1 + pole * y1. Removes the offset an asymmetric
// saturation curve leaves behind. The owner sets the pole for its rate in prepare.
struct DcBlocker
{
    double x1 = 0.0; // previous input
    double y1 = 0.0; // previous output
    double pole = 0.9995;

    // Corner of every DC blocker of the chain: low enough to leave the lowest bass alone.
    static constexpr double cornerHz = 8.0;

    // Sets the pole for an 8 Hz corner at this rate and clears the state.
    void prepare(double sampleRate) noexcept
    {
        pole = std::exp(-2.0 * dspmath::pi * cornerHz / sampleRate);
        reset();
    }

    void reset() noexcept
    {
        x1 = 0.0;
        y1 = 0.0;
    }

    double process(double x) noexcept
    {
        const double y = x - x1 + pole * y1;
        x1 = x;
        y1 = y;
        return y;
    }
};
