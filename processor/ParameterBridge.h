#pragma once

#include "engine/chain/ChainSettings.h"
#include "engine/coach/CoachFix.h"
#include "engine/planner/AssistChoices.h"
#include "processor/ParameterReader.h"
#include "processor/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

// The translation between the host parameters and the engine's records, both ways: the
// chain's settings and the planner's choices read from the parameters, and the plugin's own
// parameter changes (Master It's plan, Undo, the coach's fixes), each written as one complete
// gesture with host notification. Every write made here goes to a row of the parameter
// table, found when the bridge is made, so none can name a parameter that does not exist.
class ParameterBridge
{
public:
    explicit ParameterBridge(juce::AudioProcessorValueTreeState& state);

    // Any thread, lock-free.
    ChainSettings getChainSettings() const noexcept { return reader.readChainSettings(); }

    // The four Master It choices and the ceiling, without a reference.
    AssistChoices getAssistChoices() const noexcept { return reader.readAssistChoices(); }

    // Sets one parameter by ID to a plain value, snapped and limited to its range; unknown
    // IDs and non-finite values are ignored. Message thread.
    void setParameterValue(const juce::String& parameterID, float plainValue);

    // Writes a planned ChainSettings into the parameters that Master It sets (59 of them),
    // in host order.
    void applyMasterResult(const ChainSettings& settings);

    // Sets the one parameter a coach fix names; a fix that names none changes nothing.
    void applyCoachFix(const dravon::CoachFix& fix);

    // A copy of the whole parameter state with the current values flushed into it.
    juce::ValueTree snapshot();

    // Sets every parameter but the Master It choices to its value in a snapshot; parameters
    // the snapshot does not hold are left alone.
    void restoreSnapshot(const juce::ValueTree& saved);

private:
    void setPlainValue(std::size_t row, float plainValue);
    static void setPlainValue(juce::RangedAudioParameter& parameter, float plainValue);

    juce::AudioProcessorValueTreeState& state;
    std::array<juce::RangedAudioParameter*, ParameterTable::size> parameterOfRow {};
    ParameterReader reader;
};
