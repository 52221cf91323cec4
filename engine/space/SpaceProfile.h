#pragma once

#include "engine/space/SpaceStageList.h"

#include <cstdint>

// The recipe of one Space playback place: a short filter chain plus the amounts of every
// effect the Space engine can add. Plain value; forMode builds the built-in places.
struct SpaceProfile
{
    SpaceStageList stages {};   // run in series
    double mono = 0.0;          // 0..1, how far each channel moves towards the mid signal
    double driveDb = 0.0;       // saturation drive
    double compression = 0.0;   // 0..1, depth of the fixed Space compressor
    double hardClip = 0.0;      // above 0: hard clip at +-0.3
    double reverbSize = 0.0;    // 0..1, delay lengths and decay time
    double reverbMix = 0.0;     // 0..1; 0 is no reverb
    double reverbDamping = 0.5; // 0..0.99, high-frequency damping in the reverb loop
    double wowDepthMs = 0.0;    // slow pitch wobble
    double wowRateHz = 0.0;
    double flutterDepthMs = 0.0; // fast pitch wobble
    double flutterRateHz = 0.0;
    double hiss = 0.0; // level of high-passed white noise
    double hissHighPassHz = 3000.0;
    double crackle = 0.0;  // density of crackle clicks
    double pops = 0.0;     // density of pops
    double rumble = 0.0;   // level of low-passed rumble noise
    double hum = 0.0;      // level of 60 Hz mains hum
    double whine = 0.0;    // level of a 15734 Hz line whine
    double dropouts = 0.0; // density of tape dropouts
    double sweep = 0.0;    // depth of the slow sweep of the low-pass stages
    double levelDb = 0.0;  // level trim after level matching

    static constexpr std::int32_t offMode = 0;
    static constexpr std::int32_t modeCount = 17; // places 1..17

    // The place for a Space mode 1..17; 0 and any other value give the empty default profile.
    static SpaceProfile forMode(std::int32_t mode);
};
