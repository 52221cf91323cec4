#include "ui/kit/MeterPanel.h"
#include "tests/ui/support/ComponentRender.h"
#include "ui/kit/DravonLook.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using uitest::ComponentRender;

// The panel at the editor's size, 380 x 424. Readout (16, 14, 348, 60) with its value in the
// left 165 px; tiles 110 x 50 at x 16, 134, 252 and y 84, 138; history (16, 204, 348, 54);
// reduction rows 23 px high from y 268; the phase row (16, 383, 348, 27), its track from x 72,
// 244 px wide, centred at x 194, y 390.56..402.44.
class MeterPanelTest : public ::testing::Test
{
protected:
    zui::DravonLook look;
    zui::MeterPanel panel;

    void SetUp() override
    {
        panel.setLookAndFeel(&look);
        panel.setSize(380, 424);
    }
    void TearDown() override { panel.setLookAndFeel(nullptr); }

    ComponentRender render() { return ComponentRender(panel, 1.0f, look.palette.background); }

    // A measurement of 10 s at this integrated loudness against the default -14 LUFS target.
    void measured(float lufs)
    {
        panel.integrated = lufs;
        panel.measuredSeconds = 10.0f;
    }

    // Which status colour the readout's big value shows (the inside of 54 px bold glyphs is
    // exact), or "dim" for textDim.
    std::string readoutColour()
    {
        const auto picture = render();
        const juce::Rectangle<int> value(16, 14, 165, 60);
        const auto& p = look.palette;
        std::string found;
        for (const auto& [name, colour] : { std::pair<const char*, juce::Colour> { "good", p.good },
                                            { "warn", p.warn },
                                            { "bad", p.bad },
                                            { "dim", p.textDim } })
            if (picture.countMatching(value, colour, 0) > 30)
                found += name;
        return found;
    }

    static constexpr int phaseCentreX = 194;
    static constexpr int phaseY = 396;
};
} // namespace

TEST_F(MeterPanelTest, LayoutAtTheEditorsSize)
{
    EXPECT_EQ(panel.getReadoutArea(), juce::Rectangle<int>(16, 14, 348, 60));
    const juce::Rectangle<int> tiles[6] { { 16, 84, 110, 50 },  { 134, 84, 110, 50 },  { 252, 84, 110, 50 },
                                          { 16, 138, 110, 50 }, { 134, 138, 110, 50 }, { 252, 138, 110, 50 } };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(panel.getTileArea(i), tiles[i]) << i;
    EXPECT_EQ(panel.resetButton.getBounds(), juce::Rectangle<int>(260, 147, 94, 32));
    EXPECT_EQ(panel.getHistoryArea(), juce::Rectangle<int>(16, 204, 348, 54));
    EXPECT_EQ(panel.getReductionArea(), juce::Rectangle<int>(16, 268, 348, 142));
    EXPECT_EQ(panel.resetButton.getButtonText(), "Reset");
    EXPECT_EQ(panel.resetButton.getTooltip(), "Restart the loudness measurement");
}

TEST_F(MeterPanelTest, SmallPanelsLayOutWithoutNegativeSizes)
{
    for (const auto& size : { juce::Point<int>(100, 60), juce::Point<int>(30, 20), juce::Point<int>(0, 0) })
    {
        panel.setSize(size.x, size.y);
        EXPECT_GE(panel.getReadoutArea().getHeight(), 0);
        EXPECT_GE(panel.getHistoryArea().getHeight(), 0);
        EXPECT_GE(panel.getReductionArea().getHeight(), 0);
        EXPECT_GE(panel.resetButton.getWidth(), 0);
        EXPECT_GE(panel.resetButton.getHeight(), 0);
        if (size.x > 0 && size.y > 0)
            render(); // nothing to check but that it draws
    }
}

TEST_F(MeterPanelTest, FreshPanel)
{
    const auto& p = look.palette;
    EXPECT_EQ(readoutColour(), "dim"); // "--.-"
    const auto picture = render();
    // Every tile shows a value ("--" or, for LRA, "0.0").
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(
            picture.hasInk({ panel.getTileArea(i).getX() + 10, panel.getTileArea(i).getY() + 20, 90, 24 }, p.control))
            << i;
    // Empty reduction tracks (the low band's track is x 72..316 at rows 274..284).
    EXPECT_EQ(picture.pixel(300, 279), p.inset);
    EXPECT_TRUE(picture.hasInk({ 316, 268, 48, 23 }, p.panel)); // "0.0"
    // A green phase marker at the right end of its track, "1.00" beside it.
    EXPECT_EQ(picture.pixel(phaseCentreX + 122, phaseY), p.good);
    // No history line: the history holds only its target line and caption.
    EXPECT_EQ(picture.pixel(200, 240), p.inset);
}

TEST_F(MeterPanelTest, NonFiniteValuesShowAsFresh)
{
    const auto fresh = render();
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    panel.integrated = inf;
    panel.shortTerm = nan;
    panel.momentary = -inf;
    panel.truePeak = nan;
    panel.loudnessRange = inf;
    panel.target = nan;
    panel.measuredSeconds = inf;
    for (float& r : panel.reduction)
        r = nan;
    panel.correlation = nan;
    const auto broken = render();
    EXPECT_EQ(ComponentRender::countDifferences(fresh, broken, panel.getLocalBounds(), 0), 0);

    panel.history = { -20.0f, nan, inf, -20.0f }; // drawn, with the broken values at the bottom
    const auto withHistory = render();
    EXPECT_GT(ComponentRender::countDifferences(fresh, withHistory, panel.getHistoryArea(), 8), 0);
}

TEST_F(MeterPanelTest, ReadoutColourFollowsThePrintedDistance)
{
    const struct
    {
        float lufs;
        const char* colour;
    } cases[] {
        { -13.6f, "good" },  // (+0.4)
        { -14.52f, "good" }, // prints (-0.5): green, as printed, though the raw distance is 0.52
        { -15.0f, "warn" },  // (-1.0)
        { -15.54f, "warn" }, // prints (-1.5)
        { -12.44f, "bad" },  // (+1.6)
        { -12.0f, "bad" },   // (+2.0)
        { -16.0f, "bad" },   // (-2.0)
    };
    for (const auto& c : cases)
    {
        measured(c.lufs);
        EXPECT_EQ(readoutColour(), c.colour) << c.lufs;
    }

    panel.integrated = -13.6f; // three seconds or less: not measured yet
    panel.measuredSeconds = 3.0f;
    EXPECT_EQ(readoutColour(), "dim");
    panel.measuredSeconds = 10.0f;
    panel.integrated = -69.0f;
    EXPECT_EQ(readoutColour(), "dim");
}

TEST_F(MeterPanelTest, TargetLineGetsItsBracketOnlyWhenMeasured)
{
    const juce::Rectangle<int> targetLine(181, 44, 183, 30);
    const auto fresh = render();
    measured(-14.02f); // prints (+0.0), never (-0.0)
    const auto nearZero = render();
    measured(-13.98f);
    const auto aboveZero = render();
    EXPECT_GT(ComponentRender::countDifferences(fresh, nearZero, targetLine), 0);
    EXPECT_EQ(ComponentRender::countDifferences(nearZero, aboveZero, targetLine, 0), 0);
}

TEST_F(MeterPanelTest, TruePeakTurnsRedFromMinusPointNine)
{
    const auto& p = look.palette;
    const juce::Rectangle<int> value(262, 104, 90, 24); // tile 2's value row
    for (const auto& [peak, red] : { std::pair<float, bool> { -0.9f, true },
                                     { -0.94f, true },
                                     { 0.5f, true },
                                     { -1.0f, false },
                                     { -0.96f, false },
                                     { -6.0f, false } })
    {
        panel.truePeak = peak;
        const auto picture = render();
        EXPECT_EQ(picture.countMatching(value, p.bad, 0) > 10, red) << peak;
        EXPECT_EQ(picture.countMatching(value, p.text, 0) > 10, !red) << peak;
    }
}

TEST_F(MeterPanelTest, ReductionBarsGrowLeftwardsAndFillAtTwelveDecibels)
{
    const auto& p = look.palette;
    // The low band's track: x 72..316, rows 274.44..284.56.
    panel.reduction[0] = -15.0f; // more than full
    panel.reduction[1] = -6.0f;  // half
    panel.reduction[2] = 3.0f;   // positive: no bar, but printed
    const auto picture = render();
    EXPECT_EQ(picture.pixel(76, 279), p.bands[0]);
    EXPECT_EQ(picture.pixel(312, 279), p.bands[0]);
    // Mid row (y 291): its bar covers the right half of the track.
    EXPECT_EQ(picture.pixel(300, 302), p.bands[1]);
    EXPECT_EQ(picture.pixel(150, 302), p.inset);
    // High row (y 314): no bar; its value is printed.
    EXPECT_EQ(picture.pixel(300, 325), p.inset);
    EXPECT_TRUE(picture.hasInk({ 316, 314, 48, 23 }, p.panel));

    panel.reduction[2] = -0.02f; // prints 0.0 and draws no bar, like 0
    const auto nearZero = render();
    panel.reduction[2] = 0.0f;
    const auto zero = render();
    EXPECT_EQ(ComponentRender::countDifferences(nearZero, zero, { 16, 314, 348, 23 }, 0), 0);
}

TEST_F(MeterPanelTest, PhaseMarkerColourAndPlace)
{
    const auto& p = look.palette;
    const struct
    {
        float correlation;
        int x;
        juce::Colour colour;
    } cases[] {
        { 0.2f, phaseCentreX + 24, p.warn },  { -0.1f, phaseCentreX - 12, p.bad },
        { 0.3f, phaseCentreX + 37, p.good },  { 0.296f, phaseCentreX + 37, p.good }, // prints 0.30
        { -1.0f, phaseCentreX - 122, p.bad }, { 1.7f, phaseCentreX + 122, p.good },
    };
    for (const auto& c : cases)
    {
        panel.correlation = c.correlation;
        EXPECT_EQ(render().pixel(c.x, phaseY), c.colour) << c.correlation;
    }
}

TEST_F(MeterPanelTest, HistoryOfThreeHundredValuesSpansTheRightHalf)
{
    const auto& p = look.palette;
    // -20 LUFS lies at y = 208 + 46 x 16 / 30 = 232.5; the -14 target line at row 223.
    panel.history.assign(300, -20.0f);
    auto picture = render();
    EXPECT_EQ(picture.pixel(120, 232), p.inset);
    EXPECT_NE(picture.pixel(200, 232), p.inset);
    EXPECT_NE(picture.pixel(360, 232), p.inset);

    panel.history.assign(600, -20.0f); // the whole width
    picture = render();
    EXPECT_NE(picture.pixel(20, 232), p.inset);

    panel.history.assign(1, -20.0f); // one value: no line yet
    picture = render();
    EXPECT_EQ(picture.pixel(360, 232), p.inset);
}

TEST_F(MeterPanelTest, HistoryLineShowsInEveryTheme)
{
    panel.history.assign(600, -20.0f);
    for (int theme = 0; theme < zui::Palette::themeCount; ++theme)
    {
        look.setTheme(theme);
        EXPECT_GT(uitest::colourDistance(render().pixel(200, 232), look.palette.inset), 100) << theme;
    }
}

TEST_F(MeterPanelTest, ComparisonNoticeInTheHistory)
{
    const auto& p = look.palette;
    const juce::Rectangle<int> bottomLeft(24, 238, 250, 17);
    EXPECT_EQ(render().countMatching(bottomLeft, p.warn, 30), 0);
    panel.abOriginal = true;
    EXPECT_GT(render().countMatching(bottomLeft, p.warn, 30), 10);
    panel.abOriginal = false;
    panel.referencePlaying = true;
    EXPECT_GT(render().countMatching(bottomLeft, p.warn, 30), 10);
}

TEST_F(MeterPanelTest, ResetEmptiesTheHistoryBeforeTheEditorsReset)
{
    panel.history.assign(50, -12.0f);
    int calls = 0;
    bool emptyWhenCalled = false;
    panel.onReset = [&] {
        ++calls;
        emptyWhenCalled = panel.history.empty();
    };
    uitest::click(panel.resetButton);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(emptyWhenCalled);

    panel.onReset = nullptr; // without a handler the history still empties
    panel.history.assign(5, -12.0f);
    uitest::click(panel.resetButton);
    EXPECT_TRUE(panel.history.empty());
}
