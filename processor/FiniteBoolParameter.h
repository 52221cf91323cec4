#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// The framework's switch parameter, kept finite where a host's value enters: it stores the
// host's value as given and would report a NaN back to the host. Such a value is replaced at
// once by the last finite one (the default until there was another).
class FiniteBoolParameter : public juce::AudioParameterBool
{
public:
    FiniteBoolParameter(const juce::ParameterID& parameterID, const juce::String& parameterName, bool defaultValue);

protected:
    void valueChanged(bool newValue) override;

private:
    std::atomic<float> lastFiniteValue;
};
