#pragma once

#include "engine/chain/MasteringEqSettings.h"
#include "engine/dsp/Biquad.h"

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

    // Redesigns only when a value differs from the current design.
    void setSettings(const MasteringEqSettings& newSettings);

    void process(double& leftSample, double& rightSample) noexcept
    {
        Biquad::Lanes x = Biquad::lanes(leftSample, rightSample);
        for (size_t i = 0; i < stageOn.size(); ++i)
        {
            if (!stageOn[i])
                continue;
            x = Biquad::processPair(left[i], right[i], x);
        }
        Biquad::split(x, leftSample, rightSample);
    }

    // Summed response in dB of the stages that are on, for the editor's curve.
    double responseDbAt(double frequencyHz) const;

    double sampleRate = 48000.0;
    MasteringEqSettings settings {};
    std::array<bool, numStages> stageOn {};
    std::array<Biquad, numStages> left {};
    std::array<Biquad, numStages> right {};

private:
    // Switches a stage on with new coefficients; a stage that was off starts from silence.
    void setStage(int stage, const BiquadCoeffs& coeffs);
    bool sameAsDesigned(const MasteringEqSettings& s) const;

    bool redesignPending = true;
    std::array<bool, numStages> stageWasOn {};
};
