#pragma once

#include <juce_graphics/juce_graphics.h>

namespace zui
{
// Text wrapped at word boundaries into an area, top-left, at the font's own height: as many lines
// as fit (at most maxLines), the last one ending in an ellipsis when the text goes on. Unlike
// the framework's fitted text it never shrinks the font to squeeze more lines in, so small text
// stays readable; whoever shows it cut offers the whole text elsewhere (a tooltip).
class WrappedText
{
public:
    // The lines `text` takes in `width` at `font`, at most maxLines; the last keeps all that is
    // left (drawn with an ellipsis when it is too long).
    static juce::StringArray wrap(const juce::String& text, const juce::Font& font, float width, int maxLines);

    // How many lines of `font` fit into a height: the line spacing is a little more than the
    // font's height, and the last line needs only the font's height.
    static int linesThatFit(const juce::Font& font, int height);

    static void draw(juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Rectangle<int> area,
                     int maxLines);

    static int lineSpacing(const juce::Font& font);
};
} // namespace zui
