#pragma once

#include "engine/chain/CompressorSettings.h"
#include "engine/chain/MasteringEqSettings.h"
#include "engine/chain/MultibandSettings.h"
#include "engine/chain/WarmthType.h"

#include <cstdint>

// Every setting of the mastering chain in signal-path order. A plain value: the
// processor fills one per block from its parameters, the planner produces one as its plan.
// Levels in dB, frequencies in Hz, times in ms, fractions 0..1.
struct ChainSettings
{
    ChainSettings() = default;

    double inputTrimDb = 0.0;
    double toneGainDb[10] { 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0 };
    double toneAmount = 1.0;
    MasteringEqSettings eq {};
    double bassMonoHz = 0.0; // below 20 the bass-mono filter is off
    double width = 1.0;
    bool multibandOn = false;
    MultibandSettings multiband {};
    bool glueOn = false;
    CompressorSettings glue {};
    bool warmthOn = false;
    std::int32_t warmthType = static_cast<std::int32_t>(WarmthType::tape);
    double driveDb = 0.0;
    double warmthMix = 1.0;
    double pushDb = 0.0;
    double clipperAmount = 0.0;
    bool limiterOn = true;
    double ceilingDbtp = -1.0;
    double limiterReleaseMs = 120.0;
    bool limiterAutoRelease = true;
    std::int32_t spaceMode = 0; // 0 switches the Space stage off
    double spaceAmount = 0.7;
    double spaceMix = 1.0;
    std::int32_t ditherBits = 0; // 0 or less: untouched
};
