/*
 * Tests the dynamics page's two cards: the multiband card, with its switch, three band tabs, split
 * and mix knobs and a panel of per-band knobs, and the glue card, with its two toggles and seven
 * knobs. The fixture builds the page on the base's processor and sizes it before each test. Tests
 * drive the page through host parameter writes, simulated clicks and themed snapshots. They then
 * compare bounds, slider values, gesture counts and sampled pixel colours against worked numbers.
 */
#include "ui/editor/DynPage.h"
#include "tests/ui/editor/PageTestBase.h"
#include "tests/ui/support/GestureCounter.h"

namespace
{
using uitest::GestureCounter;

class DynPageTest : public PageTestBase
{
protected:
    // Constructed as a member initializer, so the page exists before SetUp sizes it.
    DynPage page { processor };

    // Sizing here runs the layout that the bounds tests below check against fixed numbers.
    void SetUp() override { page.setSize(pageWidth, pageHeight); }
    // Leaves the page pointing at no look and feel by the time the fixture's members are
    // destroyed.
    void TearDown() override { page.setLookAndFeel(nullptr); }

    // Checks that exactly one band is shown, across every band: the current index, each tab's
    // toggle state and each of that band's knobs' visibility. A failure names the offending index.
    void expectBandShown(int band)
    {
        EXPECT_EQ(page.getCurrentBand(), band);
        for (int i = 0; i < DynPage::bandCount; ++i)
        {
            EXPECT_EQ(page.bandTabs[i]->getToggleState(), i == band) << "tab " << i;
            for (auto* knob : page.bandKnobs[i])
                EXPECT_EQ(knob->isVisible(), i == band) << "band " << i;
        }
    }

    // A point of the band panel where no knob draws (above the dials).
    static constexpr juce::Point<int> panelSpot { 60, 140 };
};
} // namespace

TEST_F(DynPageTest, MultibandCardLayout)
{
    // Tabs sit at 14 and 74, each 57 wide, leaving a 3 px gap; the third is 60 wide and ends at
    // 194, the toggle's right edge (14 + 180). The knobs step by 94 from 204, so the last ends at
    // 486, 14 px inside the card's 500.
    EXPECT_EQ(page.multibandCardArea, juce::Rectangle<int>(0, 0, 500, 310));
    EXPECT_EQ(page.multibandToggle.getBounds(), juce::Rectangle<int>(14, 38, 180, 30));
    EXPECT_EQ(page.bandTabs[0]->getBounds(), juce::Rectangle<int>(14, 76, 57, 36));
    EXPECT_EQ(page.bandTabs[1]->getBounds(), juce::Rectangle<int>(74, 76, 57, 36));
    EXPECT_EQ(page.bandTabs[2]->getBounds(), juce::Rectangle<int>(134, 76, 60, 36));
    EXPECT_EQ(page.lowSplitKnob.getBounds(), juce::Rectangle<int>(204, 38, 94, 92));
    EXPECT_EQ(page.highSplitKnob.getBounds(), juce::Rectangle<int>(298, 38, 94, 92));
    EXPECT_EQ(page.multibandMixKnob.getBounds(), juce::Rectangle<int>(392, 38, 94, 92));
    // The panel spans 14 to 486 (472 wide), the same inset as the controls above it.
    EXPECT_EQ(page.bandPanelArea, juce::Rectangle<int>(14, 136, 472, 160));
    for (int band = 0; band < DynPage::bandCount; ++band)
    {
        ASSERT_EQ(page.bandKnobs[band].size(), DynPage::knobsPerBand);
        // Every band's knobs share the same slots, so switching bands changes only visibility, not
        // layout.
        for (int j = 0; j < DynPage::knobsPerBand; ++j) // laid out whether shown or not
            EXPECT_EQ(page.bandKnobs[band][j]->getBounds(), juce::Rectangle<int>(14 + 94 * j, 136, 94, 160))
                << band << "/" << j;
    }
}

TEST_F(DynPageTest, GlueCardLayout)
{
    // Starts 12 px after the multiband card's right edge; the 14 px inset gives controls x = 526.
    EXPECT_EQ(page.glueCardArea, juce::Rectangle<int>(512, 0, 332, 310));
    EXPECT_EQ(page.glueToggle.getBounds(), juce::Rectangle<int>(526, 38, 90, 28));
    EXPECT_EQ(page.glueAutoReleaseToggle.getBounds(), juce::Rectangle<int>(616, 38, 150, 28));
    const struct
    {
        zui::Knob* knob;
        int column, y;
    } cases[] {
        { &page.glueThresholdKnob, 0, 72 }, { &page.glueRatioKnob, 1, 72 }, { &page.glueAttackKnob, 2, 72 },
        { &page.glueReleaseKnob, 3, 72 },   { &page.glueMixKnob, 0, 184 },  { &page.glueSidechainKnob, 1, 184 },
        { &page.glueMakeupKnob, 2, 184 },
    };
    // Column x is 526 + 76 × column. For example, makeup (column 2) lands at 678, and its row at y
    // 184 is 72 + 112, directly below the first row.
    for (const auto& c : cases)
        EXPECT_EQ(c.knob->getBounds(), juce::Rectangle<int>(526 + 76 * c.column, c.y, 76, 112)) << c.column;
}

TEST_F(DynPageTest, OpensOnTheMidBandAndTheTabsSwitchBands)
{
    // The page opens on band 1, the mid band.
    expectBandShown(1);
    // The repeated 0 checks that clicking the tab already selected keeps its band rather than
    // toggling it off.
    for (const int band : { 0, 0, 2, 1 }) // the tab of the band already shown keeps it
    {
        uitest::click(*page.bandTabs[band]);
        expectBandShown(band);
    }
}

TEST_F(DynPageTest, BandKnobsAreBoundToTheirBandsParametersEvenWhileHidden)
{
    const char* thresholds[] { "mb_lo_thr", "mb_mid_thr", "mb_hi_thr" };
    const char* gains[] { "mb_lo_gain", "mb_mid_gain", "mb_hi_gain" };
    // Each band gets distinct values (thresholds -31.5, -32.5, -33.5; gains 2.5, 3.5, 4.5), so a
    // knob bound to another band's parameter would fail. Knob 0 carries the threshold and knob 4
    // the gain.
    for (int band = 0; band < DynPage::bandCount; ++band)
    {
        hostSets(thresholds[band], -31.5f - static_cast<float>(band));
        hostSets(gains[band], 2.5f + static_cast<float>(band));
        EXPECT_NEAR(page.bandKnobs[band][0]->slider.getValue(), -31.5 - band, 1e-4) << band;
        EXPECT_NEAR(page.bandKnobs[band][4]->slider.getValue(), 2.5 + band, 1e-4) << band;
    }
    // Also checks a mid-index knob (release, index 3, of the high band) and one glue knob.
    hostSets("mb_hi_rel", 400.0f);
    EXPECT_NEAR(page.bandKnobs[2][3]->slider.getValue(), 400.0, 1e-4);
    hostSets("gl_makeup", 4.0f);
    EXPECT_NEAR(page.glueMakeupKnob.slider.getValue(), 4.0, 1e-4);
}

TEST_F(DynPageTest, ClickOnASwitchWritesOneCompleteGesture)
{
    const struct
    {
        zui::ParamToggle* toggle;
        const char* id;
        float after;
    } cases[] { { &page.multibandToggle, "mb_on", 1.0f }, { &page.glueAutoReleaseToggle, "gl_auto", 0.0f } };
    for (const auto& c : cases)
    {
        // The counter watches the parameter before the click, so it sees exactly the gestures the
        // click produces: one begin and one end.
        GestureCounter counter(parameter(c.id));
        uitest::click(*c.toggle);
        EXPECT_EQ(plain(c.id), c.after) << c.id;
        EXPECT_EQ(counter.begins, 1) << c.id;
        EXPECT_EQ(counter.ends, 1) << c.id;
    }
}

TEST_F(DynPageTest, BandPanelTakesTheTintOfTheBandShown)
{
    for (int theme = 0; theme < themeCount; ++theme)
        for (const int band : { 0, 1, 2 })
        {
            // Selecting the band directly avoids a click and its gesture side effects.
            page.showBand(band);
            const auto render = snapshot(page, theme, "dynamics-band" + juce::String(band));
            const zui::Palette& p = look.palette;
            // The expected colour is the band colour at alpha 46 of 255 (about 18%) composited
            // over the panel, with a colour distance of up to 2 tolerated.
            const auto tint = uitest::over(p.bands[band].withAlpha(static_cast<juce::uint8>(46)), p.panel);
            EXPECT_LE(uitest::colourDistance(render.pixel(panelSpot.x, panelSpot.y), tint), 2)
                << zui::Palette::themeName(theme) << " band " << band;
        }
}

TEST_F(DynPageTest, SnapshotsShowBothCardsInEveryTheme)
{
    for (int theme = 0; theme < themeCount; ++theme)
    {
        const auto render = snapshot(page, theme, "dynamics");
        const zui::Palette& p = look.palette;
        const auto context = zui::Palette::themeName(theme);

        // x 506 falls in the 12 px gap between the multiband card (ending at 500) and the glue
        // card (starting at 512).
        EXPECT_EQ(render.pixel(506, 150), p.background) << context; // between the cards
        EXPECT_EQ(render.pixel(700, 300), p.panel) << context;      // glue card, under the knobs
        // Column 3 spans 754 to 830, but the second row (y 184 to 296) holds only columns 0 to 2,
        // so (800, 240) is bare panel.
        EXPECT_EQ(render.pixel(800, 240), p.panel) << context;      // the empty fourth column
        // Both titles dimmed, none in the accent.
        EXPECT_TRUE(render.hasInk({ 12, 8, 160, 14 }, p.panel)) << context;
        EXPECT_TRUE(render.hasInk({ 524, 8, 140, 14 }, p.panel)) << context;
        // Within tolerance 30, no accent pixel may appear across both title regions.
        EXPECT_EQ(render.countMatching({ 12, 8, 300, 14 }, p.accent, 30), 0) << context;
        // The MID tab is filled with the accent, LOW and HIGH with the control colour.
        EXPECT_EQ(render.pixel(78, 80), p.accent) << context;
        EXPECT_EQ(render.pixel(18, 80), p.control) << context;
        EXPECT_EQ(render.pixel(190, 80), p.control) << context;
        // Every band knob shows its label and value.
        for (int j = 0; j < DynPage::knobsPerBand; ++j)
            EXPECT_TRUE(render.hasInk({ 14 + 94 * j, 266, 94, 30 }, render.pixel(16 + 94 * j, 270))) << context << j;
    }
}

TEST_F(DynPageTest, LayoutClampsAtAnySize)
{
    // The sizes range from zero, through smaller than one card, to larger than both cards; the
    // children must stay inside at each one.
    for (const auto& size : { juce::Point<int>(0, 0), juce::Point<int>(40, 30), juce::Point<int>(300, 100),
                              juce::Point<int>(520, 310), juce::Point<int>(1200, 500) })
    {
        page.setSize(size.x, size.y);
        expectChildrenInside(page, size.toString());
    }
}
