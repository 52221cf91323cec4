#pragma once

#include "ui/kit/Knob.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

class EditorAccess;

// The SPACE page: where the master is heard. Eighteen mode buttons ("Off" on its own, the
// seventeen places in five captioned groups) choose "sp_mode"; the amount and mix knobs sit on
// a card at the right. A click writes its mode as one complete gesture; the buttons light
// only when the parameter's change comes back through the attachment, so exactly one is on
// and automation or a restored state shows the same way.
class SpacePage : public juce::Component
{
public:
    explicit SpacePage(EditorAccess& editor);
    explicit SpacePage(juce::AudioProcessorValueTreeState& parameters);
    ~SpacePage() override;

    void resized() override;
    void paint(juce::Graphics& g) override;

    struct ModeGroup
    {
        const char* title;      // as written; the page shows it in capitals
        std::vector<int> modes; // indices of "sp_mode", in the order shown
    };
    static constexpr int groupCount = 5;
    static const std::array<ModeGroup, groupCount>& modeGroups();

    // Button i chooses Space mode i (0 "Off" .. 17 "78 RPM").
    juce::OwnedArray<juce::TextButton> modeButtons;

private:
    std::unique_ptr<juce::ParameterAttachment> modeAttachment;

public:
    zui::Knob amountKnob;
    zui::Knob mixKnob;

    // Written by resized(), painted by paint(): one caption area per group.
    std::vector<juce::Rectangle<int>> groupCaptionAreas;
    juce::Rectangle<int> modesCardArea;
    juce::Rectangle<int> knobsCardArea;
    juce::Rectangle<int> noteArea;

private:
    void showMode(float value);
    void layOutModesCard();
    void layOutKnobsCard();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SpacePage)
};
