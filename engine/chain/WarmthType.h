#pragma once

#include <cstdint>

// Curve of the Warmth shaper. Stored as a plain int32 in ChainSettings; any other value
// passes the signal unshaped.
enum class WarmthType : std::int32_t
{
    tape = 0,
    tube = 1,
    console = 2
};
