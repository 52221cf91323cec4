#pragma once

// Settings of one compressor (the glue compressor and each multiband band).
// No validation here: the compressor applies its own limits.
struct CompressorSettings
{
    double thresholdDb = 0.0;
    double ratio = 2.0;       // below 1 counts as 1
    double kneeDb = 6.0;      // full knee width; 0 is a hard knee
    double attackMs = 10.0;   // below 0.05 counts as 0.05
    double releaseMs = 150.0; // below 1 counts as 1
    double makeupDb = 0.0;
    double mix = 1.0;         // compressed share against dry, not clamped
    double rmsMs = 0.0;       // 0 or less: peak detector
    double sidechainHz = 0.0; // detector high-pass, active only above 10 Hz
    bool autoRelease = false;
};
