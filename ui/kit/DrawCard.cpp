/*
 * Paints a card: a rounded panel fill with a one-pixel outline, then, only when the title is not
 * empty, that title in bold capitals.
 */
#include "ui/kit/DrawCard.h"

#include <algorithm>

namespace zui
{
void drawCard(juce::Graphics& g, const Palette& palette, juce::Rectangle<int> area, const juce::String& title,
              bool accentTitle)
{
    const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    g.setColour(palette.panel);
    g.fillRoundedRectangle(area.toFloat(), 8.0f);
    g.setColour(palette.outline);
    // The outline is inset half a pixel and shrunk by one, so a 1 px stroke lands on whole pixels
    // inside the fill; neither size drops below zero on a tiny area.
    g.drawRoundedRectangle(juce::Rectangle<float>(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f,
                                                  static_cast<float>(std::max(w - 1, 0)),
                                                  static_cast<float>(std::max(h - 1, 0))),
                           8.0f, 1.0f);

    if (title.isEmpty())
        return;
    g.setColour(accentTitle ? palette.accent : palette.textDim);
    g.setFont(juce::Font(12.0f, juce::Font::bold));
    // The title box sits 12 px in from each side and 8 px down, and is at most 14 px tall.
    g.drawText(title.toUpperCase(),
               juce::Rectangle<int>(x + 12, y + 8, std::max(w - 24, 0), std::min(std::max(h - 16, 0), 14)),
               juce::Justification::centredLeft, true);
}
} // namespace zui
