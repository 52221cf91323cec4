#pragma once

#include "engine/dsp/Biquad.h"
#include "engine/measure/TruePeakDetector.h"

#include <array>
#include <cstdint>
#include <vector>

// Loudness after ITU-R BS.1770 / EBU R 128 on a stream of stereo sample frames: momentary
// (400 ms) and short-term (3 s) loudness every 100 ms, gated integrated loudness, loudness
// range, and the highest true and sample peaks. K-weighted power is summed into 100 ms
// blocks; the gated measures come from 0.05 LU histograms of the block loudness that hold
// the exact block powers, so only the relative gate is resolved to a bin edge.
//
// The per-frame push neither allocates nor locks: every buffer exists from construction and
// a reset clears them in place, so the audio thread may reset a live meter.
class LoudnessMeter
{
public:
    // Rates the K-weighting design and the block sizes are good for. Below about 3.4 kHz
    // the shelf's bilinear design has no solution at all.
    static constexpr double lowestSampleRate = 8000.0;
    static constexpr double highestSampleRate = 768000.0;

    static constexpr int ringSize = 30; // 3 s of 100 ms blocks
    static constexpr int momentaryBlocks = 4;
    static constexpr int shortTermBlocks = 30;
    static constexpr int binCount = 1601; // 0.05 LU bins from -70 LUFS; the last takes everything above +10
    static constexpr double binWidthLu = 0.05;
    static constexpr double absoluteGateLufs = -70.0;
    static constexpr double silenceLufs = -200.0;

    LoudnessMeter();

    // Designs the K-weighting for the rate and resets. A rate that is not finite or lies
    // outside lowestSampleRate .. highestSampleRate is refused: the meter stays exactly as
    // it was and false is returned.
    bool prepare(double newSampleRate);

    // Starts a new measurement. Keeps the filter design, the block size and measurePeaks.
    void reset() noexcept;

    // One sample frame. Every caller passes stereo = true; with false only the left channel is
    // weighted and peak-detected. A sample that is not finite, or beyond any audio level
    // (magnitude above 1e10), counts as silence.
    void push(double left, double right, bool stereo) noexcept;

    // Gated integrated loudness in LUFS; -200 when nothing passed the gates.
    double getIntegratedLoudness() const noexcept;

    // Loudness range in LU (10th to 95th percentile of the gated short-term loudness);
    // 0 while fewer than two short-term values have been gathered.
    double getLoudnessRange() const noexcept;

    // Mean power of the newest n closed blocks (n clamped to 1..30).
    double averageOfLastBlocks(int n) const noexcept;

    // Loudness of a mean K-weighted power: 10 log10(p) - 0.691, or -200 for p <= 1e-20.
    static double loudnessOfPower(double power) noexcept;

    // Histogram bin of a loudness (clamped to 0..1600); -1 for a value that is not a number.
    static int binOfLoudness(double lufs) noexcept;

    // Lower edge of a histogram bin in LUFS.
    static double binLowerEdge(int bin) noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    std::int32_t getBlockSize() const noexcept { return blockSize; }
    std::int64_t getBlockCount() const noexcept { return blockCount; }
    double getSecondsMeasured() const noexcept { return static_cast<double>(samplesPushed) / sampleRate; }

    // Read-outs, updated by push.
    double momentaryLufs = silenceLufs;
    double shortTermLufs = silenceLufs;
    double maxShortTermLufs = silenceLufs;
    double truePeakMax = 0.0;   // linear
    double samplePeakMax = 0.0; // linear
    std::int64_t samplesPushed = 0;

    // Whether pushes feed the peak measurements (the input meter needs only loudness).
    bool measurePeaks = true;

private:
    struct KWeighting
    {
        Biquad shelf;
        Biquad highPass;

        double process(double x) noexcept { return highPass.process(shelf.process(x)); }
        void reset() noexcept
        {
            shelf.reset();
            highPass.reset();
        }
    };

    struct Histogram
    {
        std::vector<std::int64_t> counts;
        std::vector<double> energies;

        Histogram() : counts(binCount, 0), energies(binCount, 0.0) {}
        void clear() noexcept;
        void add(double lufs, double power) noexcept;
        std::int64_t totalCount() const noexcept;
        double totalEnergy() const noexcept;
    };

    void closeBlock() noexcept;

    double sampleRate = 48000.0;
    KWeighting weightLeft;
    KWeighting weightRight;
    TruePeakDetector peakLeft;
    TruePeakDetector peakRight;
    std::int32_t blockSize = 4800;
    std::int32_t blockFill = 0;
    double blockEnergy = 0.0;
    std::array<double, ringSize> blockPowers {};
    std::int32_t ringIndex = 0;
    std::int64_t blockCount = 0;
    Histogram momentaryHistogram;
    Histogram shortTermHistogram;
};
