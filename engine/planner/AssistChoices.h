#pragma once

#include "engine/measure/SongAnalysis.h"

#include <cstdint>

// What the user chose for Master It: the planner's input.
struct AssistChoices
{
    std::int32_t style = 0;          // 0..17, 18 = no style (Neutral)
    std::int32_t character = 1;      // 0 Warm, 1 Balanced, 2 Bright
    std::int32_t loudnessChoice = 1; // 0 Gentle, 1 Balanced, 2 Loud, 3 Streaming -14, 4 Apple -16,
                                     // 5 Broadcast -23, 6 Match Reference, 7 Custom
    double customLufs = -12.0;       // target of the "Custom" choice
    double ceilingDbtp = -1.0;       // limiter ceiling for the plan
    bool hasReference = false;       // a reference track with a valid analysis is loaded
    SongAnalysis reference {};
};
