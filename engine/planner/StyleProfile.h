#pragma once

#include "engine/chain/BandCurve.h"

#include <cstdint>

// One style of music: the tonal balance and loudness it is usually mastered to, and the
// dynamics, Warmth, stereo and limiter settings that suit it.
struct StyleProfile
{
    const char* name = "";
    BandCurve curveDb {};      // target octave-band balance, dB relative to the 1 kHz band
    double targetLufs = -10.0; // loudness of the "Loud" choice, LUFS
    double typicalPlr = 8.0;   // peak-to-loudness ratio the style usually keeps, dB
    double glueRatio = 2.0;
    double glueGrDb = 1.5; // wanted on the loud moments, before the loudness strength factor
    double glueAttackMs = 30.0;
    double glueReleaseMs = 200.0;
    double mbRatio = 2.0; // all three bands
    double mbGrDb = 2.0;
    std::int32_t warmthType = 0; // WarmthType: 0 tape, 1 tube, 2 console
    double warmthDriveDb = 2.0;
    double monoHz = 0.0;        // bass-mono frequency, 0 = off
    double clipperAmount = 0.3; // 0..1, offered to the loudness search
    double limiterReleaseMs = 120.0;
};
