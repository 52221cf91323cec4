#include "ui/kit/WrappedText.h"

#include <gtest/gtest.h>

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
        for (int height = 0; height <= 80; ++height)
        {
            const int n = zui::WrappedText::linesThatFit(font, height);
            EXPECT_LE(n == 0 ? 0.0f : static_cast<float>((n - 1) * spacing) + size, static_cast<float>(height))
                << size << " " << height;
            EXPECT_GT(static_cast<float>(n * spacing) + size, static_cast<float>(height)) << size << " " << height;
        }
    }
}
