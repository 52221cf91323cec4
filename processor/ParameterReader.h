#pragma once

#include "engine/chain/ChainSettings.h"
#include "engine/planner/AssistChoices.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// Reads the host parameters into the engine's records. The raw-value handles are looked up
// once at construction, so a read is a handful of atomic loads: no lock, no string, no
// allocation, safe on the audio thread once per block. A raw value that is not finite
// reads as the parameter's default.
class ParameterReader
{
public:
    explicit ParameterReader(juce::AudioProcessorValueTreeState& state);

    ChainSettings readChainSettings() const noexcept;

    // The four Master It choices and the ceiling; the reference is the caller's business.
    AssistChoices readAssistChoices() const noexcept;

private:
    struct Handle
    {
        const std::atomic<float>* raw = nullptr;
        float fallback = 0.0f;

        double value() const noexcept;
        bool isOn() const noexcept { return value() > 0.5; }
        std::int32_t index() const noexcept;
    };

    static Handle find(juce::AudioProcessorValueTreeState& state, const juce::String& id);

    void readEqualiser(MasteringEqSettings& eq) const noexcept;
    void readMultiband(MultibandSettings& multiband) const noexcept;
    void readGlue(CompressorSettings& glue) const noexcept;

    Handle inputTrim, toneGain[10], toneAmount;
    Handle lowCut, lowCut24, lowShelfHz, lowShelfDb, bellHz[3], bellDb[3], bellQ[3], highShelfHz, highShelfDb;
    Handle bassMono, width;
    Handle multibandOn, split1, split2, multibandMix, bandThreshold[3], bandRatio[3], bandAttack[3], bandRelease[3],
        bandGain[3];
    Handle glueOn, glueThreshold, glueRatio, glueAttack, glueRelease, glueAuto, glueMix, glueSidechain, glueMakeup;
    Handle warmthOn, warmthType, drive, warmthMix;
    Handle limiterOn, push, ceiling, limiterRelease, limiterAuto, clipper, dither;
    Handle spaceMode, spaceAmount, spaceMix;
    Handle style, character, loudness, customLufs;
};
