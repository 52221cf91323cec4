/*
 * Takes a picture of the whole X root window with ImageMagick's import, writing it to a file and
 * loading it back as an ARGB image. The pixel queries clip their area to the image, so areas
 * partly off the screen are safe to pass. They compare colours either exactly, with alpha forced
 * to opaque, or by the largest per-channel difference given by distance.
 */
#include "tools/window-test/ScreenShot.h"

#include <algorithm>
#include <cstdlib>
#include <map>

std::optional<ScreenShot> ScreenShot::capture(const juce::File& file)
{
    // The old picture is deleted first, so that if import writes nothing, a stale file from an
    // earlier capture cannot be loaded as the new picture.
    file.deleteFile();
    juce::ChildProcess import;
    if (!import.start(juce::StringArray { "import", "-window", "root", file.getFullPathName() }, 0))
        return std::nullopt;
    if (!import.waitForProcessToFinish(20000))
    {
        // Ended here, or it would go on and write its late picture over the next one's file.
        import.kill();
        return std::nullopt;
    }
    if (import.getExitCode() != 0)
        return std::nullopt;
    auto picture = juce::ImageFileFormat::loadFrom(file);
    if (!picture.isValid())
        return std::nullopt;
    // The picture is converted to one ARGB format, so every query below reads its pixels the same
    // way whatever format the PNG had.
    return ScreenShot(picture.convertedToFormat(juce::Image::ARGB));
}

juce::Colour ScreenShot::at(juce::Point<int> point) const
{
    // A point off the picture gives a default Colour rather than reading outside the image.
    if (!image.getBounds().contains(point))
        return {};
    return image.getPixelAt(point.x, point.y);
}

juce::Rectangle<int> ScreenShot::boundsOf(juce::Colour colour, juce::Rectangle<int> within) const
{
    const auto area = within.getIntersection(image.getBounds());
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    // Alpha is forced to 1 on both sides, so only red, green and blue have to match exactly.
    const auto wanted = colour.withAlpha(1.0f).getARGB();
    // The bounds start inverted, so the first match sets all four. When nothing matches they stay
    // inverted and the check below returns an empty rectangle.
    int left = area.getRight(), top = area.getBottom(), right = area.getX(), bottom = area.getY();
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (data.getPixelColour(x, y).withAlpha(1.0f).getARGB() == wanted)
            {
                left = std::min(left, x);
                // Right and bottom are exclusive: a single match at (10, 5) gives left 10, top 5,
                // right 11, bottom 6, a 1 x 1 rectangle.
                right = std::max(right, x + 1);
                top = std::min(top, y);
                bottom = std::max(bottom, y + 1);
            }
    if (right <= left || bottom <= top)
        return {};
    return juce::Rectangle<int>::leftTopRightBottom(left, top, right, bottom);
}

int ScreenShot::countInk(juce::Rectangle<int> area, juce::Colour reference, int threshold) const
{
    const auto inside = area.getIntersection(image.getBounds());
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    int count = 0;
    for (int y = inside.getY(); y < inside.getBottom(); ++y)
        for (int x = inside.getX(); x < inside.getRight(); ++x)
            if (distance(data.getPixelColour(x, y), reference) > threshold)
                ++count;
    return count;
}

juce::Colour ScreenShot::dominantColour(juce::Rectangle<int> area) const
{
    const auto inside = area.getIntersection(image.getBounds());
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    std::map<juce::uint32, int> counts;
    for (int y = inside.getY(); y < inside.getBottom(); ++y)
        for (int x = inside.getX(); x < inside.getRight(); ++x)
            ++counts[data.getPixelColour(x, y).withAlpha(1.0f).getARGB()];
    // An area wholly off the picture has no pixels and gives a default Colour.
    if (counts.empty())
        return {};
    // On a tie max_element keeps the first maximum, and the map is ordered by key, so the smallest
    // ARGB value wins.
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    return juce::Colour(most->first);
}

juce::Colour ScreenShot::farthestColour(juce::Rectangle<int> area, juce::Colour reference) const
{
    const auto inside = area.getIntersection(image.getBounds());
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    juce::Colour farthest = reference;
    // Starting at -1 means the first pixel always replaces `reference`, even at distance 0. Only
    // an empty area returns `reference` itself.
    int largest = -1;
    for (int y = inside.getY(); y < inside.getBottom(); ++y)
        for (int x = inside.getX(); x < inside.getRight(); ++x)
        {
            const auto colour = data.getPixelColour(x, y);
            if (distance(colour, reference) > largest)
            {
                largest = distance(colour, reference);
                farthest = colour;
            }
        }
    return farthest;
}

int ScreenShot::countDifferences(const ScreenShot& before, const ScreenShot& after, juce::Rectangle<int> area,
                                 int threshold)
{
    // The area is clipped to both pictures, so two pictures of different sizes are compared only
    // where they overlap.
    const auto inside = area.getIntersection(before.image.getBounds()).getIntersection(after.image.getBounds());
    int count = 0;
    for (int y = inside.getY(); y < inside.getBottom(); ++y)
        for (int x = inside.getX(); x < inside.getRight(); ++x)
            if (distance(before.image.getPixelAt(x, y), after.image.getPixelAt(x, y)) > threshold)
                ++count;
    return count;
}

bool ScreenShot::save(const juce::File& file, juce::Rectangle<int> area) const
{
    const auto inside = area.getIntersection(image.getBounds());
    if (inside.isEmpty())
        return false;
    // The file is deleted first because a juce::FileOutputStream opened on an existing file
    // appends to it.
    file.deleteFile();
    juce::FileOutputStream stream(file);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream(image.getClippedImage(inside), stream);
}

int ScreenShot::distance(juce::Colour a, juce::Colour b)
{
    // A Chebyshev distance that ignores alpha: (10, 200, 30) against (40, 190, 30) gives max(30,
    // 10, 0) = 30.
    return std::max({ std::abs(a.getRed() - b.getRed()), std::abs(a.getGreen() - b.getGreen()),
                      std::abs(a.getBlue() - b.getBlue()) });
}
