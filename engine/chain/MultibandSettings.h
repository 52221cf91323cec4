#pragma once

#include "engine/chain/CompressorSettings.h"

// The three-band compressor: two crossovers, a compressor and an output gain per band.
struct MultibandSettings
{
    MultibandSettings() = default;

    double split1Hz = 150.0;  // low/mid crossover
    double split2Hz = 3000.0; // mid/high crossover
    CompressorSettings band[3] {};
    double bandGainDb[3] { 0.0, 0.0, 0.0 };
    double mix = 1.0; // not clamped
};
