#include "ui/kit/WrappedText.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
// The bands of device-pixel rows of `image` that hold ink (a pixel over a quarter opaque), as
// [top, bottom) from the top down.
std::vector<std::pair<int, int>> inkBands(const juce::Image& image)
{
    std::vector<std::pair<int, int>> bands;
    int top = -1;
    for (int y = 0; y <= image.getHeight(); ++y)
    {
        bool ink = false;
        for (int x = 0; y < image.getHeight() && x < image.getWidth() && !ink; ++x)
            ink = image.getPixelAt(x, y).getAlpha() > 64;
        if (ink && top < 0)
            top = y;
        else if (!ink && top >= 0)
            bands.emplace_back(std::exchange(top, -1), y);
    }
    return bands;
}
} // namespace

TEST(WrappedText, LinesFitTheWidthKeepEveryWordAndTheLastTakesTheRest)
{
    const juce::Font font(12.0f, juce::Font::plain);
    const juce::String text = "There's stereo energy under 120 Hz. It wastes headroom and can vanish on club systems "
                              "and vinyl.";
    const auto words = juce::StringArray::fromTokens(text, " ", "");
    const struct
    {
        float width;
        int maxLines;
    } cases[] { { 1000.0f, 3 }, { 200.0f, 3 }, { 200.0f, 2 }, { 120.0f, 1 }, { 60.0f, 9 }, { 5.0f, 3 } };
    for (const auto& c : cases)
    {
        const auto lines = zui::WrappedText::wrap(text, font, c.width, c.maxLines);
        const auto context = juce::String(c.width) + " px, " + juce::String(c.maxLines) + " lines";
        ASSERT_FALSE(lines.isEmpty()) << context;
        EXPECT_LE(lines.size(), c.maxLines) << context;
        // Nothing is lost or reordered: the lines hold the words in turn.
        EXPECT_EQ(juce::StringArray::fromTokens(lines.joinIntoString(" "), " ", ""), words) << context;
        // Every line but the last fits, unless it is a single word wider than the width.
        for (int i = 0; i + 1 < lines.size(); ++i)
            EXPECT_TRUE(font.getStringWidthFloat(lines[i]) <= c.width || !lines[i].containsChar(' '))
                << context << ": " << lines[i];
        // A line never ends early: its next word would not have fitted.
        for (int i = 0; i + 1 < lines.size(); ++i)
        {
            const auto next = juce::StringArray::fromTokens(lines[i + 1], " ", "")[0];
            EXPECT_GT(font.getStringWidthFloat(lines[i] + " " + next), c.width) << context << ": " << lines[i];
        }
    }
    EXPECT_EQ(zui::WrappedText::wrap(text, font, 1000.0f, 3), juce::StringArray(text));
    EXPECT_TRUE(zui::WrappedText::wrap(text, font, 200.0f, 0).isEmpty());
    EXPECT_TRUE(zui::WrappedText::wrap("  ", font, 200.0f, 3).isEmpty());
}

TEST(WrappedText, LinesThatFitNeverOverlapNorRunOut)
{
    // n lines take (n - 1) spacings plus one font height, with a spacing at least the font's
    // height; one more line would not fit.
    for (const float size : { 10.5f, 12.0f, 13.5f })
    {
        const juce::Font font(size, juce::Font::plain);
        const int spacing = zui::WrappedText::lineSpacing(font);
        EXPECT_GE(spacing, size);
        // Lines a font's height apart touch: a descender meets the ascender under it. The
        // spacing leaves clear room, a tenth of the height at least.
        EXPECT_GE(static_cast<float>(spacing), 1.1f * size) << size;
        for (int height = 0; height <= 80; ++height)
        {
            const int n = zui::WrappedText::linesThatFit(font, height);
            EXPECT_LE(n == 0 ? 0.0f : static_cast<float>((n - 1) * spacing) + size, static_cast<float>(height))
                << size << " " << height;
            EXPECT_GT(static_cast<float>(n * spacing) + size, static_cast<float>(height)) << size << " " << height;
        }
    }
}

TEST(WrappedText, DrawnLinesStandApartWithRoomBetweenThem)
{
    // Every word has a descender and an ascender (or a capital), so each line's lowest ink
    // lies right above the next line's highest. What draw paints: one band of ink rows per
    // line, each line clear of the next by empty rows, the lines a tenth more than the font's
    // height apart at least, and all of them inside the area.
    const juce::String text = "Typography judged by flighty kayaks; Typography judged by flighty kayaks; "
                              "Typography judged by flighty kayaks; Typography judged by flighty kayaks.";
    const juce::Rectangle<int> area(0, 0, 160, 80);
    for (const float size : { 10.5f, 12.0f, 13.5f })
        for (const int scale : { 1, 3 })
        {
            const juce::Font font(size, juce::Font::plain);
            const auto context = juce::String(size) + " px at " + juce::String(scale) + "x";
            juce::Image image(juce::Image::ARGB, area.getWidth() * scale, area.getHeight() * scale, true);
            {
                juce::Graphics g(image);
                g.addTransform(juce::AffineTransform::scale(static_cast<float>(scale)));
                g.setColour(juce::Colours::black);
                zui::WrappedText::draw(g, text, font, area, 4);
            }
            const auto bands = inkBands(image);
            ASSERT_EQ(bands.size(), 4u) << context; // lines that touched would make one band
            for (size_t i = 0; i + 1 < bands.size(); ++i)
            {
                EXPECT_GE(bands[i + 1].first - bands[i].second, scale) << context << ", under line " << i;
                EXPECT_GE(static_cast<float>(bands[i + 1].first - bands[i].first), 1.1f * size * scale)
                    << context << ", line " << i;
            }
            EXPECT_LE(bands.back().second, area.getHeight() * scale) << context;
        }
}
