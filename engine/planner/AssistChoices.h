#pragma once

#include "engine/measure/SongAnalysis.h"
#include "engine/planner/CharacterChoice.h"
#include "engine/planner/LoudnessChoice.h"

#include <cstdint>

// What the user chose for Master It: the planner's input.
struct AssistChoices
{
    std::int32_t style = 0;          // 0..17, 18 = no style (Neutral)
    std::int32_t character = 1;      // a CharacterChoice
    std::int32_t loudnessChoice = 1; // a LoudnessChoice
    double customLufs = -12.0;       // target of the "Custom" choice
    double ceilingDbtp = -1.0;       // limiter ceiling for the plan
    bool hasReference = false;       // a reference track with a valid analysis is loaded
    SongAnalysis reference {};

    CharacterChoice characterChoice() const noexcept { return static_cast<CharacterChoice>(character); }
    LoudnessChoice loudness() const noexcept { return static_cast<LoudnessChoice>(loudnessChoice); }
};
