#pragma once

// The colours of selected text as a text box actually paints it, to judge whether a selection
// reads. Give the box the text "█ █" (two full blocks around a space), select all of it and
// render it at a scale of 3 or more over the box's own background colour: the text's colour is read in the core of a block, where no
// anti-aliasing reaches, and the selection's in the space between the blocks.

#include "tests/ui/support/ComponentRender.h"

#include <optional>

namespace uitest
{
struct SelectedTextColours
{
    juce::Colour text;
    juce::Colour selection;
};

// The text "█ █", for a box whose whole text is selected.
juce::String twoBlocks();

// The colours found in the render, or nothing when no row shows a block, a gap and a block
// again (the text is missing, unselected or too small).
std::optional<SelectedTextColours> selectedTextColours(const ComponentRender& render);
} // namespace uitest
