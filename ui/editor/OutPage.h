#pragma once

#include "ui/kit/ChoiceGrid.h"
#include "ui/kit/Knob.h"
#include "ui/kit/ParamToggle.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

class EditorAccess;

// The OUTPUT page: input trim, Warmth saturation and the stereo stage on the top row; the
// clipper and true-peak limiter and the dither on the bottom row; each on a card of its own.
// Every control is bound to its parameter by ID.
class OutPage : public juce::Component
{
public:
    explicit OutPage(EditorAccess& editor);
    explicit OutPage(juce::AudioProcessorValueTreeState& parameters);
    ~OutPage() override;

    void resized() override;
    void paint(juce::Graphics& g) override;

    zui::Knob inputTrimKnob;
    zui::ParamToggle warmthToggle;
    zui::ChoiceGrid warmthTypeGrid;
    zui::Knob driveKnob;
    zui::Knob warmthMixKnob;
    zui::Knob bassMonoKnob;
    zui::Knob widthKnob;
    zui::ParamToggle limiterToggle;
    zui::ParamToggle limiterAutoReleaseToggle;
    zui::Knob pushKnob;
    zui::Knob ceilingKnob;
    zui::Knob limiterReleaseKnob;
    zui::Knob clipperKnob;
    zui::ChoiceGrid ditherGrid;

    // Written by resized(), painted by paint().
    juce::Rectangle<int> inputCardArea;
    juce::Rectangle<int> warmthCardArea;
    juce::Rectangle<int> stereoCardArea;
    juce::Rectangle<int> limiterCardArea;
    juce::Rectangle<int> ditherCardArea;
    juce::Rectangle<int> ditherNoteArea;

private:
    void layOutTopRow(juce::Rectangle<int> row);
    void layOutBottomRow(juce::Rectangle<int> row);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OutPage)
};
