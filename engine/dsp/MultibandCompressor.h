#pragma once

#include "engine/chain/MultibandSettings.h"
#include "engine/dsp/Biquad.h"
#include "engine/dsp/Compressor.h"
#include "engine/dsp/LinearRamp.h"
#include "engine/dsp/LinkwitzRileyFilter.h"

#include <array>

// Three-band compressor: fourth-order Linkwitz-Riley splits into low, mid and high, one
// compressor per band (detecting on the band, stereo-linked within it), a gain per band, and
// the bands summed again. The low band passes an all-pass at the upper crossover so that the
// three bands sum to a flat magnitude.
class MultibandCompressor
{
public:
    static constexpr int numBands = 3;

    MultibandCompressor() = default;

    // Designs for the rate and clears all state.
    void prepare(double newSampleRate);

    // Clears the crossovers, the all-passes and the three compressors.
    void reset() noexcept;

    // Crossovers are redesigned only when a requested split changes; state is never cleared.
    // With glide the band gains, the mix and the compressors' make-up and mix move to their
    // new values over a few milliseconds; without, they take them at once.
    void setSettings(const MultibandSettings& newSettings, bool glide = false);

    void process(double& leftSample, double& rightSample) noexcept;

    // process for each of n stereo samples, in place (identical results).
    void processBlock(double* leftSamples, double* rightSamples, int n) noexcept;

    double sampleRate = 48000.0;
    MultibandSettings settings {};
    std::array<LinkwitzRileyFilter, 2> lowSplit {};          // left, right
    std::array<LinkwitzRileyFilter, 2> highSplit {};         // left, right
    std::array<Biquad, 2> lowAllPass {};                     // left, right
    std::array<Compressor, numBands> bandCompressors {};     // low, mid, high; read gainReductionDb for meters
    std::array<double, numBands> bandGain { 1.0, 1.0, 1.0 }; // linear, the values the glides reach

private:
    void designSplits();
    // The three bands of n stereo samples, each channel's sections run side by side.
    void splitBlock(const double* leftSamples, const double* rightSamples, int n, double (*bands)[2][128]) noexcept;

    // The requested (unlimited) splits of the current design; negative forces a design.
    double designedSplit1Hz = -1.0;
    double designedSplit2Hz = -1.0;

    std::array<LinearRamp, numBands> bandGainRamp { LinearRamp { 1.0 }, LinearRamp { 1.0 }, LinearRamp { 1.0 } };
    LinearRamp mixRamp { 1.0 };
};
