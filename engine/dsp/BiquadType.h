#pragma once

#include <cstdint>

// Kinds of second-order section that designBiquad knows.
enum class BiquadType : std::int32_t
{
    lowPass = 0,
    highPass = 1,
    bandPass = 2, // constant 0 dB peak gain
    bell = 3,
    lowShelf = 4,
    highShelf = 5,
    notch = 6,
    allPass = 7
};
