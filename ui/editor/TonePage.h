#pragma once

#include "ui/kit/Fader.h"
#include "ui/kit/Knob.h"
#include "ui/kit/ParamToggle.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

class EditorAccess;

// The TONE & EQ page: the tone-match equaliser (ten band faders and the amount) on the left
// card, the mastering equaliser (low cut with its 24 dB switch, low shelf, three bells, high
// shelf) on the right card. Every control is bound to its parameter by ID; the page itself
// only builds, lays out and paints the two cards.
class TonePage : public juce::Component
{
public:
    explicit TonePage(EditorAccess& editor);
    explicit TonePage(juce::AudioProcessorValueTreeState& parameters);
    ~TonePage() override;

    void resized() override;
    void paint(juce::Graphics& g) override;

    // Band faders "tb_0" .. "tb_9", low band first.
    juce::OwnedArray<zui::Fader> bandFaders;

    zui::Knob amountKnob;
    zui::Knob lowCutKnob;
    zui::Knob lowShelfFreqKnob;
    zui::Knob lowShelfGainKnob;
    zui::Knob bell1FreqKnob;
    zui::Knob bell1GainKnob;
    zui::Knob bell1QKnob;
    zui::Knob bell2FreqKnob;
    zui::Knob bell2GainKnob;
    zui::Knob bell2QKnob;
    zui::Knob bell3FreqKnob;
    zui::Knob bell3GainKnob;
    zui::Knob bell3QKnob;
    zui::Knob highShelfFreqKnob;
    zui::Knob highShelfGainKnob;

    zui::ParamToggle lowCut24Toggle;

    // Written by resized(), painted by paint().
    juce::Rectangle<int> toneCardArea;
    juce::Rectangle<int> eqCardArea;

private:
    void layOutToneCard();
    void layOutEqCard();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TonePage)
};
