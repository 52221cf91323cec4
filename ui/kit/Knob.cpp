/*
 * Builds a rotary slider inside a component that draws the label and value rows itself. The
 * constructor tags the slider with the properties the look reads. It binds the slider to the
 * parameter when the state has it, and keeps the parameter pointer for the value text. Each value
 * change and each change of enablement repaints the knob, so those rows follow.
 */
#include "ui/kit/Knob.h"

#include "ui/kit/DravonLook.h"
#include "ui/kit/RefuseKeyboardFocus.h"

#include <algorithm>

namespace zui
{
namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
}

Knob::Knob(juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, const juce::String& labelText,
           bool bipolar, int accent)
    : slider(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox), label(labelText)
{
    // 7:30 clockwise through twelve o'clock to 4:30.
    slider.setRotaryParameters(1.25f * pi, 2.75f * pi, true);
    slider.setPopupDisplayEnabled(false, false, nullptr);
    if (bipolar)
        slider.getProperties().set("bipolar", true);
    // With an accent below 0 no property is set, so the look falls back to the theme's accent.
    if (accent >= 0)
        slider.getProperties().set("dravon", accent);
    slider.onValueChange = [this] { repaint(); }; // the value text changes with the dial
    refuseKeyboardFocus(slider);
    addAndMakeVisible(slider);

    parameter = state.getParameter(parameterID);
    if (parameter != nullptr)
    {
        attachment = std::make_unique<juce::SliderParameterAttachment>(*parameter, slider, state.undoManager);
        // The stored default is normalised, so it is converted back to the parameter's range
        // before the slider takes it.
        slider.setDoubleClickReturnValue(true, parameter->convertFrom0to1(parameter->getDefaultValue()),
                                         juce::ModifierKeys::altModifier);
    }
    else
    {
        slider.setEnabled(false); // nothing to turn
    }
}

Knob::~Knob() { attachment.reset(); }

void Knob::resized()
{
    const int w = getWidth(), h = getHeight();
    // Example: w 80 and h 120 give dialHeight 90 and size 80, so the dial sits at (0, 5), 80 by
    // 80.
    const int dialHeight = h - std::min(h, 30);
    const int size = std::max(std::min(dialHeight, w), 0);
    slider.setBounds((w - size) / 2, (dialHeight - size) / 2, size, size);
}

void Knob::enablementChanged() { repaint(); }

void Knob::paint(juce::Graphics& g)
{
    const Palette& palette = DravonLook::paletteOf(*this);
    const int w = getWidth(), h = getHeight();
    // d is the height of both text rows and l the label row. On a full-size knob the value row
    // gets the last 16 px.
    const int d = std::min(h, 30);
    const int l = std::min(d, 14);
    const bool enabled = isEnabled();

    g.setFont(juce::Font(11.0f, juce::Font::bold));
    g.setColour(enabled ? palette.textDim : palette.textDim.withMultipliedAlpha(0.5f));
    g.drawFittedText(label.toUpperCase(), juce::Rectangle<int>(0, h - d, w, l), juce::Justification::centred, 1);

    g.setFont(juce::Font(12.5f, juce::Font::plain));
    g.setColour(enabled ? palette.text : palette.textDim);
    // The value text comes from the parameter's own text conversion, so it carries the parameter's
    // units and format.
    g.drawFittedText(parameter != nullptr ? parameter->getCurrentValueAsText() : juce::String("--"),
                     juce::Rectangle<int>(0, h - d + l, w, d - l), juce::Justification::centred, 1);
}
} // namespace zui
