#pragma once

#include "engine/chain/ChainSettings.h"
#include "engine/dsp/Compressor.h"
#include "engine/dsp/DcBlocker.h"
#include "engine/dsp/Dither.h"
#include "engine/dsp/HalfBandOversampler.h"
#include "engine/dsp/LinearRamp.h"
#include "engine/dsp/MasteringEq.h"
#include "engine/dsp/MultibandCompressor.h"
#include "engine/dsp/Saturator.h"
#include "engine/dsp/StereoHalfBandOversampler.h"
#include "engine/dsp/StereoStage.h"
#include "engine/dsp/ToneMatchEq.h"
#include "engine/dsp/TruePeakLimiter.h"
#include "engine/space/SpaceEngine.h"

#include <array>
#include <cstdint>
#include <vector>

// The whole signal path as one object, one stereo sample at a time in double precision:
// input trim, tone-match equaliser, mastering equaliser, stereo stage, multiband and glue
// compressors, then the output stage (push, 2x-oversampled Warmth and soft clipper, Tube DC
// blocker, true-peak limiter, Space, dither).
//
// The output is always getLatencySamples() + oversamplingLatencySamples late, whichever
// stages are on. Constructed ready for 48 kHz; every user calls setSettings with snap and
// then prepare for its own rate.
class MasteringChain
{
public:
    // The oversampled section (or the plain delay that stands in for it) adds this many
    // samples on top of getLatencySamples().
    static constexpr int oversamplingLatencySamples = HalfBandOversampler::latencySamples;

    MasteringChain();

    // Prepares every module for the rate, applies the stored settings with snap and clears
    // all audio state. A rate that is not finite and positive (or absurdly high) is refused:
    // nothing changes and false is returned.
    bool prepare(double newSampleRate);

    // Hands the settings to the modules; cheap when nothing changed, so it runs every block on
    // the audio thread without allocating. With snap the trim and push gains jump to their
    // targets instead of gliding (20 ms and 30 ms). A setting that is not a finite number keeps
    // the value in force.
    void setSettings(const ChainSettings& newSettings, bool snap = false);

    // One stereo sample in place. With tonePassOnly it stops after the stereo stage (no
    // delay, dynamics and output stage untouched). A sample that is not a finite number is
    // taken as silence so that it cannot poison the filters and detectors.
    void processSample(double& left, double& right, bool tonePassOnly = false) noexcept;

    // The output stage alone (push, Warmth and clipper, limiter, Space, dither), in place;
    // non-finite input is taken as silence here too.
    void processOutputStage(double& left, double& right) noexcept;

    // processSample for each of n stereo samples, in place, with exactly the same results; each
    // stage runs over the block at once, the filters as vector kernels. When limiterGains is
    // given, limiterGains[k] receives the limiter's outputGain after sample k.
    void processBlock(double* left, double* right, int n, bool tonePassOnly = false,
                      double* limiterGains = nullptr) noexcept;

    // processOutputStage for each of n stereo samples, in place (identical results).
    void processOutputStageBlock(double* left, double* right, int n, double* limiterGains = nullptr) noexcept;

    // The limiter's share of the latency: its look-ahead + 11 samples. Callers add
    // oversamplingLatencySamples for the whole delay.
    int getLatencySamples() const noexcept { return limiter.delaySamples(); }

    double getSampleRate() const noexcept { return sampleRate; }

    // Starts the compressors' record of their deepest reduction (deepestReductionDb) afresh,
    // so that a meter can show a block's deepest reduction after a block call.
    void startReductionRecord() noexcept
    {
        glueCompressor.deepestReductionDb = 0.0;
        for (Compressor& band : multibandCompressor.bandCompressors)
            band.deepestReductionDb = 0.0;
    }

    // The clipper's curve: unchanged up to kneeFraction x level, then a tanh shoulder towards
    // the level. tanh rounds to exactly 1 for large arguments, so the shoulder is held a hair
    // below the level: a deeply clipped value never reaches it.
    static double clipperCurve(double x, double level, double kneeFraction) noexcept;

    // Read-outs for meters and measurements, valid after each processed sample. A stage that
    // is switched off keeps its last value; readers check settings' on flags.
    ChainSettings settings {};
    MultibandCompressor multibandCompressor {};
    Compressor glueCompressor {};
    TruePeakLimiter limiter {};

private:
    void applySettings(const ChainSettings& s, bool glide);
    // Runs while on, and while the crossfade out of the path lasts.
    bool multibandRunning() const noexcept { return settings.multibandOn || multibandShare.isMoving(); }
    bool glueRunning() const noexcept { return settings.glueOn || glueShare.isMoving(); }
    template <typename Stage>
    void runCrossfaded(LinearRamp& share, double& left, double& right, Stage&& stage) noexcept;
    void runOutputStage(double& left, double& right) noexcept;
    void processChunk(double* left, double* right, int n, bool tonePassOnly, double* limiterGains) noexcept;
    void runOutputStageChunk(double* left, double* right, int n, double* limiterGains) noexcept;
    void runSectionChunk(double* left, double* right, int n) noexcept;
    void runLimiterChunk(double* left, double* right, int n, double* limiterGains) noexcept;
    void runOversampledSection(double& left, double& right) noexcept;
    void shapeOversampled(double& value) const noexcept;
    void primeOversampledSection() noexcept;
    void primeLimiter() noexcept;
    double softClip(double x) const noexcept;
    void clearDelays() noexcept;

    double sampleRate = 48000.0;

    ToneMatchEq toneMatchEq {};
    MasteringEq masteringEq {};
    StereoStage stereoStage {};
    Saturator warmth {};

    double clipperLevel = 1.0;
    double clipperKnee = 0.82; // fraction of the level where the soft clip starts
    double clipperAmount = 0.0;

    StereoHalfBandOversampler oversampler {};
    std::array<DcBlocker, 2> tubeDcBlockers {};

    SpaceEngine space {};
    Dither dither {};

    int glideLength = 1;
    LinearRamp multibandShare { 0.0 };
    LinearRamp glueShare { 0.0 };

    double trimGain = 0.0, trimTarget = 0.0, trimCoeff = 0.0;
    double pushGain = 0.0, pushTarget = 0.0, pushCoeff = 0.0;

    // The input of the oversampled section, written every sample whichever path runs: the
    // 63-sample bypass reads from it, and the section is primed from it when it comes back
    // into use so that it neither replays audio from an earlier moment nor starts with a gap.
    static constexpr int sectionHistorySize = 256;
    std::array<std::array<double, sectionHistorySize>, 2> oversamplerBypassDelay {};
    int oversamplerBypassIndex = 0;
    bool sectionWasRunning = false;
    bool tubeBlockersRunning = false;

    // The limiter's input, likewise written every sample: the D-sample bypass reads from it and
    // the limiter is primed from it when it is switched back on.
    std::array<std::vector<double>, 2> limiterBypassDelay {};
    int limiterBypassIndex = 0;
    int limiterBypassMask = 0;
    bool limiterWasRunning = true;

    // Scratch of the block path: the block is worked through in chunks of this many samples.
    static constexpr int chunkSize = StereoHalfBandOversampler::maxBlock;
    struct ChunkScratch
    {
        std::array<double, chunkSize> push {};
        std::array<double, chunkSize> leftFirst {}, leftSecond {}, rightFirst {}, rightSecond {};
    };
    ChunkScratch scratch {};
};
