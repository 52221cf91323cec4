/*
 * Draws the reference card and reports plain clicks. setState is its only input, and the Hear
 * button's visibility doubles as the stored has-reference flag that both setState's change check
 * and paint read. paint lays out a caption, the name and the info down a left column that narrows
 * when the button shows.
 */
#include "ui/editor/RefCard.h"

#include "ui/kit/DravonLook.h"
#include "ui/kit/RefuseKeyboardFocus.h"

#include <algorithm>

RefCard::RefCard()
{
    hearButton.setButtonText("Hear");
    hearButton.setTooltip("Play the reference, level-matched to your master");
    hearButton.setClickingTogglesState(false);
    zui::refuseKeyboardFocus(hearButton);
    // Added hidden; setState shows it only once a reference is loaded.
    addChildComponent(hearButton);
    setTooltip("Load a commercial track to match its tone and loudness (or drop one here)");
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

RefCard::~RefCard() = default;

void RefCard::setState(const juce::String& newName, const juce::String& newInfo, bool hasReference)
{
    // Compares against the button's visibility, since no separate flag is kept, so an unchanged
    // call repaints nothing.
    if (newName == name && newInfo == info && hasReference == hearButton.isVisible())
        return;
    name = newName;
    info = newInfo;
    hearButton.setVisible(hasReference);
    repaint();
}

void RefCard::mouseUp(const juce::MouseEvent& event)
{
    // A press that turned into a drag does not count as a click.
    if (event.mouseWasDraggedSinceMouseDown())
        return;
    if (onClick)
        onClick();
}

void RefCard::resized()
{
    // The button is at most 64 wide, narrower on a small card and never negative, and sits 10
    // pixels in from the right, top and bottom. A width of 70 gives a 50 wide button at x 10.
    const int width = std::max(std::min(64, getWidth() - 20), 0);
    hearButton.setBounds(getWidth() - 10 - width, 10, width, std::max(getHeight() - 20, 0));
}

void RefCard::paint(juce::Graphics& g)
{
    const auto& palette = zui::DravonLook::paletteOf(*this);
    const int w = getWidth();
    const int h = getHeight();
    // The half-pixel inset puts the one-pixel outline on whole pixels.
    const juce::Rectangle<float> r(0.5f, 0.5f, static_cast<float>(std::max(0, w - 1)),
                                   static_cast<float>(std::max(0, h - 1)));
    g.setColour(palette.panel);
    g.fillRoundedRectangle(r, 12.0f);

    const bool hasReference = hearButton.isVisible();
    if (hasReference)
    {
        g.setColour(palette.outline);
        g.drawRoundedRectangle(r, 12.0f, 1.0f);
    }
    else
    {
        // Dashed while empty: a place to click or drop a track.
        juce::Path border;
        border.addRoundedRectangle(r, 12.0f);
        juce::Path dashed;
        const float dashes[] { 5.0f, 4.0f };
        // Dashes of 5 with gaps of 4 along the rounded border, stroked 1.2 wide and then filled as
        // a shape.
        juce::PathStrokeType(1.2f).createDashedStroke(dashed, border, dashes, 2);
        g.setColour(palette.outline.brighter(0.15f));
        g.fillPath(dashed);
    }

    // The text column keeps 14 pixels clear on each side and, when a reference is loaded, 70 more
    // on the right, which leaves room for the button.
    const int columnWidth = std::max(0, w - 28 - (hasReference ? 70 : 0));
    auto column = juce::Rectangle<int>(14, 10, columnWidth, std::max(h - 20, 0));
    g.setColour(palette.textDim);
    g.setFont(juce::Font(11.0f, juce::Font::bold));
    g.drawText("REFERENCE", column.removeFromTop(16), juce::Justification::centredLeft, true);
    g.setColour(palette.text);
    g.setFont(juce::Font(13.0f, juce::Font::bold));
    g.drawText(name, column.removeFromTop(18), juce::Justification::centredLeft, true);
    // The info line takes the rest of the column and is skipped when empty.
    if (info.isNotEmpty())
    {
        g.setColour(palette.textDim);
        g.setFont(juce::Font(11.5f, juce::Font::plain));
        g.drawText(info, column, juce::Justification::centredLeft, true);
    }
}
