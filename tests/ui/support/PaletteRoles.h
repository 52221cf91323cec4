#pragma once

// The palette's twenty roles by name, to ask which role a rendered region shows.

#include "tests/ui/support/ComponentRender.h"
#include "ui/kit/Palette.h"

#include <array>
#include <string>

namespace uitest
{
struct PaletteRole
{
    const char* name; // "background" .. "caption", then "bands[0]" .. "bands[5]"
    juce::Colour colour;
};

// All twenty roles in the palette's order.
std::array<PaletteRole, 20> paletteRoles(const zui::Palette& palette);

// The name of the role nearest to `colour` (smallest colourDistance). Several roles can share
// a colour (in "Vesk" accent and bands[1] are the same amber; good, warn and bad are the same
// in every theme): the first in palette order wins, so compare colours where that matters.
std::string nearestRole(const zui::Palette& palette, juce::Colour colour);

// The nearest role of a region: of its dominant colour.
std::string nearestRole(const zui::Palette& palette, const ComponentRender& render, juce::Rectangle<int> area);
} // namespace uitest
