/*
 * Paints a component and its children into an opaque ARGB image scaled by a factor, then answers
 * pixel questions in the component's design coordinates. Every probe multiplies by the stored
 * scale and goes through toDevice, so one design rectangle maps to the same device pixels
 * whichever probe is used. The counting probes compare colours with colourDistance, which looks
 * only at the largest red, green or blue difference. The free helpers build mouse events so tests
 * can drive handlers, and click a button, without a window.
 */
#include "tests/ui/support/ComponentRender.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

namespace uitest
{
namespace
{
// Rounds up and never goes below 1, so an image always exists: 45 design pixels at 1.5 give
// ceil(67.5) = 68, and a zero-width component still gets one column.
int deviceSize(int designSize, float scale)
{
    return std::max(static_cast<int>(std::ceil(static_cast<float>(designSize) * scale)), 1);
}
} // namespace

// The background's alpha is forced to 1, so the image is opaque and blended colours can be
// compared without an alpha channel.
ComponentRender::ComponentRender(juce::Component& component, float renderScale, juce::Colour renderBackground)
    : image(juce::Image::ARGB, deviceSize(component.getWidth(), renderScale),
            deviceSize(component.getHeight(), renderScale), true),
      scale(renderScale), background(renderBackground.withAlpha(1.0f))
{
    juce::Graphics g(image);
    g.fillAll(background);
    g.addTransform(juce::AffineTransform::scale(scale));
    // The true argument makes the paint ignore the component's own alpha level.
    component.paintEntireComponent(g, true);
}

juce::Colour ComponentRender::pixel(int x, int y) const
{
    // Sampling the centre keeps away from the edges: at scale 3, design x = 2 gives 2.5 * 3 = 7.5,
    // so device column 7, the middle of columns 6 to 8.
    return pixelAt({ static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f });
}

juce::Colour ComponentRender::pixelAt(juce::Point<float> point) const
{
    // Clamped, so a point on or past the right or bottom edge reads the last pixel instead of
    // going out of range.
    const int px = juce::jlimit(0, image.getWidth() - 1, static_cast<int>(std::floor(point.x * scale)));
    const int py = juce::jlimit(0, image.getHeight() - 1, static_cast<int>(std::floor(point.y * scale)));
    return image.getPixelAt(px, py);
}

juce::Rectangle<int> ComponentRender::toDevice(juce::Rectangle<int> area) const
{
    // Floor on the left and top and ceil on the right and bottom include device pixels only partly
    // covered: at 1.6, x 3 with width 2 gives columns 4 to 8.
    const auto left = static_cast<int>(std::floor(static_cast<float>(area.getX()) * scale));
    const auto top = static_cast<int>(std::floor(static_cast<float>(area.getY()) * scale));
    const auto right = static_cast<int>(std::ceil(static_cast<float>(area.getRight()) * scale));
    const auto bottom = static_cast<int>(std::ceil(static_cast<float>(area.getBottom()) * scale));
    return juce::Rectangle<int>::leftTopRightBottom(left, top, right, bottom).getIntersection(image.getBounds());
}

int ComponentRender::countInk(juce::Rectangle<int> area, juce::Colour reference, int threshold) const
{
    const auto device = toDevice(area);
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    int count = 0;
    for (int y = device.getY(); y < device.getBottom(); ++y)
        for (int x = device.getX(); x < device.getRight(); ++x)
            if (colourDistance(data.getPixelColour(x, y), reference) > threshold)
                ++count;
    return count;
}

int ComponentRender::countMatching(juce::Rectangle<int> area, juce::Colour colour, int tolerance) const
{
    const auto device = toDevice(area);
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    int count = 0;
    for (int y = device.getY(); y < device.getBottom(); ++y)
        for (int x = device.getX(); x < device.getRight(); ++x)
            if (colourDistance(data.getPixelColour(x, y), colour) <= tolerance)
                ++count;
    return count;
}

juce::Colour ComponentRender::dominantColour(juce::Rectangle<int> area) const
{
    const auto device = toDevice(area);
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    // Keyed by the packed ARGB value; with the strict comparison, a tie keeps the colour that
    // reached the count first. An empty area leaves best at 0.
    std::unordered_map<juce::uint32, int> counts;
    juce::uint32 best = 0;
    int bestCount = 0;
    for (int y = device.getY(); y < device.getBottom(); ++y)
        for (int x = device.getX(); x < device.getRight(); ++x)
        {
            const juce::uint32 argb = data.getPixelColour(x, y).getARGB();
            const int n = ++counts[argb];
            if (n > bestCount)
            {
                bestCount = n;
                best = argb;
            }
        }
    return juce::Colour(best);
}

int ComponentRender::countDifferences(const ComponentRender& before, const ComponentRender& after,
                                      juce::Rectangle<int> area, int threshold)
{
    // One device rectangle indexes both images, so they must match in size and scale.
    jassert(before.image.getBounds() == after.image.getBounds() && before.scale == after.scale);
    const auto device = before.toDevice(area).getIntersection(after.image.getBounds());
    const juce::Image::BitmapData a(before.image, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b(after.image, juce::Image::BitmapData::readOnly);
    int count = 0;
    for (int y = device.getY(); y < device.getBottom(); ++y)
        for (int x = device.getX(); x < device.getRight(); ++x)
            if (colourDistance(a.getPixelColour(x, y), b.getPixelColour(x, y)) > threshold)
                ++count;
    return count;
}

bool ComponentRender::writePng(const juce::File& file) const
{
    // FileOutputStream writes after any existing contents, so the old file is removed first to
    // leave only this PNG.
    file.deleteFile();
    juce::FileOutputStream stream(file);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream(image, stream);
}

int colourDistance(juce::Colour a, juce::Colour b)
{
    // For example (10, 200, 30) against (40, 190, 30) gives 30.
    return std::max({ std::abs(a.getRed() - b.getRed()), std::abs(a.getGreen() - b.getGreen()),
                      std::abs(a.getBlue() - b.getBlue()) });
}

juce::Colour over(juce::Colour top, juce::Colour bottom) { return bottom.overlaidWith(top); }

juce::MouseEvent mouseEventOn(juce::Component& component, juce::Point<float> position, juce::ModifierKeys modifiers,
                              int numberOfClicks)
{
    const auto now = juce::Time::getCurrentTime();
    // The component is both the event component and the originator, the press position and time
    // equal the current ones, and the event reports no drag.
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                            juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now,
                            numberOfClicks, false);
}

void click(juce::Button& button)
{
    // Press and release at the centre with the left button, so both land inside the button as a
    // real click would.
    const auto centre = button.getLocalBounds().getCentre().toFloat();
    const auto mods = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);
    juce::Component& component = button; // the handlers are public through Component
    component.mouseDown(mouseEventOn(button, centre, mods));
    component.mouseUp(mouseEventOn(button, centre, mods));
}
} // namespace uitest
