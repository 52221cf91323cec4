#pragma once

#include "engine/chain/MasteringEqSettings.h"
#include "engine/dsp/Biquad.h"
#include "engine/dsp/LinearRamp.h"

#include <array>

// Low cut (12 or 24 dB/oct), low shelf, three bells and high shelf as seven second-order
// stages with their own on flags: stages at 0 dB cost nothing, and a stage that stays on keeps
// its running state through any redesign.
class MasteringEq
{
public:
    static constexpr int numStages = 7;
    enum Stage
    {
        lowCut1 = 0,
        lowCut2 = 1,
        lowShelf = 2,
        bell1 = 3,
        highShelf = 6
    };

    MasteringEq() = default;

    // Stores the rate, designs for it and clears every section.
    void prepare(double newSampleRate);

    // Clears the running state of every section.
    void reset() noexcept;

    // Redesigns only when a value differs from the current design. With glide every stage
    // moves to its new design over a few milliseconds, and a stage switching on or off
    // crossfades with its input, so automation does not click; without glide, any glide under
    // way ends at once.
    void setSettings(const MasteringEqSettings& newSettings, bool glide = false);

    void process(double& leftSample, double& rightSample) noexcept
    {
        if (glideRemaining > 0)
        {
            processGliding(leftSample, rightSample);
            return;
        }
        Biquad::Lanes x = Biquad::lanes(leftSample, rightSample);
        for (size_t i = 0; i < stageOn.size(); ++i)
        {
            if (!stageOn[i])
                continue;
            x = Biquad::processPair(left[i], right[i], x);
        }
        Biquad::split(x, leftSample, rightSample);
    }

    // process for each of n stereo samples, in place (identical results).
    void processBlock(double* leftSamples, double* rightSamples, int n) noexcept;

    // Summed response in dB of the stages that are on, for the editor's curve.
    double responseDbAt(double frequencyHz) const;

    double sampleRate = 48000.0;
    MasteringEqSettings settings {};
    std::array<bool, numStages> stageOn {};
    std::array<Biquad, numStages> left {};
    std::array<Biquad, numStages> right {};
    // The design of each stage for the current settings; the running sections reach it when a
    // glide ends.
    std::array<BiquadCoeffs, numStages> stageDesign {};

private:
    // What a stage is designed from: its kind, frequency (already limited), Q and gain.
    struct Shape
    {
        BiquadType type = BiquadType::bell;
        double frequencyHz = 1000.0;
        double q = 1.0;
        double gainDb = 0.0;

        static Shape between(const Shape& from, const Shape& to, double t) noexcept;
        bool operator==(const Shape& other) const noexcept;
    };

    // Switches a stage on with a new design; a stage that was off starts from silence.
    void setStage(int stage, const Shape& shape);
    BiquadCoeffs design(const Shape& shape) const;
    bool sameAsDesigned(const MasteringEqSettings& s) const;
    void startGlide();
    void finishGlide() noexcept;
    void startSegment() noexcept;
    void processGliding(double& leftSample, double& rightSample) noexcept;

    // A glide is designed anew every this many samples and moves in equal steps in between.
    static constexpr int segmentLength = 16;

    bool redesignPending = true;
    std::array<bool, numStages> stageWasOn {};

    // A glide moves every running stage's coefficients and its share against its own input
    // (1 on, 0 off) together.
    int glideLength = 1;
    int glideRemaining = 0;
    std::array<bool, numStages> stageRunning {};
    int segmentRemaining = 0;
    std::array<Shape, numStages> stageShape {}; // the shape of the current settings
    std::array<Shape, numStages> shapeNow {};   // the shape the running coefficients are heading to
    std::array<Shape, numStages> shapeFrom {};  // where the glide under way started
    std::array<BiquadCoeffs, numStages> segmentDesign {};
    std::array<BiquadCoeffs, numStages> glideStep {};
    std::array<double, numStages> share {};
    std::array<double, numStages> shareStep {};
};
