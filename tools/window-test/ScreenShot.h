#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

// A picture of the whole virtual screen, taken with ImageMagick's import, and the questions
// the window test asks of it: the colour of a pixel, where a colour lies, how much of an area
// differs from a colour.
class ScreenShot
{
public:
    // Captures the root window into `file` (a PNG) and loads it; nothing when either fails.
    static std::optional<ScreenShot> capture(const juce::File& file);

    juce::Colour at(juce::Point<int> point) const;

    // The smallest rectangle inside `within` that holds every pixel of exactly `colour`; empty
    // when there is none.
    juce::Rectangle<int> boundsOf(juce::Colour colour, juce::Rectangle<int> within) const;

    // Pixels of `area` whose colour differs from `reference` by more than `threshold` in some
    // channel.
    int countInk(juce::Rectangle<int> area, juce::Colour reference, int threshold = 24) const;

    // The most frequent colour of `area`: the fill of a region that also holds some text.
    juce::Colour dominantColour(juce::Rectangle<int> area) const;

    // The colour of `area` that differs most from `reference`: the ink of text drawn on it.
    juce::Colour farthestColour(juce::Rectangle<int> area, juce::Colour reference) const;

    // Pixels of `area` that differ by more than `threshold` between two pictures (a text that
    // changed, say).
    static int countDifferences(const ScreenShot& before, const ScreenShot& after, juce::Rectangle<int> area,
                                int threshold = 24);

    // Writes `area` of the picture as a PNG.
    bool save(const juce::File& file, juce::Rectangle<int> area) const;

    // The largest difference of the red, green and blue channels.
    static int distance(juce::Colour a, juce::Colour b);

private:
    explicit ScreenShot(juce::Image picture) : image(std::move(picture)) {}

    juce::Image image;
};
