#pragma once

#include "engine/dsp/BiquadType.h"

// One filter of a Space place's recipe: a cookbook section run in series with the others.
struct SpaceFilterStage
{
    BiquadType type = BiquadType::lowPass;
    double frequencyHz = 1000.0;
    double q = 0.7;
    double gainDb = 0.0; // used by bells and shelves only
};
