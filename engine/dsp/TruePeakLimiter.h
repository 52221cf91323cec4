#pragma once

#include "engine/measure/TruePeakDetector.h"

#include <array>
#include <cstdint>
#include <vector>

// Stereo-linked look-ahead limiter that holds the true peak at the ceiling. Each stereo
// sample's required gain comes from two eight-fold true-peak detectors; a sliding-window
// minimum holds it for the look-ahead, a moving average over the look-ahead turns the
// instant attack into a 2.5 ms ramp that is complete when the peak leaves the delay line,
// and the release is exponential (optionally slower after sustained reduction). A hard
// clamp at the ceiling catches only what the interpolation misses.
class TruePeakLimiter
{
public:
    TruePeakLimiter(); // prepared for 48 kHz

    // Sizes every buffer for the rate (allocates), re-applies the settings and resets.
    void prepare(double newSampleRate);

    // Derives the threshold, the clamp and the release; clears nothing (runs every block).
    void setSettings(double newCeilingDbtp, double newReleaseMs, bool newAutoRelease) noexcept;

    // Unity gain, empty delay line.
    void reset() noexcept;

    // One stereo sample in place; the output is delaySamples() late.
    void process(double& left, double& right) noexcept;

    // process for each of n stereo samples, in place; when gains is given, gains[k] receives
    // outputGain after sample k. The detectors run as vector kernels over the block.
    void processBlock(double* left, double* right, int n, double* gains = nullptr) noexcept;

    // Look-ahead: 2.5 ms rounded half away from zero, at least 8 samples.
    int lookAheadSamples() const noexcept { return lookAhead; }
    // The audio delay and so the limiter's share of the latency: look-ahead + 11.
    int delaySamples() const noexcept { return delay; }

    double getThreshold() const noexcept { return threshold; }
    double getCeilingLinear() const noexcept { return ceilingLinear; }

    // The look-ahead for a rate (also used to size things before prepare).
    static int lookAheadFor(double sampleRate) noexcept;

    // Gain applied to the current output sample (1 or below), for meters.
    double outputGain = 1.0;

private:
    // The work after the detectors, for one stereo sample with its true peak.
    void processWithPeak(double peak, double& left, double& right) noexcept;
    void updateAutoAverage() noexcept;
    double autoReleaseCoefficient() noexcept;
    double windowMinimum(double required) noexcept;

    double sampleRate = 48000.0;
    double ceilingDbtp = -1.0;
    double releaseMs = 120.0;
    double threshold = 1.0;
    double ceilingLinear = 1.0;
    double releaseCoeff = 0.0;
    bool autoRelease = true;
    int lookAhead = 120;
    int delay = 131;

    std::array<TruePeakDetector, 2> detectors {};

    // Audio delay line (power-of-two rings).
    std::vector<double> delayLeft, delayRight;
    int writeIndex = 0;
    int delayMask = 0;

    // Monotonic deque of (sample number, required gain): gains rise from front to back.
    std::vector<std::int64_t> dequeSample;
    std::vector<double> dequeGain;
    std::int64_t dequeHead = 0;
    std::int64_t dequeTail = 0;
    std::int64_t dequeMask = 0;
    std::int64_t sampleNumber = 0;

    // Moving average of the smoothed gain over the look-ahead.
    std::vector<double> averageRing;
    double averageSum = 0.0;
    int averagePosition = 0;

    double smoothedGain = 1.0;
    double autoAverage = 0.0; // average reduction in positive dB
    double autoAverageCoeff = 0.0;
    // The last auto-release time and its coefficient (a pure function of the time and rate).
    double cachedReleaseTime = -1.0;
    double cachedReleaseCoeff = 0.0;

    static constexpr int peakBlock = 256;
    std::array<double, peakBlock> peaksLeft {}, peaksRight {};
};
