#pragma once

#include "engine/chain/ChainSettings.h"
#include "engine/planner/AssistChoices.h"
#include "processor/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

// Reads the host parameters into the engine's records, row by row of the parameter table.
// The raw-value handles are looked up once at construction, so a read is a handful of
// atomic loads: no lock, no string, no allocation, safe on the audio thread once per block.
// A raw value that is not finite reads as the parameter's default.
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
        const ParameterTable::Field* field = nullptr;

        double value() const noexcept;
    };

    // The parameters that feed the chain's settings, and those that feed the planner's choices.
    std::array<Handle, ParameterTable::size> chainHandles {}, choiceHandles {};
    std::size_t chainCount = 0, choiceCount = 0;
    Handle ceiling;
};
