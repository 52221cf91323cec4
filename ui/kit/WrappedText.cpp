/*
 * Wraps text greedily by word into lines of a given width and draws them downward from an area's
 * top. draw asks linesThatFit how many lines the height allows and caps that at maxLines. It then
 * has wrap fill that many lines and draws each one lineSpacing below the one before, with ellipses
 * on, so a last line that is too long is cut.
 */
#include "ui/kit/WrappedText.h"

#include <algorithm>
#include <cmath>

namespace zui
{
// 1.15 times the font's height, rounded up: a 12-pixel font gives ceil(13.8) = 14.
int WrappedText::lineSpacing(const juce::Font& font) { return static_cast<int>(std::ceil(font.getHeight() * 1.15f)); }

int WrappedText::linesThatFit(const juce::Font& font, int height)
{
    const int fontHeight = static_cast<int>(std::ceil(font.getHeight()));
    if (height < fontHeight)
        return 0;
    // A height of 40 at a 12-pixel font gives 1 + (40 - 12) / 14 = 3 lines.
    return 1 + (height - fontHeight) / lineSpacing(font);
}

juce::StringArray WrappedText::wrap(const juce::String& text, const juce::Font& font, float width, int maxLines)
{
    juce::StringArray lines;
    // Zero or negative lines give an empty array.
    if (maxLines <= 0)
        return lines;
    const auto words = juce::StringArray::fromTokens(text.trim(), " \t\n", "");
    juce::String line;
    for (int i = 0; i < words.size(); ++i)
    {
        if (words[i].isEmpty())
            continue;
        // With maxLines 1 this happens at the first word, so the whole text goes on the one line.
        if (lines.size() == maxLines - 1)
        {
            // The last line takes the rest, to be cut with an ellipsis where it runs out.
            line = (line.isEmpty() ? juce::String() : line + " ") + words.joinIntoString(" ", i).trim();
            break;
        }
        const auto longer = line.isEmpty() ? words[i] : line + " " + words[i];
        // A word wider than the width still goes alone onto an empty line and is never split.
        if (line.isNotEmpty() && font.getStringWidthFloat(longer) > width)
        {
            lines.add(line);
            line = words[i];
        }
        else
        {
            line = longer;
        }
    }
    if (line.isNotEmpty())
        lines.add(line);
    return lines;
}

void WrappedText::draw(juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Rectangle<int> area,
                       int maxLines)
{
    const int lines = std::min(maxLines, linesThatFit(font, area.getHeight()));
    const auto wrapped = wrap(text, font, static_cast<float>(area.getWidth()), lines);
    const int spacing = lineSpacing(font);
    const int fontHeight = static_cast<int>(std::ceil(font.getHeight()));
    g.setFont(font);
    for (int i = 0; i < wrapped.size(); ++i)
        g.drawText(wrapped[i], area.getX(), area.getY() + i * spacing, area.getWidth(), fontHeight,
                   juce::Justification::centredLeft, true);
}
} // namespace zui
