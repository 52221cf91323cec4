#pragma once

#include "processor/DravonAudioProcessor.h"
#include "tools/ui-gallery/GalleryData.h"
#include "ui/kit/ChoiceGrid.h"
#include "ui/kit/DravonLook.h"
#include "ui/kit/Fader.h"
#include "ui/kit/Knob.h"
#include "ui/kit/MeterPanel.h"
#include "ui/kit/ParamToggle.h"
#include "ui/kit/SpectrumView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

// One page of the gallery: every widget of the kit in its typical states on cards, in the
// look's theme.
class GalleryPage : public juce::Component
{
public:
    GalleryPage(DravonAudioProcessor& processor, const GalleryData& data, zui::DravonLook& look);
    ~GalleryPage() override;

    void paint(juce::Graphics& g) override;

private:
    struct Card
    {
        juce::Rectangle<int> area;
        juce::String title;
        bool accentTitle = false;
    };

    // Adds a child at design bounds and keeps it.
    template <typename ComponentType>
    ComponentType& place(std::unique_ptr<ComponentType> component, juce::Rectangle<int> bounds);

    void addControls(juce::AudioProcessorValueTreeState& state);
    void addButtons();
    void addSpectrumViews(const GalleryData& data);
    void addMeterPanels(const GalleryData& data);

    zui::DravonLook& look;
    std::vector<Card> cards;
    std::vector<std::pair<juce::Rectangle<int>, juce::String>> headings;
    std::vector<std::unique_ptr<juce::Component>> children;
};
