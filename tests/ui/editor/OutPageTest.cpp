/*
 * Tests the output page on a real processor. A table pins the five cards and every control's
 * bounds at the default page size. Further cases check the choice grids' labels, a tooltip, one
 * gesture per click, controls following host writes, themed snapshots, and layouts clamped at odd
 * sizes. SetUp sizes the page before each test. TearDown detaches the look that snapshot() leaves
 * on the page.
 */
#include "ui/editor/OutPage.h"
#include "tests/ui/editor/PageTestBase.h"
#include "tests/ui/support/GestureCounter.h"

namespace
{
using uitest::GestureCounter;

class OutPageTest : public PageTestBase
{
protected:
    // Base-class members are initialised before this one, so the processor the page binds to
    // already exists when the page is built.
    OutPage page { processor };

    // Every rectangle below is for this 844 x 310 size. setSize lays the page out, so the table
    // reads bounds that were computed here.
    void SetUp() override { page.setSize(pageWidth, pageHeight); }
    void TearDown() override { page.setLookAndFeel(nullptr); }
};
} // namespace

// The table adds up to the page size. Top row: 130 + 10 gap = 140, 140 + 330 + 10 = 480, 480 + 364
// = 844. Bottom row: 520 + 10 = 530, 530 + 314 = 844. Rows: 151 + 8 gap + 151 = 310.
TEST_F(OutPageTest, FiveCardsAndTheirControls)
{
    // `actual` is read when the array is built, which is after SetUp has laid the page out. It is
    // a copy, so later layout changes would not show here.
    const struct
    {
        const char* what;
        juce::Rectangle<int> actual, expected;
    } cases[] {
        { "input card", page.inputCardArea, { 0, 0, 130, 151 } },
        { "warmth card", page.warmthCardArea, { 140, 0, 330, 151 } },
        { "stereo card", page.stereoCardArea, { 480, 0, 364, 151 } },
        { "limiter card", page.limiterCardArea, { 0, 159, 520, 151 } },
        { "dither card", page.ditherCardArea, { 530, 159, 314, 151 } },
        { "input trim", page.inputTrimKnob.getBounds(), { 12, 32, 106, 107 } },
        { "warmth toggle", page.warmthToggle.getBounds(), { 152, 32, 150, 26 } },
        { "warmth type", page.warmthTypeGrid.getBounds(), { 152, 66, 150, 26 } },
        { "drive", page.driveKnob.getBounds(), { 302, 32, 78, 107 } },
        { "warmth mix", page.warmthMixKnob.getBounds(), { 380, 32, 78, 107 } },
        { "bass mono", page.bassMonoKnob.getBounds(), { 492, 32, 170, 107 } },
        { "width", page.widthKnob.getBounds(), { 662, 32, 170, 107 } },
        { "limiter toggle", page.limiterToggle.getBounds(), { 12, 191, 130, 26 } },
        { "auto release", page.limiterAutoReleaseToggle.getBounds(), { 12, 223, 130, 26 } },
        { "push", page.pushKnob.getBounds(), { 142, 191, 91, 107 } },
        { "ceiling", page.ceilingKnob.getBounds(), { 233, 191, 91, 107 } },
        { "limiter release", page.limiterReleaseKnob.getBounds(), { 324, 191, 91, 107 } },
        { "clipper", page.clipperKnob.getBounds(), { 415, 191, 93, 107 } },
        { "dither grid", page.ditherGrid.getBounds(), { 542, 197, 290, 28 } },
        { "dither note", page.ditherNoteArea, { 542, 233, 290, 65 } },
    };
    // EXPECT rather than ASSERT, with the label streamed, so one wrong rectangle names itself and
    // the rest are still checked.
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.what;
}

TEST_F(OutPageTest, ChoiceGridsShowTheParametersChoicesInOneRow)
{
    const struct
    {
        zui::ChoiceGrid* grid;
        juce::StringArray names;
    } cases[] { { &page.warmthTypeGrid, { "Tape", "Tube", "Console" } },
                { &page.ditherGrid, { "Off", "24-bit", "16-bit" } } };
    for (const auto& c : cases)
    {
        // ASSERT stops the test before getButton(i) could index past a shorter grid.
        ASSERT_EQ(c.grid->getNumButtons(), 3);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(c.grid->getButton(i).getButtonText(), c.names[i]);
            // A y of 0 for all three buttons is what puts the choices in a single row.
            EXPECT_EQ(c.grid->getButton(i).getY(), 0) << c.names[i];
        }
    }
}

TEST_F(OutPageTest, ClipperExplainsItselfInATooltip)
{
    EXPECT_EQ(page.clipperKnob.slider.getTooltip(),
              "Soft-clips peaks before the limiter. More = louder with less pumping, but grittier.");
}

// Each counter lives in its own block, so it counts only the gestures of the one click inside it.
TEST_F(OutPageTest, ClicksWriteOneCompleteGestureEach)
{
    {
        GestureCounter counter(parameter("dither"));
        // Button 2 stands for the third choice, so the parameter's plain value becomes 2.
        uitest::click(page.ditherGrid.getButton(2));
        EXPECT_EQ(plain("dither"), 2.0f);
        EXPECT_EQ(counter.begins, 1);
        EXPECT_EQ(counter.ends, 1);
        EXPECT_TRUE(page.ditherGrid.getButton(2).getToggleState());
    }
    {
        GestureCounter counter(parameter("lim_on"));
        // One click on the toggle flips lim_on, and the parameter then reads 0.
        uitest::click(page.limiterToggle);
        EXPECT_EQ(plain("lim_on"), 0.0f);
        EXPECT_EQ(counter.begins, 1);
        EXPECT_EQ(counter.ends, 1);
    }
}

// Each write goes through the parameter's normalised range with notification, as automation would,
// and the bound controls must move to match.
TEST_F(OutPageTest, ControlsFollowTheHost)
{
    hostSets("sat_type", 2.0f);
    EXPECT_TRUE(page.warmthTypeGrid.getButton(2).getToggleState());
    EXPECT_FALSE(page.warmthTypeGrid.getButton(0).getToggleState());
    hostSets("st_width", 150.0f);
    EXPECT_DOUBLE_EQ(page.widthKnob.slider.getValue(), 150.0);
    hostSets("lim_ceil", -0.3f);
    // EXPECT_NEAR because the ceiling goes through a float conversion to 0..1 and back before the
    // knob shows it.
    EXPECT_NEAR(page.ceilingKnob.slider.getValue(), -0.3, 1e-4);
}

TEST_F(OutPageTest, SnapshotsShowTheCardsInEveryTheme)
{
    for (int theme = 0; theme < themeCount; ++theme)
    {
        // snapshot() sets the theme on the fixture's look before rendering, so `p` below holds
        // that theme's colours.
        const auto render = snapshot(page, theme, "output");
        const zui::Palette& p = look.palette;
        const auto context = zui::Palette::themeName(theme);

        // x = 135 falls in the 10 px gap between the input card (ends at 130) and the warmth card
        // (starts at 140).
        EXPECT_EQ(render.pixel(135, 80), p.background) << context;  // between the top cards
        // y = 155 falls in the gap between the rows: the top cards end at 151 and the bottom cards
        // start at 159.
        EXPECT_EQ(render.pixel(400, 155), p.background) << context; // between the rows
        // (200, 140) is inside the warmth card below its grid (which ends at 66 + 26 = 92) and
        // left of the drive knob at x = 302.
        EXPECT_EQ(render.pixel(200, 140), p.panel) << context;      // warmth card under its grid
        // Only the limiter card's title is in the accent.
        EXPECT_GT(render.countMatching({ 12, 167, 200, 14 }, p.accent, 40), 10) << context;
        for (const auto& title : { juce::Rectangle<int>(12, 8, 100, 14), juce::Rectangle<int>(152, 8, 100, 14),
                                   juce::Rectangle<int>(492, 8, 100, 14), juce::Rectangle<int>(542, 167, 100, 14) })
        {
            EXPECT_TRUE(render.hasInk(title, p.panel)) << context << title.toString();
            EXPECT_EQ(render.countMatching(title, p.accent, 30), 0) << context << title.toString();
        }
        // The note under the dither grid, and the chosen dither (Off) filled with the accent.
        EXPECT_TRUE(render.hasInk(page.ditherNoteArea, p.panel)) << context;
        // (550, 200) is inside the dither grid's first cell, which starts at (542, 197). That cell
        // holds the default choice.
        EXPECT_EQ(render.pixel(550, 200), p.accent) << context;
    }
}

TEST_F(OutPageTest, LayoutClampsAtAnySize)
{
    for (const auto& size : { juce::Point<int>(0, 0), juce::Point<int>(60, 7), juce::Point<int>(300, 100),
                              juce::Point<int>(600, 310), juce::Point<int>(1200, 500) })
    {
        // The sizes include zero, sizes smaller than the margins, and sizes larger than the
        // default. Only the page's direct children are checked.
        page.setSize(size.x, size.y);
        expectChildrenInside(page, size.toString());
    }
}
