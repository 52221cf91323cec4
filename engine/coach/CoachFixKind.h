#pragma once

#include <cstdint>

// What a coach fix changes: nothing (no button), the limiter push, one tone band,
// the bass-mono frequency or the stereo width.
enum class CoachFixKind : std::int32_t
{
    none = 0,
    push = 1,
    toneBand = 2,
    bassMono = 3,
    width = 4
};
