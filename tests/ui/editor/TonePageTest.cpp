/*
 * Tests a TonePage built on the fixture's processor. The tests check the fixed bounds of its two
 * cards, ten band faders, amount knob and the fourteen EQ knobs laid out in an eight-column,
 * two-row grid. They also check that host writes reach each control by parameter ID and that a
 * click or a fader drag brackets its changes in exactly one begin/end gesture pair. The rest check
 * rendered pixels in every theme and that children stay inside the page at sizes down to zero.
 */
#include "ui/editor/TonePage.h"
#include "tests/ui/editor/PageTestBase.h"
#include "tests/ui/support/GestureCounter.h"
#include "tests/ui/support/PaletteRoles.h"

namespace
{
using uitest::GestureCounter;

class TonePageTest : public PageTestBase
{
protected:
    // A member, so every test gets a fresh page on the fixture's processor, sized in SetUp before
    // the test body runs.
    TonePage page { processor };

    void SetUp() override { page.setSize(pageWidth, pageHeight); }
    // Detaches the page from whatever look and feel a snapshot gave it before the fixture goes
    // away.
    void TearDown() override { page.setLookAndFeel(nullptr); }
};
} // namespace

TEST_F(TonePageTest, CardsFadersAndAmountKnobSitWhereTheLayoutPutsThem)
{
    EXPECT_EQ(page.toneCardArea, juce::Rectangle<int>(0, 0, 340, 310));
    EXPECT_EQ(page.eqCardArea, juce::Rectangle<int>(350, 0, 494, 310));
    ASSERT_EQ(page.bandFaders.size(), 10);
    // Faders sit 25 px apart from x = 12: band 9 covers 237..262, so the ten of them end before
    // the amount knob at x = 266.
    for (int band = 0; band < 10; ++band)
        EXPECT_EQ(page.bandFaders[band]->getBounds(), juce::Rectangle<int>(12 + 25 * band, 34, 25, 264)) << band;
    EXPECT_EQ(page.amountKnob.getBounds(), juce::Rectangle<int>(266, 121, 62, 90));
}

TEST_F(TonePageTest, EqKnobsFillEightColumnsWithBellsSplitAcrossTheRows)
{
    // Columns are 58 px wide from x = 362, so column 7 spans 768..826; the bottom row starts at
    // 166, one knob height (132) below the top row at 34.
    const struct
    {
        zui::Knob* knob;
        int column;
        bool bottomRow;
    } cases[] {
        { &page.lowCutKnob, 0, false },        { &page.lowShelfFreqKnob, 1, false },
        { &page.lowShelfGainKnob, 2, false },  { &page.bell1FreqKnob, 3, false },
        { &page.bell1GainKnob, 4, false },     { &page.bell1QKnob, 5, false },
        { &page.highShelfFreqKnob, 6, false }, { &page.highShelfGainKnob, 7, false },
        { &page.bell2FreqKnob, 1, true },      { &page.bell2GainKnob, 2, true },
        { &page.bell2QKnob, 3, true },         { &page.bell3FreqKnob, 4, true },
        { &page.bell3GainKnob, 5, true },      { &page.bell3QKnob, 6, true },
    };
    // Bell 1 stays whole in the top row, while bells 2 and 3 share the bottom row from column 1,
    // which leaves column 0 for the switch and column 7 empty.
    for (const auto& c : cases)
        EXPECT_EQ(c.knob->getBounds(), juce::Rectangle<int>(362 + 58 * c.column, c.bottomRow ? 166 : 34, 58, 132))
            << c.column << (c.bottomRow ? " bottom" : " top");

    // The bottom row's last column stays empty.
    EXPECT_EQ(componentAt(page, { 362 + 58 * 7 + 29, 230 }), &page);
}

TEST_F(TonePageTest, TwentyFourDbSwitchStaysInItsColumnAndLeavesBellTwoItsClicks)
{
    EXPECT_EQ(page.lowCut24Toggle.getBounds(), juce::Rectangle<int>(364, 190, 54, 36));
    // The switch ends at 364 + 54 = 418, short of the bell 2 frequency knob at 362 + 58 = 420.
    EXPECT_LE(page.lowCut24Toggle.getRight(), page.bell2FreqKnob.getX());

    // Where the switch used to reach, the bell 2 frequency knob answers the mouse.
    for (const int x : { 421, 430, 437 })
        EXPECT_TRUE(isWithin(componentAt(page, { x, 200 }), page.bell2FreqKnob)) << x;
    // x = 380 lies inside the switch's 364..418 span, so the switch itself still takes clicks
    // there.
    EXPECT_TRUE(isWithin(componentAt(page, { 380, 200 }), page.lowCut24Toggle));
}

TEST_F(TonePageTest, ControlsAreBoundToTheirParametersByID)
{
    // Each write is followed at once by a read from the bound control, in the parameter's plain
    // units.
    hostSets("tb_3", -4.5f);
    EXPECT_DOUBLE_EQ(page.bandFaders[3]->slider.getValue(), -4.5);
    hostSets("eq_b2_f", 2500.0f);
    EXPECT_NEAR(page.bell2FreqKnob.slider.getValue(), 2500.0, 0.01);
    hostSets("tb_amt", 60.0f);
    EXPECT_DOUBLE_EQ(page.amountKnob.slider.getValue(), 60.0);
    hostSets("eq_lc24", 1.0f);
    EXPECT_TRUE(page.lowCut24Toggle.getToggleState());
}

TEST_F(TonePageTest, ClickOnTheSwitchWritesOneCompleteGesture)
{
    GestureCounter counter(parameter("eq_lc24"));
    uitest::click(page.lowCut24Toggle);
    // The switch starts off, so one click turns it on.
    EXPECT_EQ(plain("eq_lc24"), 1.0f);
    EXPECT_EQ(counter.begins, 1);
    EXPECT_EQ(counter.ends, 1);
}

TEST_F(TonePageTest, DraggingAFaderIsOneGestureFromPressToRelease)
{
    auto& slider = page.bandFaders[5]->slider;
    GestureCounter counter(parameter("tb_5"));
    // Left button held for the whole drag; without it the drag events would not carry a pressed
    // button.
    const auto mods = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);
    const auto centre = slider.getLocalBounds().getCentre().toFloat();
    // Calling through a Component reference reaches the slider's handlers through Component's
    // public virtual interface.
    juce::Component& handler = slider;
    handler.mouseDown(uitest::mouseEventOn(slider, centre, mods));
    handler.mouseDrag(uitest::mouseEventOn(slider, centre.translated(0.0f, -40.0f), mods));
    handler.mouseDrag(uitest::mouseEventOn(slider, centre.translated(0.0f, -80.0f), mods));
    handler.mouseUp(uitest::mouseEventOn(slider, centre.translated(0.0f, -80.0f), mods));
    // The drag moves 80 px up from the centre of a vertical fader, which must leave the band above
    // zero.
    EXPECT_GT(plain("tb_5"), 0.0f);
    EXPECT_EQ(counter.begins, 1);
    EXPECT_EQ(counter.ends, 1);
    EXPECT_GE(counter.changes, 1);
}

TEST_F(TonePageTest, SnapshotsShowBothCardsInEveryTheme)
{
    for (int theme = 0; theme < themeCount; ++theme)
    {
        const auto render = snapshot(page, theme, "tone", 1.0f);
        const zui::Palette& p = look.palette;
        const auto context = zui::Palette::themeName(theme);

        // The window between and below the cards, the card fill where no control draws.
        EXPECT_EQ(render.pixel(345, 150), p.background) << context;
        // Right of the last fader (ending at 262) and below the amount knob (ending at y = 211):
        // bare card.
        EXPECT_EQ(render.pixel(297, 290), p.panel) << context;
        EXPECT_EQ(render.pixel(362 + 58 * 7 + 29, 230), p.panel) << context; // the empty column
        // The tone card's title in the accent, the EQ card's dimmed.
        EXPECT_GT(render.countMatching({ 12, 8, 220, 14 }, p.accent, 40), 10) << context;
        EXPECT_EQ(render.countMatching({ 362, 8, 200, 14 }, p.accent, 40), 0) << context;
        EXPECT_TRUE(render.hasInk({ 362, 8, 120, 14 }, p.panel)) << context;
        // Every fader shows its value above and its label below the track.
        for (int band = 0; band < 10; ++band)
        {
            // The value strip is the top 14 px of each fader (34..48) and the label strip its
            // bottom 14 px (284..298).
            EXPECT_TRUE(render.hasInk({ 12 + 25 * band, 34, 25, 14 }, p.panel)) << context << " value " << band;
            EXPECT_TRUE(render.hasInk({ 12 + 25 * band, 284, 25, 14 }, p.panel)) << context << " label " << band;
        }
        // The switch sits under the low cut knob with its label under it, inside the column.
        EXPECT_EQ(render.pixel(398, 199), p.control) << context; // the track, off (its knob at 379..390)
        EXPECT_TRUE(render.hasInk({ 364, 210, 54, 14 }, p.panel)) << context;
        // The switch's leftmost 8 px stay bare card, so the drawing keeps clear of the column's
        // left edge.
        EXPECT_FALSE(render.hasInk({ 364, 190, 8, 20 }, p.panel)) << context;
    }
}

TEST_F(TonePageTest, LayoutClampsAtAnySize)
{
    // Sizes from zero up to larger than the layout, including some smaller than a single card.
    for (const auto& size : { juce::Point<int>(0, 0), juce::Point<int>(30, 20), juce::Point<int>(200, 60),
                              juce::Point<int>(360, 310), juce::Point<int>(1200, 500) })
    {
        page.setSize(size.x, size.y);
        expectChildrenInside(page, size.toString());
    }
}
