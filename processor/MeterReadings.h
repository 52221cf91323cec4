#pragma once

#include <atomic>
#include <cstdint>

// Values the audio thread publishes after every block for the editor. Each field is atomic
// on its own; a reader may see some fields of one block and some of the next.
struct MeterReadings
{
    std::atomic<float> outMomentary { -70.0f };                    // LUFS
    std::atomic<float> outShortTerm { -70.0f };                    // LUFS
    std::atomic<float> outIntegrated { -70.0f };                   // LUFS, refreshed about every 0.1 s
    std::atomic<float> loudnessRange { 0.0f };                     // LU, refreshed about every 0.5 s
    std::atomic<float> truePeakMax { -100.0f };                    // dBTP since the last reset
    std::atomic<float> inShortTerm { -70.0f };                     // LUFS of the chain input
    std::atomic<float> limiterGr { 0.0f };                         // dB, deepest in the last block, 0 or below
    std::atomic<float> glueGr { 0.0f };                            // dB, 0 or below
    std::atomic<float> bandGr[3] { { 0.0f }, { 0.0f }, { 0.0f } }; // low, mid, high
    std::atomic<float> averageLimiterGr { 0.0f };                  // dB, positive, 3 s time constant
    std::atomic<float> correlation { 1.0f };                       // -1..1, 0.3 s time constant
    std::atomic<float> secondsMeasured { 0.0f };                   // output meter time since the last reset
    std::atomic<std::int32_t> clipCount { 0 };                     // clip events at the chain input
};
