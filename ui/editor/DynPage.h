#pragma once

#include "ui/kit/Knob.h"
#include "ui/kit/ParamToggle.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

class EditorAccess;

// The DYNAMICS page: the multiband compressor on the left card (its switch, the two splits,
// the mix, and the five settings of one band at a time, chosen with the LOW / MID / HIGH tabs
// on a panel tinted in that band's colour) and the glue compressor on the right card. Every
// control is bound to its parameter by ID; the page's own logic is the band switching. The
// hidden bands stay bound, so automation of any band shows when its tab is chosen.
class DynPage : public juce::Component
{
public:
    explicit DynPage(EditorAccess& editor);
    explicit DynPage(juce::AudioProcessorValueTreeState& parameters);
    ~DynPage() override;

    // Shows the five knobs of `band` (0 low, 1 mid, 2 high; others are limited to that range)
    // and toggles its tab on; the other bands' knobs are hidden.
    void showBand(int band);
    int getCurrentBand() const noexcept { return currentBand; }

    void resized() override;
    void paint(juce::Graphics& g) override;

    static constexpr int bandCount = 3;
    static constexpr int knobsPerBand = 5;

    // Per band (0 low, 1 mid, 2 high): threshold, ratio, attack, release, gain.
    juce::OwnedArray<zui::Knob> bandKnobs[bandCount];
    // "LOW", "MID", "HIGH".
    juce::OwnedArray<juce::TextButton> bandTabs;

    zui::ParamToggle multibandToggle;
    zui::ParamToggle glueToggle;
    zui::ParamToggle glueAutoReleaseToggle;

    zui::Knob lowSplitKnob;
    zui::Knob highSplitKnob;
    zui::Knob multibandMixKnob;
    zui::Knob glueThresholdKnob;
    zui::Knob glueRatioKnob;
    zui::Knob glueAttackKnob;
    zui::Knob glueReleaseKnob;
    zui::Knob glueMixKnob;
    zui::Knob glueSidechainKnob;
    zui::Knob glueMakeupKnob;

    // Written by resized(), painted by paint().
    juce::Rectangle<int> multibandCardArea;
    juce::Rectangle<int> glueCardArea;
    juce::Rectangle<int> bandPanelArea;

private:
    void layOutMultibandCard();
    void layOutGlueCard();

    int currentBand = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DynPage)
};
