/*
 * Paints the header's cog button from the look's palette: a rounded square whose fill follows the
 * press and hover state, its outline, and a cog of eight spokes around a ring at the button's
 * centre.
 */
#include "ui/editor/CogButton.h"

#include "ui/kit/DravonLook.h"

#include <algorithm>
#include <cmath>

CogButton::CogButton(const juce::String& name) : juce::Button(name) {}

CogButton::~CogButton() = default;

void CogButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    const auto& palette = zui::DravonLook::paletteOf(*this);
    // The square is inset by half a pixel on each side so the one-pixel outline stays inside the
    // bounds; a width or height of 0 or 1 gives a zero-sized square, never a negative one.
    const float w = static_cast<float>(std::max(0, getWidth() - 1));
    const float h = static_cast<float>(std::max(0, getHeight() - 1));
    const juce::Rectangle<float> r(0.5f, 0.5f, w, h);
    const juce::Point<float> centre(0.5f + w / 2.0f, 0.5f + h / 2.0f);

    const auto fill =
        down ? palette.control.darker(0.1f) : (highlighted ? palette.control.brighter(0.08f) : palette.panel);
    g.setColour(fill);
    g.fillRoundedRectangle(r, 9.0f);
    g.setColour(palette.outline);
    g.drawRoundedRectangle(r, 9.0f, 1.0f);

    constexpr float inner = 6.5f, outer = 10.5f;
    g.setColour(palette.text.withAlpha(0.85f));
    // Eight spokes, one every eighth of a turn (k = 2 points straight down, a quarter turn), run
    // from the ring's radius 6.5 out to 10.5.
    for (int k = 0; k < 8; ++k)
    {
        const float angle = static_cast<float>(k) * juce::MathConstants<float>::twoPi * 0.125f;
        const juce::Point<float> direction(std::cos(angle), std::sin(angle));
        g.drawLine({ centre + direction * inner, centre + direction * outer }, 3.0f);
    }
    g.drawEllipse(centre.x - inner, centre.y - inner, 2.0f * inner, 2.0f * inner, 2.2f);
}
