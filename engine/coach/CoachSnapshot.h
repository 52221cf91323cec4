#pragma once

#include <cstdint>

// What the coach judges: the meters and the settings that matter, taken at one moment.
struct CoachSnapshot
{
    double secondsMeasured = 0.0;
    bool hearingMaster = false; // the processed master is heard and is not near silence
    double integratedLufs = -70.0;
    double truePeakDbtp = -100.0;
    double ceilingDbtp = -1.0;
    double targetLufs = -14.0;
    bool targetKnown = false;
    double averageLimiterGrDb = 0.0; // positive dB, averaged over about 3 s
    double stylePlr = 7.0;
    double bandDb[10] {};
    double targetDb[10] {};
    double toleranceDb[10] {};
    bool spectrumReady = false;
    double bassSideToMidDb = -60.0; // 20..120 Hz
    double sideToMidDb = -60.0;     // 300..8000 Hz
    double correlation = 1.0;
    std::int32_t clipCount = 0;
    double inputShortTermLufs = -70.0;
    double pushDb = 0.0;
    double bassMonoHz = 0.0;
    double width = 1.0;      // fraction
    double toneAmount = 1.0; // fraction
    double toneGainDb[10] {};
    std::int32_t style = 0; // 18 = no style
};
