#include "processor/FiniteBoolParameter.h"

#include <cmath>

FiniteBoolParameter::FiniteBoolParameter(const juce::ParameterID& parameterID, const juce::String& parameterName,
                                         bool defaultValue)
    : juce::AudioParameterBool(parameterID, parameterName, defaultValue), lastFiniteValue(defaultValue ? 1.0f : 0.0f)
{
}

void FiniteBoolParameter::valueChanged(bool)
{
    // Called by the framework's setValue right after it stored the host's value as given.
    auto& parameter = static_cast<juce::AudioProcessorParameter&>(*this);
    const float stored = parameter.getValue();
    if (!std::isfinite(stored))
    {
        parameter.setValue(lastFiniteValue.load()); // runs this function again, with that value
        return;
    }
    if (stored < 0.0f || stored > 1.0f)
    {
        // The host would read back, and save, a normalised value outside its range.
        parameter.setValue(juce::jlimit(0.0f, 1.0f, stored));
        return;
    }
    lastFiniteValue = stored;
}
