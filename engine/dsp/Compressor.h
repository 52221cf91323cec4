#pragma once

#include "engine/chain/CompressorSettings.h"
#include "engine/dsp/Biquad.h"
#include "engine/dsp/LinearRamp.h"

// Feed-forward stereo compressor with one linked detector for both channels. The gain
// computer (computeGain) is separate from the gain application (process) so that a
// multiband owner can detect on a band and apply the gain itself.
//
// Owners prepare it with prepare(rate), which clears it and derives every coefficient for the
// rate again.
class Compressor
{
public:
    Compressor() = default;

    void prepare(double newSampleRate);

    // Derives the coefficients; never clears running state, so it may be called every block.
    // With glide the make-up gain and the mix move to their new values over a few
    // milliseconds (no click on automation); without, they take them at once.
    void setSettings(const CompressorSettings& newSettings, bool glide = false);

    // Clears the detector, the smoothed reduction and the side-chain filters. The meter
    // read-out keeps the last value.
    void reset() noexcept;

    // Linear gain for this stereo sample; advances the detector, leaves the samples alone.
    double computeGain(double left, double right) noexcept;

    void process(double& left, double& right) noexcept
    {
        const double g = computeGain(left, right);
        left *= g;
        right *= g;
    }

    // Output level of the gain computer for an input level (both in dB).
    double staticCurveDb(double inputDb) const noexcept;

    double sampleRate = 48000.0; // set by prepare
    CompressorSettings settings {};

    // computeGain for each of n stereo samples (identical results): the detector and the
    // smoothing run sample by sample, the conversions to and from decibels as vector passes.
    void computeGains(const double* left, const double* right, int n, double* gains) noexcept;

    // The most compressors computeGainsOfEach takes.
    static constexpr int maxTogether = 4;

    // computeGains of each of count compressors (up to maxTogether) on its own input, with their
    // detectors and smoothing interleaved sample by sample so that their recursions overlap:
    // exactly what each one's computeGains gives.
    static void computeGainsOfEach(Compressor* const* compressors, int count, const double* const* left,
                                   const double* const* right, int n, double* const* gains) noexcept;

    // process for each of n stereo samples, in place (identical results).
    void processBlock(double* left, double* right, int n) noexcept;

    // Reduction of the last processed sample in dB (0 or negative), for meters.
    double gainReductionDb = 0.0;
    // The deepest reduction since the owner last set this (to 0), for meters that show a block's
    // deepest reduction.
    double deepestReductionDb = 0.0;

private:
    // The work between the level in dB and the reduction: curve, release choice, smoothing.
    void smoothTowards(double level, double levelDb) noexcept;
    // The smoothed reduction after one more sample, from the one before; advances the auto
    // release's average, passed in so that block loops keep it in a register.
    double nextReduction(double level, double levelDb, double reduction, double& average) const noexcept;
    template <int Count>
    static void computePartsOfEach(Compressor* const* compressors, const double* const* left,
                                   const double* const* right, int n, double* const* gains) noexcept;
    double releaseCoeffFor(double releaseMs) const noexcept;
    double detectorLevel(double left, double right) noexcept;

    double attackCoeff = 0.0;
    double releaseCoeff = 0.0;
    double rmsCoeff = 0.0; // 0 selects the peak detector
    double autoReleaseCoeff = 0.0;
    double makeupGain = 1.0;
    LinearRamp makeupRamp { 1.0 };
    LinearRamp mixRamp { 1.0 };
    // Auto release at its two limits (little reduction, 6 dB or more), where the time is
    // fixed: most samples need no exp.
    double autoReleaseShortCoeff = 0.0;
    double autoReleaseLongCoeff = 0.0;
    // Detector levels below this lie under the knee, where the curve leaves the level alone:
    // no logarithm is needed for them. Set a hair low so that the shortcut never decides
    // differently from the curve; 0 disables it.
    double belowKneeLevel = 0.0;

    double gainReduction = 0.0;    // smoothed gain change in dB, 0 or negative
    double meanSquare = 0.0;       // RMS detector
    double averageReduction = 0.0; // auto release: one-second average of the reduction, positive dB

    bool sidechainOn = false;
    // The side-chain filter is designed only when its frequency or the rate changes; these
    // hold what the current sections were designed for (none yet at construction).
    double sidechainDesignedHz = -1.0;
    double sidechainDesignedRate = -1.0;
    Biquad sidechainLeft {};
    Biquad sidechainRight {};
};
