#pragma once

#include "engine/chain/BandCurve.h"

#include <atomic>
#include <cstdint>

// Measurements of a whole song (or a captured stretch of live input), made once offline.
// The defaults are what a song too short or too quiet to measure reports.
struct SongAnalysis
{
    bool valid = false;             // long enough, and its long-term spectrum was measured
    double seconds = 0.0;           // length analysed, s
    double integratedLufs = -70.0;  // gated integrated loudness, LUFS
    double loudnessRange = 0.0;     // LU
    double truePeakDbtp = -100.0;   // highest true peak, dBTP (floor -150)
    double samplePeakDbfs = -100.0; // highest sample peak, dBFS (floor -150)
    double maxShortTermLufs = -70.0;
    double plr = 0.0;               // peak-to-loudness ratio: true peak minus integrated, dB
    BandCurve bandDb {};            // octave bands, dB relative to the 125 Hz .. 4 kHz mean, floor -60
    double bassSideToMidDb = -60.0; // side-to-mid energy 20-120 Hz, dB
    double sideToMidDb = -60.0;     // side-to-mid energy 300-8000 Hz, dB
    double correlation = 1.0;       // stereo correlation of the whole song, -1..1
    std::int32_t clipSpots = 0;     // runs of three or more samples at or above 0.9995
    double dcOffset = 0.0;          // mean of both channels, linear
};

// Measures a whole song in one offline pass: loudness, peaks, dynamics, octave balance,
// stereo spread, correlation, clip spots and DC. Both channels hold count samples (a mono
// source passes the same data twice). Under one second of audio, or an unusable sample
// rate or pointer, gives a default record (valid false). Samples that are not finite count
// as silence. Pure: any thread may call it.
//
// A long song takes seconds to measure: the optional cancel flag is polled as it goes, and a
// cancelled call gives the default record (valid false).
SongAnalysis analyseSong(const float* left, const float* right, std::int64_t count, double sampleRate,
                         const std::atomic<bool>* cancel = nullptr);
