/*
 * Derives the rounding step and its inverse from the word length; 16 bits gives 2^-15.
 */
#include "engine/dsp/Dither.h"

void Dither::setSettings(std::int32_t newBits) noexcept
{
    bits = newBits;
    step = bits > 0 ? std::ldexp(1.0, -(bits - 1)) : 0.0;
    stepsPerUnit = bits > 0 ? std::ldexp(1.0, bits - 1) : 0.0;
}
