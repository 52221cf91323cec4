#pragma once

#include "engine/chain/ChainSettings.h"

#include <cstdint>

// Every stage on: tone and EQ gains, bass mono and width, multiband, glue, Warmth, clipper,
// limiter, a Space place and dither.
inline ChainSettings everyStageOn()
{
    ChainSettings s;
    s.inputTrimDb = 2.0;
    for (int band = 0; band < 10; ++band)
        s.toneGainDb[band] = (band % 2 == 0 ? 1.5 : -1.0);
    s.eq.lowCutHz = 30.0;
    s.eq.lowCut24 = true;
    s.eq.lowShelfDb = 1.5;
    s.eq.bellDb[0] = -2.0;
    s.eq.bellDb[1] = 1.0;
    s.eq.bellDb[2] = 2.0;
    s.eq.highShelfDb = 1.0;
    s.bassMonoHz = 120.0;
    s.width = 1.2;
    s.multibandOn = true;
    for (int b = 0; b < 3; ++b)
    {
        s.multiband.band[b].thresholdDb = -24.0;
        s.multiband.band[b].ratio = 3.0;
        s.multiband.band[b].rmsMs = b == 0 ? 20.0 : (b == 1 ? 8.0 : 4.0);
    }
    s.glueOn = true;
    s.glue.thresholdDb = -18.0;
    s.glue.rmsMs = 8.0;
    s.glue.sidechainHz = 90.0;
    s.glue.autoRelease = true;
    s.warmthOn = true;
    s.warmthType = static_cast<std::int32_t>(WarmthType::tube);
    s.driveDb = 6.0;
    s.warmthMix = 0.8;
    s.pushDb = 4.0;
    s.clipperAmount = 0.4;
    s.limiterOn = true;
    s.spaceMode = 3; // "Car Stereo": five stages, mono, drive and a room
    s.ditherBits = 16;
    return s;
}
