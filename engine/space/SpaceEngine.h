#pragma once

#include "engine/dsp/Biquad.h"
#include "engine/dsp/Compressor.h"
#include "engine/dsp/DcBlocker.h"
#include "engine/dsp/NearMath.h"
#include "engine/dsp/Saturator.h"
#include "engine/space/SpaceProfile.h"
#include "engine/space/SpaceReverb.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

// Soft clip that ends the Space stage: linear up to 0.9, then a tanh shoulder that never
// reaches 0.99 in magnitude (tanh rounds to exactly 1 for large arguments, so the shoulder
// is held a hair below 0.99 to keep that promise).
inline double spaceSoftClip(double x) noexcept
{
    const double magnitude = std::fabs(x);
    if (magnitude <= 0.9)
        return x;
    const double shaped = std::min(0.9 + 0.09 * nearmath::tanh((magnitude - 0.9) / 0.09), 0.99 - 1e-12);
    return x < 0.0 ? -shaped : shaped;
}

// Lets the user hear the master as if it were played in one of the Space places (phone,
// car, worn record...). Mode 0 (or any number that is not a place) or a mix of 0 leaves the
// signal bit-exact. All randomness
// comes from one generator seeded at construction and never reseeded, so a fresh engine
// renders the same audio twice.
class SpaceEngine
{
public:
    SpaceEngine();

    // Sizes the rings and designs the fixed filters for the rate, reloads the current place
    // and clears all audio state. A rate that is not finite and positive (or absurdly high)
    // is refused: nothing changes and false is returned.
    bool prepare(double newSampleRate);

    // Runs every block; cheap unless the mode changes. Amount and mix are limited to 0..1.
    void setSettings(std::int32_t newMode, double newAmount, double newMix) noexcept;

    void reset() noexcept;

    void process(double& left, double& right) noexcept;

    // process for each of n stereo samples, in place (identical results).
    void processBlock(double* leftSamples, double* rightSamples, int n) noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    std::int32_t getMode() const noexcept { return mode; }
    double getAmount() const noexcept { return amount; }
    double getMix() const noexcept { return mix; }
    const SpaceProfile& getProfile() const noexcept { return profile; }
    double getLevelGain() const noexcept { return levelGain; }

private:
    static constexpr std::int32_t maxStages = SpaceStageList::capacity;

    // xorshift32 with the shifts 13, 17, 5; a uniform value in 0..1 with 24-bit resolution.
    double nextRandom() noexcept
    {
        randomState ^= randomState << 13;
        randomState ^= randomState >> 17;
        randomState ^= randomState << 5;
        return static_cast<double>(randomState >> 8) * (1.0 / 16777216.0);
    }
    // A crackle click or a record pop at `a` (the amount), or 0 when none falls on this sample;
    // each draws from the generator in the same order wherever it is called.
    double drawClick(double a) noexcept;
    double drawPop(double a) noexcept;
    void loadProfile(std::int32_t newMode) noexcept;
    void restartWetPath() noexcept;
    void designStage(std::int32_t index, double frequencyHz) noexcept;
    void advanceSweep() noexcept;
    void applyWobble(double& left, double& right) noexcept;
    void startWobble() noexcept;
    double nextWobbleDelay() noexcept;
    void advanceWobblePhases() noexcept;
    double wobbleDelayFor(double wowSine, double flutterSine) const noexcept;
    void readWobble(double& left, double& right, double delay) noexcept;
    void applyDropouts(double& left, double& right) noexcept;
    double nextDropoutGain() noexcept;
    static constexpr int blockPart = 128;
    void processPart(double* left, double* right, int n) noexcept;
    // A part's draws for the noises, and what becomes of them.
    struct NoiseDraws
    {
        double hissLeft[blockPart], hissRight[blockPart], click[blockPart], pop[blockPart], rumbleLeft[blockPart],
            rumbleRight[blockPart], phase[blockPart], tone[blockPart], overtone[blockPart];
    };
    void drawNoises(NoiseDraws& draws, int k) noexcept;
    void noisesFromDraws(NoiseDraws& draws, double* noiseL, double* noiseR, int n) noexcept;
    void updateLevelMatch(double dryLeft, double dryRight, double left, double right) noexcept;
    void addNoises(double& noiseLeft, double& noiseRight) noexcept;

    double sampleRate = 48000.0;
    std::int32_t mode = 0;
    std::int32_t loadedMode = -1; // -1 forces the next setSettings to load the profile
    std::int32_t stageCount = 0;
    bool placeLoaded = false; // the mode names one of the places 1..17
    double amount = 0.7;
    double mix = 1.0;
    SpaceProfile profile {};

    std::array<Biquad, maxStages> left {};
    std::array<Biquad, maxStages> right {};

    Saturator saturator {};
    std::array<DcBlocker, 2> driveDcBlockers {};
    Compressor compressor {};
    SpaceReverb reverb {};

    // Pitch wobble: a short delay read at a moving, interpolated position.
    std::vector<double> wobbleLeft {};
    std::vector<double> wobbleRight {};
    std::int32_t wobbleWriteIndex = 0;

    double wowPhase = 0.0;
    double flutterPhase = 0.0;
    double humPhase = 0.0;
    double whinePhase = 0.0;
    double sweepPhase = 0.0;
    std::int32_t sweepCounter = 0;

    // Level match of the processed signal against the engine's own input.
    double inputPower = 1e-6;
    double outputPower = 1e-6;
    double levelGain = 1.0;
    double levelGainCoeff = 0.0;
    double powerCoeff = 0.0;
    double levelTrim = 1.0; // the place's level trim, linear

    double dropoutGain = 1.0;
    double dropoutTarget = 1.0;
    std::int32_t dropoutRemaining = 0;

    Biquad crackleBandPass {};
    Biquad popsBandPass {};
    std::array<Biquad, 2> hissHighPass {};
    std::array<Biquad, 2> rumbleLowPass {};

    std::uint32_t randomState = 0x9e3779b9u;

    // Path bookkeeping so that nothing from an earlier moment is replayed: the wet path
    // restarts cleanly after it was skipped (mode 0 or mix 0), and the wobble rings are
    // cleared when the wobble comes back into use.
    bool wetPathIdle = true;
    bool wobbleRunning = false;
};
