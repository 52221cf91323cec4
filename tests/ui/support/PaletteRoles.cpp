/*
 * Names every palette colour so a test can turn a colour into the name of the role it is closest
 * to. paletteRoles lists them in a fixed order, and nearestRole scans that list, either for a
 * given colour or for the dominant colour of a rendered region.
 */
#include "tests/ui/support/PaletteRoles.h"

namespace uitest
{
std::array<PaletteRole, 20> paletteRoles(const zui::Palette& p)
{
    return { { { "background", p.background },
               { "panel", p.panel },
               { "control", p.control },
               { "outline", p.outline },
               { "text", p.text },
               { "textDim", p.textDim },
               { "accent", p.accent },
               { "accent2", p.accent2 },
               { "good", p.good },
               { "warn", p.warn },
               { "bad", p.bad },
               { "inset", p.inset },
               { "grid", p.grid },
               { "caption", p.caption },
               { "bands[0]", p.bands[0] },
               { "bands[1]", p.bands[1] },
               { "bands[2]", p.bands[2] },
               { "bands[3]", p.bands[3] },
               { "bands[4]", p.bands[4] },
               { "bands[5]", p.bands[5] } } };
}

std::string nearestRole(const zui::Palette& palette, juce::Colour colour)
{
    const auto roles = paletteRoles(palette);
    const PaletteRole* best = &roles[0];
    // Only a strictly smaller distance replaces the current best, which is how ties go to the
    // earliest role.
    for (const auto& role : roles)
        if (colourDistance(role.colour, colour) < colourDistance(best->colour, colour))
            best = &role;
    // The name is a string literal, so the pointer stays valid after roles goes; it is copied into
    // the returned string.
    return best->name;
}

std::string nearestRole(const zui::Palette& palette, const ComponentRender& render, juce::Rectangle<int> area)
{
    return nearestRole(palette, render.dominantColour(area));
}
} // namespace uitest
