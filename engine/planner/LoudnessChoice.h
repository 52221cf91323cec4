#pragma once

#include <cstdint>

// The loudness targets the user picks from, in the order of the loudness parameter's choices.
// AssistChoices holds the choice as a plain int32; any other value plans for "Balanced".
enum class LoudnessChoice : std::int32_t
{
    gentle = 0,
    balanced = 1,
    loud = 2,
    streaming = 3, // -14 LUFS
    apple = 4,     // -16 LUFS
    broadcast = 5, // -23 LUFS, at most -1 dBTP
    matchReference = 6,
    custom = 7
};
