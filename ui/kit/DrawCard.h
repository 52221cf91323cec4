#pragma once

#include "ui/kit/Palette.h"

#include <juce_graphics/juce_graphics.h>

namespace zui
{
// The rounded panel the pages and panels sit on: panel fill, outline, and an optional title
// in capitals at the top left (in the accent when accentTitle, else dimmed).
void drawCard(juce::Graphics& g, const Palette& palette, juce::Rectangle<int> area, const juce::String& title,
              bool accentTitle);
} // namespace zui
