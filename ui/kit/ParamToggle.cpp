/*
 * Binds a toggle button to a parameter through an attachment; an unknown parameter ID leaves the
 * button disabled.
 */
#include "ui/kit/ParamToggle.h"
#include "ui/kit/RefuseKeyboardFocus.h"

namespace zui
{
ParamToggle::ParamToggle(juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
                         const juce::String& label)
    : juce::ToggleButton(label)
{
    refuseKeyboardFocus(*this);
    if (auto* parameter = state.getParameter(parameterID))
        attachment = std::make_unique<juce::ButtonParameterAttachment>(*parameter, *this, state.undoManager);
    else
        setEnabled(false);
}

// Releases the attachment first, while the button it listens to still exists.
ParamToggle::~ParamToggle() { attachment.reset(); }
} // namespace zui
