#pragma once

// What text a paint draws, without comparing glyph images: a graphics context that draws into
// an image as usual and notes every glyph drawn, by its number in the font's typeface and the
// font. A test compares those numbers with the ones the framework's glyph arrangement gives
// for the text it expects, in the same font: it then knows which characters were painted
// (whatever a paint did to the string on its way, e.g. the framework cutting it with an
// ellipsis to fit a box), and no rasterisation or font metrics enter the comparison. (A
// component buffered to an image draws into its buffer, out of the record's sight.)
//
//   const auto glyphs = uitest::GlyphRecordingContext::glyphsPaintedBy(view);
//   const juce::Font font(11.0f, juce::Font::bold);
//   EXPECT_TRUE(uitest::endsWithText(glyphs.numbersIn(font), "-14.0 LUFS", font));

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace uitest
{
class GlyphRecordingContext : public juce::LowLevelGraphicsContext
{
public:
    struct Glyph
    {
        int number = 0;
        juce::Font font;
    };

    // The glyphs drawn, in the order drawn.
    class Record
    {
    public:
        std::vector<Glyph> glyphs;
        // The numbers of the glyphs drawn in `font`, in the order drawn.
        std::vector<int> numbersIn(const juce::Font& font) const;
    };

    // Draws into `target` as a juce::Graphics made on the image would.
    explicit GlyphRecordingContext(const juce::Image& target);
    ~GlyphRecordingContext() override;

    const Record& getRecord() const noexcept { return record; }

    // Paints `component` and its children as the window would (see ComponentRender), at
    // `scale` device pixels per design pixel, and answers what glyphs that drew.
    static Record glyphsPaintedBy(juce::Component& component, float scale = 1.0f);

    bool isVectorDevice() const override;
    void setOrigin(juce::Point<int> origin) override;
    void addTransform(const juce::AffineTransform& transform) override;
    float getPhysicalPixelScaleFactor() override;
    bool clipToRectangle(const juce::Rectangle<int>& area) override;
    bool clipToRectangleList(const juce::RectangleList<int>& areas) override;
    void excludeClipRectangle(const juce::Rectangle<int>& area) override;
    void clipToPath(const juce::Path& path, const juce::AffineTransform& transform) override;
    void clipToImageAlpha(const juce::Image& image, const juce::AffineTransform& transform) override;
    bool clipRegionIntersects(const juce::Rectangle<int>& area) override;
    juce::Rectangle<int> getClipBounds() const override;
    bool isClipEmpty() const override;
    void saveState() override;
    void restoreState() override;
    void beginTransparencyLayer(float opacity) override;
    void endTransparencyLayer() override;
    void setFill(const juce::FillType& fill) override;
    void setOpacity(float opacity) override;
    void setInterpolationQuality(juce::Graphics::ResamplingQuality quality) override;
    void fillAll() override;
    void fillRect(const juce::Rectangle<int>& area, bool replaceExistingContents) override;
    void fillRect(const juce::Rectangle<float>& area) override;
    void fillRectList(const juce::RectangleList<float>& areas) override;
    void fillPath(const juce::Path& path, const juce::AffineTransform& transform) override;
    void drawImage(const juce::Image& image, const juce::AffineTransform& transform) override;
    void drawLine(const juce::Line<float>& line) override;
    void setFont(const juce::Font& font) override;
    const juce::Font& getFont() override;
    void drawGlyph(int glyphNumber, const juce::AffineTransform& transform) override;

private:
    std::unique_ptr<juce::LowLevelGraphicsContext> renderer;
    Record record;

    JUCE_DECLARE_NON_COPYABLE(GlyphRecordingContext)
};

// The numbers of the glyphs a line of `text` in `font` is drawn with, as the framework's
// glyph arrangement takes them from the font (whitespace draws no glyph, so it has none here
// either).
std::vector<int> glyphNumbersOf(const juce::String& text, const juce::Font& font);

// Whether the glyphs `drawn` hold those of `text` in `font`: anywhere in them, at their start
// or at their end.
bool containsText(const std::vector<int>& drawn, const juce::String& text, const juce::Font& font);
bool startsWithText(const std::vector<int>& drawn, const juce::String& text, const juce::Font& font);
bool endsWithText(const std::vector<int>& drawn, const juce::String& text, const juce::Font& font);
} // namespace uitest
