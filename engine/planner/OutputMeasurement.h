#pragma once

// What one render of a song through the output stage (push, Warmth and clipper, limiter)
// measured.
struct OutputMeasurement
{
    double integratedLufs = -200.0;
    double truePeakDbtp = -100.0; // -100 when peaks were not measured
    double loudnessRange = 0.0;   // LU, 0 when peaks were not measured
    double meanLimiterGrDb = 0.0; // mean limiter gain reduction, positive dB
    double maxLimiterGrDb = 0.0;  // deepest limiter gain change, zero or negative dB
};
