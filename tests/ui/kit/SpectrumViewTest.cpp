#include "ui/kit/SpectrumView.h"
#include "tests/ui/support/ComponentRender.h"
#include "tests/ui/support/GlyphRecordingContext.h"
#include "ui/kit/DravonLook.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{
using uitest::ComponentRender;

// The view at the editor's size, 844 x 330: plot (36, 30, 792, 276), bottom at 306; a level
// of L dB lies at y = 30 + (18 - L) / 48 x 276 (0 dB at 133.5).
class SpectrumViewTest : public ::testing::Test
{
protected:
    zui::DravonLook look;
    zui::SpectrumView view;

    void SetUp() override
    {
        view.setSize(844, 330);
        view.setLookAndFeel(&look);
        // Keep the target and the equaliser curve out of the rows a test probes.
        view.targetBands.fill(12.0);
        view.eqCurve.assign(220, -20.0f);
    }
    void TearDown() override { view.setLookAndFeel(nullptr); }

    ComponentRender render() { return ComponentRender(view, 1.0f, look.palette.background); }
    static float yOf(double db) { return 30.0f + static_cast<float>((18.0 - db) / 48.0) * 276.0f; }
};
} // namespace

TEST_F(SpectrumViewTest, DefaultsAndZeroDecibelRow)
{
    const zui::SpectrumView fresh;
    EXPECT_EQ(fresh.mode, 0);
    ASSERT_EQ(fresh.masterCurve.size(), 220u);
    ASSERT_EQ(fresh.eqCurve.size(), 220u);
    EXPECT_EQ(fresh.masterCurve[0], -60.0f);
    EXPECT_EQ(fresh.eqCurve[219], 0.0f);
    EXPECT_FALSE(fresh.hasMeasurement);
    EXPECT_TRUE(fresh.title.isEmpty());

    const auto& p = look.palette;
    const auto picture = render();
    // 0 dB at 133.5, drawn on row 133 in the brightened grid colour; the rows around it are
    // the inset (x = 120 is clear of every frequency line).
    EXPECT_EQ(picture.pixel(120, 133), p.grid.brighter(0.25f));
    EXPECT_EQ(picture.pixel(120, 132), p.inset);
    EXPECT_EQ(picture.pixel(120, 134), p.inset);
    EXPECT_EQ(picture.pixel(120, static_cast<int>(yOf(6.0))), p.grid); // the +6 dB line
    // Outside the plot at the left: the level labels; below it: the frequency labels.
    EXPECT_TRUE(picture.hasInk({ 4, 127, 26, 12 }, p.inset));
    EXPECT_TRUE(picture.hasInk({ 36, 309, 792, 12 }, p.inset));
    EXPECT_EQ(picture.pixel(1, 1), p.background); // the rounded corner
    EXPECT_EQ(picture.pixel(422, 0), p.outline);
}

TEST_F(SpectrumViewTest, MasterCurveStandsOutOfTheInsetInEveryTheme)
{
    view.masterCurve.assign(220, 0.0f);
    for (int theme = 0; theme < zui::Palette::themeCount; ++theme)
    {
        look.setTheme(theme);
        const auto& p = look.palette;
        const auto picture = render();
        // The 1.4 px line across row 133 and the faint area under it.
        EXPECT_GT(uitest::colourDistance(picture.pixel(120, 133), p.inset), 100) << theme;
        EXPECT_GT(uitest::colourDistance(picture.pixel(120, 200), p.inset), 10) << theme;
    }
}

TEST_F(SpectrumViewTest, MasterAreaFadesFromTopToBottom)
{
    // A curve above the plot: the area covers all of it, its ink at alpha 0x38 at the top
    // fading to 0x05 at the bottom (x = 120 and rows 40 and 290 are clear of grid lines).
    view.masterCurve.assign(220, 24.0f);
    view.eqCurve.assign(220, -100.0f);
    for (int theme = 0; theme < zui::Palette::themeCount; ++theme)
    {
        look.setTheme(theme);
        const auto& p = look.palette;
        const auto picture = render();
        for (const int y : { 40, 150, 290 })
        {
            const float t = (static_cast<float>(y) + 0.5f - 30.0f) / 276.0f;
            const float alpha = (56.0f + (5.0f - 56.0f) * t) / 255.0f;
            EXPECT_LE(
                uitest::colourDistance(picture.pixel(120, y), uitest::over(p.textOnInset().withAlpha(alpha), p.inset)),
                3)
                << theme << " row " << y;
        }
    }
}

TEST_F(SpectrumViewTest, MasterCurveAtItsFloorOrTooShortDrawsNothing)
{
    const auto& p = look.palette;
    const juce::Rectangle<int> plot(36, 30, 792, 276);
    view.masterCurve.assign(220, -60.0f);
    const auto atFloor = render();
    view.masterCurve.clear();
    const auto withoutMaster = render();
    EXPECT_EQ(ComponentRender::countDifferences(atFloor, withoutMaster, plot, 0), 0);
    EXPECT_EQ(atFloor.pixel(120, 200), p.inset);

    view.masterCurve.assign(100, 6.0f); // fewer values than points: not drawn
    view.eqCurve.assign(3, 6.0f);
    const auto tooShort = render();
    view.eqCurve.clear();
    const auto withoutCurves = render();
    EXPECT_EQ(ComponentRender::countDifferences(tooShort, withoutCurves, plot, 0), 0);
}

TEST_F(SpectrumViewTest, ValuesOutsideThePlotAreCutAtItsEdges)
{
    view.masterCurve.assign(220, 40.0f); // far above +18 dB
    view.eqCurve.assign(220, std::numeric_limits<float>::quiet_NaN());
    const auto picture = render();
    const auto& p = look.palette;
    // The area fills the whole plot and stops at its top; nothing runs into the title row.
    EXPECT_NE(picture.pixel(120, 31), p.inset);
    EXPECT_EQ(picture.pixel(120, 26), p.inset);
}

TEST_F(SpectrumViewTest, EqualiserCurveUsesTheSecondAccent)
{
    view.eqCurve.assign(220, 0.0f); // a 1.8 px line across row 133
    const auto picture = render();
    EXPECT_EQ(picture.pixel(320, 133), look.palette.accent2);
}

TEST_F(SpectrumViewTest, TargetBandCollapsesOntoItsLineWithoutTolerance)
{
    const auto& p = look.palette;
    view.targetBands.fill(-6.0);
    view.toleranceBands.fill(0.0);
    const auto thin = render();
    view.toleranceBands.fill(6.0);
    const auto wide = render();
    // Between -2 and -4 dB (inside a 6 dB tolerance, off the line) only the wide band tints.
    const int y = static_cast<int>(yOf(-3.0));
    EXPECT_EQ(thin.pixel(500, y), p.inset);
    EXPECT_NE(wide.pixel(500, y), p.inset);
}

TEST_F(SpectrumViewTest, BalanceMarkersSitOnTheirLevelsInGoodOrWarn)
{
    const auto& p = look.palette;
    view.mode = 1;
    view.targetBands.fill(0.0);
    view.toleranceBands.fill(3.0);
    view.measuredBands.fill(1.0); // within tolerance: good
    view.measuredBands[3] = 40.0; // far above: warn, held at the top edge
    view.measuredBands[7] = -4.0; // just out of tolerance: warn
    view.hasMeasurement = true;
    const auto picture = render();

    // Columns of 79.2 px, bars 50.688 px from 36 + 79.2 i + 14.256; the marker's middle is
    // 25 px into the bar.
    const auto markerX = [](int band) { return static_cast<int>(36.0 + 79.2 * band + 14.256 + 25.0); };
    EXPECT_EQ(picture.pixel(markerX(0), static_cast<int>(yOf(1.0))), p.good);
    EXPECT_EQ(picture.pixel(markerX(3), 30), p.warn);
    EXPECT_EQ(picture.pixel(markerX(7), static_cast<int>(yOf(-4.0))), p.warn);
    // The band labels under the plot.
    EXPECT_TRUE(picture.hasInk({ 40, 309, 780, 12 }, p.inset));
}

TEST_F(SpectrumViewTest, BalanceWithoutMeasurementShowsBoxesAndTheMessage)
{
    const auto& p = look.palette;
    view.mode = 1;
    view.targetBands.fill(-20.0);
    view.toleranceBands.fill(3.0);
    view.measuredBands.fill(-20.0);
    const auto picture = render();
    const auto markerX = static_cast<int>(36.0 + 14.256 + 25.0);
    // The tolerance box of band 0 in its colour at alpha 0x38, with no marker over it.
    const auto box = uitest::over(p.bands[0].withAlpha(static_cast<juce::uint8>(0x38)), p.inset);
    EXPECT_LE(uitest::colourDistance(picture.pixel(markerX, static_cast<int>(yOf(-19.0))), box), 2);
    EXPECT_LE(uitest::colourDistance(picture.pixel(markerX, static_cast<int>(yOf(-20.0)) + 2), box), 2);

    // With a measurement the message goes and the markers come.
    view.hasMeasurement = true;
    const auto measured = render();
    EXPECT_GT(ComponentRender::countDifferences(picture, measured, { 200, 155, 444, 20 }), 50);
    EXPECT_EQ(measured.pixel(markerX, static_cast<int>(yOf(-20.0)) + 2), p.good);
}

TEST_F(SpectrumViewTest, TitleAndLegend)
{
    const auto& p = look.palette;
    view.title = "TARGET   Pop / Balanced   -14.0 LUFS";
    const auto spectrum = render();
    EXPECT_TRUE(spectrum.hasInk({ 14, 8, 100, 14 }, p.inset));
    // The legend follows the title in the same row, in spectrum mode only: its swatches show
    // the master's and the second accent's colours.
    const juce::Rectangle<int> legendRow(150, 8, 600, 14);
    EXPECT_GT(spectrum.countMatching(legendRow, p.accent2, 2), 10);
    EXPECT_GT(spectrum.countMatching(legendRow, p.textOnInset(), 2), 10);

    view.mode = 1;
    const auto balance = render();
    EXPECT_EQ(balance.countMatching(legendRow, p.accent2, 2), 0);
}

TEST_F(SpectrumViewTest, ALongTitleShortensItsNameFirstAndLeavesTheLegendAndTheControlsTheirRoom)
{
    const auto& p = look.palette;
    const juce::String head = "TARGET   reference: ", tail = "   -14.0 LUFS";
    const juce::String name = "A very long reference track name that a user would never shorten by hand, "
                              "Extended Club Mix (Remastered 2024)";
    view.title = head + name + tail;
    view.titleShortenable = { head.length(), head.length() + name.length() };
    view.titleRowReserved = 188; // the window's mode buttons start at x 656
    const auto picture = render();

    // Nothing under the buttons; the caption's start and the legend's three swatches before
    // them.
    EXPECT_EQ(picture.countInk({ 648, 6, 190, 18 }, p.inset), 0);
    const juce::Rectangle<int> row(14, 8, 634, 14);
    EXPECT_TRUE(picture.hasInk({ 14, 8, 60, 14 }, p.inset));
    for (const auto& swatch : { p.textOnInset(), p.bands[1], p.accent2 })
        EXPECT_GT(picture.countMatching(row, swatch, 2), 10) << swatch.toString();

    // What the view paints keeps the target's loudness whole, after as much of the name as
    // fits, in the editor's width and in narrower ones: the caption's glyphs (11 bold, the
    // only text of that font in the view) start with the head and end with the loudness.
    const juce::Font captionFont(11.0f, juce::Font::bold);
    const auto wholeTitle = uitest::glyphNumbersOf(view.title, captionFont);
    for (const int width : { 844, 700, 560 })
    {
        view.setSize(width, 330);
        const auto caption = uitest::GlyphRecordingContext::glyphsPaintedBy(view).numbersIn(captionFont);
        const auto context = "width " + std::to_string(width);
        // At 560 px the legend leaves too little room for any of the name.
        EXPECT_TRUE(uitest::startsWithText(caption, width > 560 ? head + "A very" : head, captionFont)) << context;
        EXPECT_TRUE(uitest::endsWithText(caption, tail, captionFont)) << context;
        EXPECT_LT(caption.size(), wholeTitle.size()) << context; // the name gave way
    }
}

TEST(SpectrumViewTitle, OnlyTheShortenablePartGivesWay)
{
    const juce::Font font(11.0f, juce::Font::bold);
    const juce::String ellipsis = juce::String::charToString(0x2026);
    const juce::String head = "TARGET   reference: ", name = "Midnight Drive (Extended Mix)", tail = "   -9.5 LUFS";
    const juce::String title = head + name + tail;
    const juce::Range<int> part(head.length(), head.length() + name.length());
    const float full = font.getStringWidthFloat(title);
    const float bare = font.getStringWidthFloat(head + ellipsis + tail);

    // Room for everything, or nothing marked to give way: the title as it is.
    EXPECT_EQ(zui::SpectrumView::fitTitle(title, part, font, full + 1.0f), title);
    EXPECT_EQ(zui::SpectrumView::fitTitle(title, {}, font, 10.0f), title);

    // Less room: the name's start and an ellipsis, the longest that fits; the rest whole.
    for (const float width : { full - 1.0f, (full + bare) / 2.0f, bare + 1.0f })
    {
        const auto shown = zui::SpectrumView::fitTitle(title, part, font, width);
        ASSERT_TRUE(shown.startsWith(head) && shown.endsWith(ellipsis + tail)) << shown;
        const auto kept = shown.substring(head.length(), shown.length() - tail.length() - 1);
        EXPECT_TRUE(name.startsWith(kept)) << shown;
        EXPECT_LE(font.getStringWidthFloat(shown), width) << shown;
        const auto oneMore = head + name.substring(0, kept.length() + 1) + ellipsis + tail;
        EXPECT_TRUE(kept.length() + 1 >= name.length() || font.getStringWidthFloat(oneMore) > width
                    || name[kept.length()] == ' ')
            << shown;
    }

    // Too little room even for that: only the ellipsis is left of the name.
    EXPECT_EQ(zui::SpectrumView::fitTitle(title, part, font, bare - 1.0f), head + ellipsis + tail);
}

TEST_F(SpectrumViewTest, NarrowAndTinyViewsStillDraw)
{
    for (const auto& size : { juce::Point<int>(60, 100), juce::Point<int>(20, 20), juce::Point<int>(1, 1) })
    {
        view.setSize(size.x, size.y);
        for (int mode : { 0, 1 })
        {
            view.mode = mode;
            view.hasMeasurement = true;
            const auto picture = render();
            EXPECT_EQ(picture.getImage().getWidth(), size.x);
        }
    }
}
