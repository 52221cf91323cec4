#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace zui
{
// A switch for an on/off parameter, with its label to the right; the look draws it. It shows
// the parameter from the start and writes every click as one complete gesture.
class ParamToggle : public juce::ToggleButton
{
public:
    ParamToggle(juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, const juce::String& label);
    ~ParamToggle() override;

private:
    std::unique_ptr<juce::ButtonParameterAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ParamToggle)
};
} // namespace zui
