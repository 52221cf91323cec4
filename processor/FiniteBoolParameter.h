#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// The framework's switch parameter, kept finite and inside its range where a host's value
// enters: it stores the host's normalised value as given and would report a NaN, or a value
// such as 2 or -1, back to the host. A value beyond 0..1 is limited to it; a NaN or an infinity
// is replaced at once by the last finite value (the default until there was another).
class FiniteBoolParameter : public juce::AudioParameterBool
{
public:
    FiniteBoolParameter(const juce::ParameterID& parameterID, const juce::String& parameterName, bool defaultValue);

protected:
    void valueChanged(bool newValue) override;

private:
    std::atomic<float> lastFiniteValue;
};
