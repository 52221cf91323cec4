/*
 * Records which glyphs a paint draws while still drawing them. Every LowLevelGraphicsContext call
 * is passed unchanged to a renderer made on the target image, and drawGlyph first appends the
 * glyph's number and the renderer's current font to the record. glyphsPaintedBy makes an image
 * sized to the component at the given scale, paints the component through a Graphics on such a
 * context and returns what was recorded. The free functions turn expected text into glyph numbers
 * in the same font and look for them in the recorded numbers: anywhere, at the start or at the
 * end.
 */
#include "tests/ui/support/GlyphRecordingContext.h"

#include <algorithm>
#include <cmath>

namespace uitest
{
std::vector<int> GlyphRecordingContext::Record::numbersIn(const juce::Font& font) const
{
    std::vector<int> numbers;
    // Fonts are compared with operator==, so a glyph drawn in a font that compares unequal
    // (another height, for instance) is left out, while the drawn order of the rest is kept.
    for (const auto& glyph : glyphs)
        if (glyph.font == font)
            numbers.push_back(glyph.number);
    return numbers;
}

GlyphRecordingContext::GlyphRecordingContext(const juce::Image& target) : renderer(target.createLowLevelContext()) {}

GlyphRecordingContext::~GlyphRecordingContext() = default;

GlyphRecordingContext::Record GlyphRecordingContext::glyphsPaintedBy(juce::Component& component, float scale)
{
    // Rounds a design size up to whole device pixels and to at least 1, so an empty component
    // still gets a valid image: a width of 101 at scale 0.75 gives ceil(75.75) = 76, and a width
    // of 0 gives 1.
    const auto side = [scale](int size) {
        return std::max(static_cast<int>(std::ceil(static_cast<float>(size) * scale)), 1);
    };
    // The last argument clears the image, so whatever the paint leaves untouched stays
    // transparent.
    const juce::Image image(juce::Image::ARGB, side(component.getWidth()), side(component.getHeight()), true);
    GlyphRecordingContext context(image);
    {
        // The Graphics is scoped so it is gone, and the paint finished, before the record is
        // copied out; paintEntireComponent's true makes it ignore the component's alpha level.
        juce::Graphics g(context);
        // Scales design coordinates to the image's pixels; this changes where glyphs land but not
        // their numbers.
        g.addTransform(juce::AffineTransform::scale(scale));
        component.paintEntireComponent(g, true);
    }
    // Returned by value, since the context and its renderer are destroyed when this function
    // returns.
    return context.record;
}

// Each override from here on forwards straight to the renderer, so clipping, saved states and
// fills behave as they would on the image; only drawGlyph adds anything.
bool GlyphRecordingContext::isVectorDevice() const { return renderer->isVectorDevice(); }
void GlyphRecordingContext::setOrigin(juce::Point<int> origin) { renderer->setOrigin(origin); }
void GlyphRecordingContext::addTransform(const juce::AffineTransform& transform) { renderer->addTransform(transform); }
float GlyphRecordingContext::getPhysicalPixelScaleFactor() { return renderer->getPhysicalPixelScaleFactor(); }
bool GlyphRecordingContext::clipToRectangle(const juce::Rectangle<int>& area)
{
    return renderer->clipToRectangle(area);
}
bool GlyphRecordingContext::clipToRectangleList(const juce::RectangleList<int>& areas)
{
    return renderer->clipToRectangleList(areas);
}
void GlyphRecordingContext::excludeClipRectangle(const juce::Rectangle<int>& area)
{
    renderer->excludeClipRectangle(area);
}
void GlyphRecordingContext::clipToPath(const juce::Path& path, const juce::AffineTransform& transform)
{
    renderer->clipToPath(path, transform);
}
void GlyphRecordingContext::clipToImageAlpha(const juce::Image& image, const juce::AffineTransform& transform)
{
    renderer->clipToImageAlpha(image, transform);
}
bool GlyphRecordingContext::clipRegionIntersects(const juce::Rectangle<int>& area)
{
    return renderer->clipRegionIntersects(area);
}
juce::Rectangle<int> GlyphRecordingContext::getClipBounds() const { return renderer->getClipBounds(); }
bool GlyphRecordingContext::isClipEmpty() const { return renderer->isClipEmpty(); }
void GlyphRecordingContext::saveState() { renderer->saveState(); }
void GlyphRecordingContext::restoreState() { renderer->restoreState(); }
void GlyphRecordingContext::beginTransparencyLayer(float opacity) { renderer->beginTransparencyLayer(opacity); }
void GlyphRecordingContext::endTransparencyLayer() { renderer->endTransparencyLayer(); }
void GlyphRecordingContext::setFill(const juce::FillType& fill) { renderer->setFill(fill); }
void GlyphRecordingContext::setOpacity(float opacity) { renderer->setOpacity(opacity); }
void GlyphRecordingContext::setInterpolationQuality(juce::Graphics::ResamplingQuality quality)
{
    renderer->setInterpolationQuality(quality);
}
void GlyphRecordingContext::fillAll() { renderer->fillAll(); }
void GlyphRecordingContext::fillRect(const juce::Rectangle<int>& area, bool replaceExistingContents)
{
    renderer->fillRect(area, replaceExistingContents);
}
void GlyphRecordingContext::fillRect(const juce::Rectangle<float>& area) { renderer->fillRect(area); }
void GlyphRecordingContext::fillRectList(const juce::RectangleList<float>& areas) { renderer->fillRectList(areas); }
void GlyphRecordingContext::fillPath(const juce::Path& path, const juce::AffineTransform& transform)
{
    renderer->fillPath(path, transform);
}
void GlyphRecordingContext::drawImage(const juce::Image& image, const juce::AffineTransform& transform)
{
    renderer->drawImage(image, transform);
}
void GlyphRecordingContext::drawLine(const juce::Line<float>& line) { renderer->drawLine(line); }
void GlyphRecordingContext::setFont(const juce::Font& font) { renderer->setFont(font); }
const juce::Font& GlyphRecordingContext::getFont() { return renderer->getFont(); }

void GlyphRecordingContext::drawGlyph(int glyphNumber, const juce::AffineTransform& transform)
{
    // The font is read back from the renderer, which tracks setFont and saveState/restoreState, so
    // each glyph carries the font that was current when it was drawn.
    record.glyphs.push_back({ glyphNumber, renderer->getFont() });
    renderer->drawGlyph(glyphNumber, transform);
}

std::vector<int> glyphNumbersOf(const juce::String& text, const juce::Font& font)
{
    // The glyph arrangement takes one glyph per character from the font, as here, and draws
    // all but those of whitespace.
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    font.getGlyphPositions(text, glyphs, offsets);
    std::vector<int> numbers;
    // Steps one character forward for each glyph returned, keeping character and glyph in step;
    // for "a b" only the glyphs of a and b are kept.
    auto character = text.getCharPointer();
    for (const int glyph : glyphs)
        if (!juce::CharacterFunctions::isWhitespace(character.getAndAdvance()))
            numbers.push_back(glyph);
    return numbers;
}

bool containsText(const std::vector<int>& drawn, const juce::String& text, const juce::Font& font)
{
    const auto wanted = glyphNumbersOf(text, font);
    // Empty or all-whitespace text has no glyphs and answers false; without that check std::search
    // with an empty pattern would report a match.
    return !wanted.empty() && std::search(drawn.begin(), drawn.end(), wanted.begin(), wanted.end()) != drawn.end();
}

bool startsWithText(const std::vector<int>& drawn, const juce::String& text, const juce::Font& font)
{
    const auto wanted = glyphNumbersOf(text, font);
    // The size check must come first, because three-iterator std::equal reads wanted.size()
    // elements from drawn without checking its length.
    return !wanted.empty() && drawn.size() >= wanted.size() && std::equal(wanted.begin(), wanted.end(), drawn.begin());
}

bool endsWithText(const std::vector<int>& drawn, const juce::String& text, const juce::Font& font)
{
    const auto wanted = glyphNumbersOf(text, font);
    // Reverse iterators line up the last wanted glyph with the last drawn one: drawn {5, 7, 9}
    // ends with wanted {7, 9}.
    return !wanted.empty() && drawn.size() >= wanted.size()
           && std::equal(wanted.rbegin(), wanted.rend(), drawn.rbegin());
}
} // namespace uitest
