#pragma once

// What the tests of the editor's pages and panels share: a real processor (its parameter
// state, so gestures reach its parameters as they reach a host), the editor's look, and a
// render of a component in one of the four themes over the window background.
//
// Set VESK_UI_SNAPSHOTS to a folder to have every render written there as a PNG
// (<name>-<theme>.png), to look at the pages as a user would; VESK_UI_SNAPSHOT_SCALE (for
// example 1.6) draws those pictures at another window scale.

#include "processor/DravonAudioProcessor.h"
#include "tests/ui/support/ComponentRender.h"
#include "ui/kit/DravonLook.h"

#include <gtest/gtest.h>

class PageTestBase : public ::testing::Test
{
protected:
    static constexpr int pageWidth = 844;
    static constexpr int pageHeight = 310;
    static constexpr int themeCount = 4;

    DravonAudioProcessor processor;
    juce::AudioProcessorValueTreeState& state = processor.parameters;
    zui::DravonLook look;

    juce::RangedAudioParameter& parameter(const char* id) { return *state.getParameter(id); }
    float plain(const char* id) { return state.getRawParameterValue(id)->load(); }
    // As a host or automation sets it: normalised, with notification, on the message thread.
    void hostSets(const char* id, float plainValue);

    // Paints `component` with the look in `theme` over the window background. The component
    // keeps the look afterwards (so later clicks and layouts see the theme's fonts); call
    // detach() before the component goes away if it outlives the fixture's look.
    uitest::ComponentRender snapshot(juce::Component& component, int theme, const juce::String& name,
                                     float scale = 1.0f);

    // The component tree under `root` as a user sees it: the deepest visible child at a point.
    static juce::Component* componentAt(juce::Component& root, juce::Point<int> point);

    // True when `inner` is `outer` or one of its descendants.
    static bool isWithin(const juce::Component* inner, const juce::Component& outer);

    // Every child of `root` has a size of zero or more and lies inside `root`: a layout that
    // clamps at any size instead of dividing into negative sizes. (What the kit's controls do
    // inside themselves is the kit's own business.)
    static void expectChildrenInside(juce::Component& root, const juce::String& context);
};
