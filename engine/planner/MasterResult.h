#pragma once

#include "engine/chain/BandCurve.h"
#include "engine/chain/ChainSettings.h"

#include <string>
#include <vector>

// What Master It planned for a song, with its report and the figures of the planned master.
// A plain copyable value.
struct MasterResult
{
    bool valid = false;             // the plan ran to its end
    ChainSettings settings {};      // the planned chain
    std::vector<std::string> steps; // report lines, in the order the steps ran
    std::vector<std::string> warnings;
    BandCurve targetCurve {}; // the tone target used
    BandCurve tolerances {};  // per-band tolerances
    double targetLufs = -14.0;
    double reachedLufs = -70.0; // integrated loudness of the planned master
    double truePeakDbtp = -100.0;
    double loudnessRange = 0.0;   // LU
    double plr = 0.0;             // truePeakDbtp - reachedLufs
    double meanLimiterGrDb = 0.0; // positive dB
    double maxLimiterGrDb = 0.0;  // zero or negative dB
    double stylePlr = 7.0;        // the style's typical peak-to-loudness ratio
};
