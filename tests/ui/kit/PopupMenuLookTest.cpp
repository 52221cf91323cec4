#include "tests/ui/support/ComponentRender.h"
#include "ui/kit/DravonLook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>

namespace
{
// WCAG 2 relative luminance of an opaque colour: each sRGB channel linearised, then weighted.
double relativeLuminance(juce::Colour c)
{
    const auto linear = [](juce::uint8 channel) {
        const double v = channel / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.getRed()) + 0.7152 * linear(c.getGreen()) + 0.0722 * linear(c.getBlue());
}

double wcagContrast(juce::Colour a, juce::Colour b)
{
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A menu row drawn the way a popup menu window draws it: the menu's background over the whole
// image, then the row. Three device pixels per design pixel put a 13.5 px font at 40 px, so
// the insides of the glyph strokes show the text colour untouched by anti-aliasing.
constexpr float scale = 3.0f;
constexpr int menuWidth = 240;
constexpr int rowHeight = 24;

juce::Image renderRow(zui::DravonLook& look, const std::function<void(juce::Graphics&, juce::Rectangle<int>)>& drawRow)
{
    juce::Image image(juce::Image::ARGB, static_cast<int>(menuWidth * scale), static_cast<int>(rowHeight * scale),
                      true);
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(scale));
    look.drawPopupMenuBackground(g, menuWidth, rowHeight);
    drawRow(g, { 0, 0, menuWidth, rowHeight });
    return image;
}

// The colour behind the text: the most frequent colour of the row (the text covers far less
// of it than its background does).
juce::Colour backgroundOf(const juce::Image& image)
{
    std::unordered_map<juce::uint32, int> counts;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ++counts[image.getPixelAt(x, y).getARGB()];
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    return juce::Colour(most->first);
}

// The ink of the text: the pixel of the row's inside (clear of the menu's 1 px border) that
// differs most from the background.
juce::Colour inkOf(const juce::Image& image, juce::Colour background)
{
    juce::Colour ink = background;
    int farthest = -1;
    const int border = static_cast<int>(2 * scale);
    for (int y = border; y < image.getHeight() - border; ++y)
        for (int x = border; x < image.getWidth() - border; ++x)
        {
            const juce::Colour c = image.getPixelAt(x, y);
            const int distance = uitest::colourDistance(c, background);
            if (distance > farthest)
            {
                farthest = distance;
                ink = c;
            }
        }
    return ink;
}

// The share of the text's ink that reads at `ratio` or more against the background: of the
// pixels inside the row that differ visibly from it (the glyphs' cores and their softened
// edges). A faded text whose cores alone reach the ratio has most of its ink short of it.
double shareOfInkReading(const juce::Image& image, juce::Colour background, double ratio)
{
    int ink = 0, reading = 0;
    const int border = static_cast<int>(2 * scale);
    for (int y = border; y < image.getHeight() - border; ++y)
        for (int x = border; x < image.getWidth() - border; ++x)
        {
            const juce::Colour c = image.getPixelAt(x, y);
            if (uitest::colourDistance(c, background) <= 24)
                continue;
            ++ink;
            reading += wcagContrast(c, background) >= ratio ? 1 : 0;
        }
    return ink == 0 ? 0.0 : static_cast<double>(reading) / ink;
}

struct MenuText
{
    const char* name;
    juce::Colour zui::Palette::*background; // the palette role the text lies on
    std::function<void(zui::DravonLook&, juce::Graphics&, juce::Rectangle<int>)> draw;
};

const MenuText menuTexts[] {
    { "section header", &zui::Palette::panel,
      [](zui::DravonLook& look, juce::Graphics& g, juce::Rectangle<int> row) {
          look.drawPopupMenuSectionHeader(g, row, "Vesk");
      } },
    { "item", &zui::Palette::panel,
      [](zui::DravonLook& look, juce::Graphics& g, juce::Rectangle<int> row) {
          look.drawPopupMenuItem(g, row, false, true, false, false, false, "Reset loudness meters", {}, nullptr,
                                 nullptr);
      } },
    { "highlighted item", &zui::Palette::accent,
      [](zui::DravonLook& look, juce::Graphics& g, juce::Rectangle<int> row) {
          look.drawPopupMenuItem(g, row, false, true, true, false, false, "Reset loudness meters", {}, nullptr,
                                 nullptr);
      } },
    { "disabled item", &zui::Palette::panel,
      [](zui::DravonLook& look, juce::Graphics& g, juce::Rectangle<int> row) {
          look.drawPopupMenuItem(g, row, false, false, false, false, false, "Reset loudness meters", {}, nullptr,
                                 nullptr);
      } },
};
} // namespace

TEST(PopupMenuLook, EveryMenuTextReadsAgainstItsBackgroundInEveryTheme)
{
    zui::DravonLook look;
    for (int theme = 0; theme < zui::Palette::themeCount; ++theme)
    {
        look.setTheme(theme);
        for (const auto& text : menuTexts)
        {
            const juce::Image row =
                renderRow(look, [&](juce::Graphics& g, juce::Rectangle<int> area) { text.draw(look, g, area); });
            const juce::Colour background = backgroundOf(row);
            EXPECT_EQ(background, look.palette.*text.background) << zui::Palette::themeName(theme) << ", " << text.name;
            const juce::Colour ink = inkOf(row, background);
            EXPECT_GE(wcagContrast(ink, background), 4.0)
                << zui::Palette::themeName(theme) << ", " << text.name << ": ink " << ink.toDisplayString(false)
                << " on " << background.toDisplayString(false);
            // Not only at the cores: most of what the text puts down reads 4:1. (The framework's
            // half-alpha fade of a disabled item had none of its ink there on "Paper".)
            EXPECT_GE(shareOfInkReading(row, background, 4.0), 0.5)
                << zui::Palette::themeName(theme) << ", " << text.name;
        }
    }
}

TEST(PopupMenuLook, DisabledItemsTakeTheDimmedTextColour)
{
    // Still plainly fainter than an enabled item, but a role of the palette that reads in every
    // theme; its tick takes it too.
    zui::DravonLook look;
    for (int theme = 0; theme < zui::Palette::themeCount; ++theme)
    {
        look.setTheme(theme);
        const auto& p = look.palette;
        for (const bool ticked : { false, true })
        {
            const juce::Image row = renderRow(look, [&](juce::Graphics& g, juce::Rectangle<int> area) {
                look.drawPopupMenuItem(g, area, false, false, false, ticked, false, ticked ? "" : "Reset", {}, nullptr,
                                       nullptr);
            });
            const juce::Colour ink = inkOf(row, p.panel);
            EXPECT_LE(uitest::colourDistance(ink, p.textDim), 1)
                << zui::Palette::themeName(theme) << (ticked ? ", tick " : ", text ") << ink.toDisplayString(false);
            EXPECT_GT(uitest::colourDistance(ink, p.text), 40) << zui::Palette::themeName(theme);
        }
    }
}

TEST(PopupMenuLook, TheFormulaGivesTheKnownRatios)
{
    EXPECT_NEAR(wcagContrast(juce::Colours::black, juce::Colours::white), 21.0, 1e-9);
    EXPECT_NEAR(wcagContrast(juce::Colour(0xff777777), juce::Colour(0xff777777)), 1.0, 1e-12);
    // #777777 on white, the usual example of a grey just short of 4.5:1.
    EXPECT_NEAR(wcagContrast(juce::Colour(0xff777777), juce::Colours::white), 4.48, 0.01);
}
