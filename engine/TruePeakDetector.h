#pragma once

#include <array>

// Inter-sample peak estimate of one channel by eight-fold interpolation: seven 24-tap
// Kaiser-windowed sinc phases between each pair of neighbouring samples, plus the sample
// itself. The estimate for a call refers to the interval that starts 12 samples back, so a
// user that acts on it must delay the audio by at least 12 samples.
class TruePeakDetector
{
public:
    static constexpr int phaseCount = 7;
    static constexpr int tapsPerPhase = 24;
    static constexpr int historySize = 32;
    // The interval the estimate covers starts this many samples back.
    static constexpr int reportDelay = 12;

    TruePeakDetector();

    void reset() noexcept;

    // Takes the next input sample and returns the largest magnitude found between the
    // sample 12 back and the sample 11 back (both ends included for the older one).
    double process(double x) noexcept;

private:
    std::array<std::array<double, tapsPerPhase>, phaseCount> phaseTaps {};
    std::array<double, historySize> history {};
    int historyIndex = 0;
};
