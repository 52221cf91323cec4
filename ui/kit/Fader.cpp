/*
 * Builds a vertical slider between two text strips and binds it to a parameter through an
 * attachment. Each value change repaints the whole fader, so the value text above follows the
 * slider.
 */
#include "ui/kit/Fader.h"

#include "ui/kit/DravonLook.h"
#include "ui/kit/RefuseKeyboardFocus.h"
#include "ui/kit/Text.h"

#include <algorithm>

namespace zui
{
Fader::Fader(juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, const juce::String& labelText,
             int accent)
    : slider(juce::Slider::LinearVertical, juce::Slider::NoTextBox), label(labelText)
{
    slider.getProperties().set("dravon", accent);
    slider.onValueChange = [this] { repaint(); };
    refuseKeyboardFocus(slider);
    addAndMakeVisible(slider);

    if (auto* parameter = state.getParameter(parameterID))
    {
        attachment = std::make_unique<juce::SliderParameterAttachment>(*parameter, slider, state.undoManager);
        // Double-click or Alt-click sets the slider to 0.0 in the parameter's own units. When the
        // ID is not found, the slider is only disabled.
        slider.setDoubleClickReturnValue(true, 0.0, juce::ModifierKeys::altModifier);
    }
    else
    {
        slider.setEnabled(false);
    }
}

// The attachment is released first, while the slider it drives still exists.
Fader::~Fader() { attachment.reset(); }

// Example: a 200 px tall fader puts the slider at y 14..186, leaving the two 14 px strips that
// paint draws into.
void Fader::resized() { slider.setBounds(0, 14, getWidth(), std::max(getHeight() - 28, 0)); }

void Fader::paint(juce::Graphics& g)
{
    const Palette& palette = DravonLook::paletteOf(*this);
    const int w = getWidth(), h = getHeight();
    const int strip = std::min(h, 14);

    g.setColour(palette.text);
    g.setFont(juce::Font(10.5f, juce::Font::plain));
    g.drawText(oneDecimal(slider.getValue()), juce::Rectangle<int>(0, 0, w, strip), juce::Justification::centred,
               false);

    g.setColour(palette.textDim);
    g.setFont(juce::Font(10.0f, juce::Font::bold));
    g.drawText(label, juce::Rectangle<int>(0, h - strip, w, strip), juce::Justification::centred, false);
}
} // namespace zui
