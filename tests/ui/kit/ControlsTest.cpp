/*
 * Tests the kit's controls (Knob, Fader, ParamToggle and ChoiceGrid) bound to a real
 * DravonAudioProcessor's parameter state, plus the drawCard helper. The fixture looks parameters
 * up by ID, reads their plain values and writes them the way a host does. It renders a control
 * with the look attached only for the drawing and sends synthetic double clicks and alt clicks
 * straight to a component's mouse handlers. The tests check layout rectangles, which pixel rows
 * change when a parameter changes, the number of gestures each user action writes, and behaviour
 * when a control's parameter ID does not exist.
 */
#include "processor/DravonAudioProcessor.h"
#include "tests/ui/support/ComponentRender.h"
#include "tests/ui/support/GestureCounter.h"
#include "tests/ui/support/RepaintCounter.h"
#include "ui/kit/ChoiceGrid.h"
#include "ui/kit/DravonLook.h"
#include "ui/kit/DrawCard.h"
#include "ui/kit/Fader.h"
#include "ui/kit/Knob.h"
#include "ui/kit/ParamToggle.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using uitest::ComponentRender;
using uitest::GestureCounter;

// Controls on a real processor's parameter state, drawn with the look.
class Controls : public ::testing::Test
{
protected:
    zui::DravonLook look;
    DravonAudioProcessor processor;
    // Declared after processor so the reference binds to an already constructed member.
    juce::AudioProcessorValueTreeState& state = processor.parameters;

    juce::RangedAudioParameter& parameter(const char* id) { return *state.getParameter(id); }
    // The raw parameter value is the atomic plain value (not normalised), so tests compare against
    // numbers in the parameter's own units.
    float plain(const char* id) { return state.getRawParameterValue(id)->load(); }
    // As the host sets it: normalised, with notification, on the message thread.
    void hostSets(const char* id, float plainValue)
    {
        auto& p = parameter(id);
        // convertTo0to1 maps the plain value into the parameter's normalised range before the
        // write.
        p.setValueNotifyingHost(p.convertTo0to1(plainValue));
    }

    ComponentRender render(juce::Component& c, juce::Colour background)
    {
        // The look is attached only while ComponentRender draws, so afterwards the control holds
        // no pointer to it.
        c.setLookAndFeel(&look);
        ComponentRender result(c, 1.0f, background);
        c.setLookAndFeel(nullptr);
        return result;
    }

    static void doubleClick(juce::Component& c)
    {
        juce::Component& handler = c;
        // The final argument gives the event a click count of 2, which is what the slider treats
        // as a double click.
        handler.mouseDoubleClick(uitest::mouseEventOn(c, c.getLocalBounds().getCentre().toFloat(), {}, 2));
    }
    static void altClick(juce::Component& c)
    {
        // Press and release at the same point with alt held, with no drag in between.
        const auto mods = juce::ModifierKeys(juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier);
        const auto centre = c.getLocalBounds().getCentre().toFloat();
        juce::Component& handler = c;
        handler.mouseDown(uitest::mouseEventOn(c, centre, mods));
        handler.mouseUp(uitest::mouseEventOn(c, centre, mods));
    }
};
} // namespace

TEST_F(Controls, KnobLayoutKeepsThirtyPixelsForItsTexts)
{
    // The bool argument sets the slider's "bipolar" property and an int other than -1 sets
    // "dravon", as the styling test shows; the layout does not depend on either.
    zui::Knob knob(state, "in_trim", "Input trim", true, -1);
    const struct
    {
        int w, h;
        // The dial is a square of side min(w, h - 30), centred: 80 x 60 gives side 30 at x (80 -
        // 30) / 2 = 25; 60 x 100 gives side 60 at y (70 - 60) / 2 = 5; 106 x 107 gives side 77 at
        // x 14 (29 / 2 truncated). At h = 30 or below the side is 0, and x = w / 2.
        juce::Rectangle<int> dial;
    } cases[] {
        { 80, 60, { 25, 0, 30, 30 } },   // dial 30 px, label row 30..44, value row 44..60
        { 60, 100, { 0, 5, 60, 60 } },   // narrower than high: the width decides
        { 106, 107, { 14, 0, 77, 77 } }, // the Output page's input trim
        { 80, 30, { 40, 0, 0, 0 } },     // no dial at 30 px and below
        { 80, 12, { 40, 0, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        knob.setSize(c.w, c.h);
        EXPECT_EQ(knob.slider.getBounds(), c.dial) << c.w << " x " << c.h;
    }
}

TEST_F(Controls, KnobDrawsItsLabelAndValueRows)
{
    zui::Knob knob(state, "in_trim", "Input trim", false, -1);
    knob.setSize(80, 60);
    const auto panel = look.palette.panel;
    const auto picture = render(knob, panel);
    // With a 30 px dial, the label row spans 30..44 and the value row 44..60.
    EXPECT_TRUE(picture.hasInk({ 0, 30, 80, 14 }, panel));
    EXPECT_TRUE(picture.hasInk({ 0, 44, 80, 16 }, panel));

    // The value row follows the parameter; the label row does not change.
    hostSets("in_trim", 12.5f);
    const auto after = render(knob, panel);
    // Only the value row may differ between the two renders; the label row must be
    // pixel-identical.
    EXPECT_GT(ComponentRender::countDifferences(picture, after, { 0, 44, 80, 16 }), 0);
    EXPECT_EQ(ComponentRender::countDifferences(picture, after, { 0, 30, 80, 14 }), 0);
}

TEST_F(Controls, KnobRepaintsItsTextsWhenItsEnablementChanges)
{
    // Disabled, a knob dims its label and value rows: they must be drawn again when the knob,
    // or a page around it, is enabled or disabled.
    juce::Component page;
    // 80 x 100 knob: the label and value rows fill its bottom 30 px, the texts rectangle below.
    zui::Knob knob(state, "as_custom", "Custom LUFS", false, -1);
    page.setSize(200, 200);
    knob.setBounds(10, 10, 80, 100);
    page.addAndMakeVisible(knob);
    const juce::Rectangle<int> texts(0, 70, 80, 30);

    // Both the knob's own flag and its parent's change what isEnabled reports for the knob, so
    // both paths must trigger a repaint of the texts.
    const std::function<void(bool)> enablers[] { [&](bool on) { knob.setEnabled(on); },
                                                 [&](bool on) { page.setEnabled(on); } };
    for (size_t which = 0; which < std::size(enablers); ++which)
        for (const bool on : { false, true })
        {
            // Created inside the loop so each pass measures only the repaint area caused by that
            // single enablement change.
            uitest::RepaintCounter repaints(knob);
            enablers[which](on);
            EXPECT_TRUE(repaints.area().contains(texts))
                << (which == 0 ? "knob" : "page") << (on ? " enabled" : " disabled");
        }

    // And what is drawn again differs: dimmed while disabled.
    const auto panel = look.palette.panel;
    const auto enabled = render(knob, panel);
    knob.setEnabled(false);
    const auto disabled = render(knob, panel);
    EXPECT_GT(ComponentRender::countDifferences(enabled, disabled, texts), 0);
}

TEST_F(Controls, KnobUnderFourteenPixelsHasOnlyItsLabel)
{
    zui::Knob knob(state, "in_trim", "Input trim", false, -1);
    // 12 px is below the 14 px that a value row needs, so only the label draws and a value change
    // leaves every pixel as it was.
    knob.setSize(80, 12);
    const auto panel = look.palette.panel;
    const auto withValue = render(knob, panel);
    hostSets("in_trim", -20.0f);
    const auto changed = render(knob, panel);
    EXPECT_EQ(ComponentRender::countDifferences(withValue, changed, { 0, 0, 80, 12 }), 0);
}

TEST_F(Controls, KnobStylesItsSliderThroughProperties)
{
    // false and -1 leave both style properties unset.
    zui::Knob plain(state, "sat_drive", "Drive", false, -1);
    EXPECT_FALSE(plain.slider.getProperties().contains("bipolar"));
    EXPECT_FALSE(plain.slider.getProperties().contains("dravon"));
    EXPECT_EQ(plain.slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ(plain.slider.getTextBoxPosition(), juce::Slider::NoTextBox);
    const auto rotary = plain.slider.getRotaryParameters();
    // The sweep runs from 1.25π to 2.75π, a span of 1.5π, with stopAtEnd keeping the dial from
    // wrapping past either end.
    EXPECT_FLOAT_EQ(rotary.startAngleRadians, 1.25f * juce::MathConstants<float>::pi);
    EXPECT_FLOAT_EQ(rotary.endAngleRadians, 2.75f * juce::MathConstants<float>::pi);
    EXPECT_TRUE(rotary.stopAtEnd);

    zui::Knob styled(state, "lim_push", "Push", true, 1);
    EXPECT_TRUE(styled.slider.getProperties().contains("bipolar"));
    EXPECT_EQ(static_cast<int>(styled.slider.getProperties()["dravon"]), 1);
}

TEST_F(Controls, KnobDoubleClickAndAltClickReturnToTheDefaultInOneGesture)
{
    // lim_ceil's default is -1, which both kinds of reset must restore.
    zui::Knob knob(state, "lim_ceil", "Ceiling", false, 4);
    knob.setSize(80, 100);
    for (const bool alt : { false, true })
    {
        // Moved away from the default before each pass, so each reset has something to undo.
        hostSets("lim_ceil", -4.0f);
        EXPECT_FLOAT_EQ(static_cast<float>(knob.slider.getValue()), -4.0f);
        GestureCounter gestures(parameter("lim_ceil"));
        if (alt)
            altClick(knob.slider);
        else
            doubleClick(knob.slider);
        EXPECT_FLOAT_EQ(plain("lim_ceil"), -1.0f) << alt;
        EXPECT_EQ(gestures.begins, 1) << alt;
        EXPECT_EQ(gestures.ends, 1) << alt;
    }
}

TEST_F(Controls, KnobWithoutItsParameterShowsDashesAndCannotTurn)
{
    // With an unknown ID the slider is disabled, yet the value row still draws something, as the
    // ink check below requires.
    zui::Knob knob(state, "no_such_id", "Missing", false, -1);
    knob.setSize(80, 60);
    EXPECT_FALSE(knob.slider.isEnabled());
    doubleClick(knob.slider); // nothing to return to; nothing breaks
    const auto picture = render(knob, look.palette.panel);
    EXPECT_TRUE(picture.hasInk({ 0, 44, 80, 16 }, look.palette.panel));
}

TEST_F(Controls, FaderLayoutAndDoubleClickToZeroDecibels)
{
    // On a parameter whose default is not 0 dB: the fader goes to 0.0, not to the default.
    zui::Fader fader(state, "lim_ceil", "Ceil", 3);
    fader.setSize(25, 264);
    // A 14 px strip is kept above and below the track: 264 - 2 × 14 = 236.
    EXPECT_EQ(fader.slider.getBounds(), juce::Rectangle<int>(0, 14, 25, 236));
    EXPECT_EQ(fader.slider.getSliderStyle(), juce::Slider::LinearVertical);
    EXPECT_EQ(static_cast<int>(fader.slider.getProperties()["dravon"]), 3);

    for (const bool alt : { false, true })
    {
        hostSets("lim_ceil", -4.0f);
        GestureCounter gestures(parameter("lim_ceil"));
        if (alt)
            altClick(fader.slider);
        else
            doubleClick(fader.slider);
        // Both kinds of reset land on 0.0 here, whereas the knob on the same parameter lands on
        // -1.
        EXPECT_FLOAT_EQ(plain("lim_ceil"), 0.0f) << alt;
        EXPECT_EQ(gestures.begins, 1);
        EXPECT_EQ(gestures.ends, 1);
    }

    fader.setSize(25, 20); // the slider never gets a negative height
    // 20 - 28 would give -8; y stays at 14 and the height is clamped to 0.
    EXPECT_EQ(fader.slider.getBounds(), juce::Rectangle<int>(0, 14, 25, 0));
}

TEST_F(Controls, FaderValueAndLabelStrips)
{
    zui::Fader fader(state, "tb_3", "250", 1);
    fader.setSize(25, 264);
    const auto panel = look.palette.panel;
    const auto before = render(fader, panel);
    EXPECT_TRUE(before.hasInk({ 0, 0, 25, 14 }, panel));
    // For a 264 px fader the label strip is its bottom 14 px, from y = 250.
    EXPECT_TRUE(before.hasInk({ 0, 250, 25, 14 }, panel));
    hostSets("tb_3", -2.5f);
    const auto after = render(fader, panel);
    EXPECT_GT(ComponentRender::countDifferences(before, after, { 0, 0, 25, 14 }), 0);
    EXPECT_EQ(ComponentRender::countDifferences(before, after, { 0, 250, 25, 14 }), 0);
}

TEST_F(Controls, ToggleShowsTheParameterAndWritesOneGesturePerClick)
{
    zui::ParamToggle toggle(state, "lim_on", "Limiter");
    toggle.setSize(130, 26);
    toggle.setVisible(true); // as on a page: only a visible button takes a click
    EXPECT_EQ(toggle.getButtonText(), "Limiter");
    EXPECT_TRUE(toggle.getToggleState()); // the limiter is on by default

    {
        GestureCounter gestures(parameter("lim_on"));
        uitest::click(toggle);
        EXPECT_FLOAT_EQ(plain("lim_on"), 0.0f);
        EXPECT_EQ(gestures.begins, 1);
        EXPECT_EQ(gestures.ends, 1);
    }
    EXPECT_FALSE(toggle.getToggleState());

    hostSets("lim_on", 1.0f);
    EXPECT_TRUE(toggle.getToggleState());
}

TEST_F(Controls, ChoiceGridLaysOutRowsLeftAligned)
{
    // An empty label list makes the grid take its texts from the parameter's own choices.
    zui::ChoiceGrid three(state, "sat_type", {});
    three.setSize(150, 26);
    ASSERT_EQ(three.getNumButtons(), 3);
    EXPECT_EQ(three.getButton(0).getButtonText(), "Tape");
    EXPECT_EQ(three.getButton(2).getButtonText(), "Console");
    // cell width (150 - 8) / 3 = 47: one row.
    const juce::Rectangle<int> oneRow[] { { 0, 0, 47, 26 }, { 51, 0, 47, 26 }, { 102, 0, 47, 26 } };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(three.getButton(i).getBounds(), oneRow[i]) << i;

    zui::ChoiceGrid eight(state, "as_loud", {});
    eight.setSize(300, 100);
    ASSERT_EQ(eight.getNumButtons(), 8);
    // cell (300 - 8) / 3 = 97 wide, (100 - 8) / 3 = 30 high; the last row holds two at the left.
    const juce::Rectangle<int> threeRows[] { { 0, 0, 97, 30 },  { 101, 0, 97, 30 },  { 202, 0, 97, 30 },
                                             { 0, 34, 97, 30 }, { 101, 34, 97, 30 }, { 202, 34, 97, 30 },
                                             { 0, 68, 97, 30 }, { 101, 68, 97, 30 } };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(eight.getButton(i).getBounds(), threeRows[i]) << i;

    eight.columns = 0; // below 1: one column rather than a division by zero
    eight.gap = 2;
    eight.resized();
    // With one column the eight rows share 100 - 7 × 2 = 86 px, which gives 10 px each (truncated
    // from 10.75); row 7 starts at 7 × (10 + 2) = 84.
    EXPECT_EQ(eight.getButton(0).getBounds(), juce::Rectangle<int>(0, 0, 300, 10));
    EXPECT_EQ(eight.getButton(7).getBounds(), juce::Rectangle<int>(0, 84, 300, 10));
}

TEST_F(Controls, ChoiceGridShowsTheCurrentChoiceWithoutCallingOnChange)
{
    // Set before the grid exists, so the constructor must pick up the current choice on its own.
    hostSets("dither", 2.0f);
    zui::ChoiceGrid grid(state, "dither", { "Off", "24", "16" });
    EXPECT_EQ(grid.selected, 2);
    EXPECT_EQ(grid.getButton(1).getButtonText(), "24");
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(grid.getButton(i).getToggleState(), i == 2) << i;
        // Clicking must not toggle a button by itself; only the parameter decides which button is
        // lit.
        EXPECT_FALSE(grid.getButton(i).getClickingTogglesState());
    }
}

TEST_F(Controls, ChoiceGridFollowsAHostChangeAndCallsOnChangeOnce)
{
    zui::ChoiceGrid grid(state, "sat_type", {});
    std::vector<int> calls;
    grid.onChange = [&calls](int index) { calls.push_back(index); };
    // One host write must produce exactly one onChange call, carrying the new index.
    hostSets("sat_type", 1.0f);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], 1);
    EXPECT_EQ(grid.selected, 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(grid.getButton(i).getToggleState(), i == 1) << i;
}

TEST_F(Controls, ChoiceGridClickWritesOneCompleteGesture)
{
    zui::ChoiceGrid grid(state, "sp_mode", {});
    grid.setSize(400, 200);
    ASSERT_EQ(grid.getNumButtons(), 18);
    int calls = 0;
    grid.onChange = [&calls](int) { ++calls; };

    GestureCounter gestures(parameter("sp_mode"));
    // sp_mode has 18 choices, one button each; button 4 maps to plain value 4.
    uitest::click(grid.getButton(4));
    EXPECT_FLOAT_EQ(plain("sp_mode"), 4.0f);
    EXPECT_EQ(gestures.begins, 1);
    EXPECT_EQ(gestures.ends, 1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(grid.selected, 4);
    EXPECT_TRUE(grid.getButton(4).getToggleState()); // through the attachment, not by itself
    EXPECT_FALSE(grid.getButton(0).getToggleState());
}

TEST_F(Controls, ChoiceGridWithoutItsParameterIsInert)
{
    // Without a parameter and without labels the grid has no buttons, and laying it out must not
    // fail.
    zui::ChoiceGrid grid(state, "no_such_id", {});
    EXPECT_EQ(grid.getNumButtons(), 0);
    grid.setSize(100, 30);
    grid.resized();

    zui::ChoiceGrid labelled(state, "no_such_id", { "A", "B" });
    labelled.setSize(100, 30);
    // This grid has buttons for its two labels, but with no parameter behind it a click leaves
    // selected at 0.
    uitest::click(labelled.getButton(1));
    EXPECT_EQ(labelled.selected, 0);
}

//==============================================================================
namespace
{
class CardHost : public juce::Component
{
public:
    zui::Palette palette = zui::Palette::forTheme(0);
    juce::String title;
    bool accent = false;
    // The card is 200 x 100 at (10, 10) inside a host of 220 x 120, which leaves a 10 px margin of
    // background all round.
    void paint(juce::Graphics& g) override { zui::drawCard(g, palette, { 10, 10, 200, 100 }, title, accent); }
};
} // namespace

TEST(DrawCard, PanelOutlineAndTitle)
{
    CardHost host;
    host.setSize(220, 120);
    const auto& p = host.palette;

    const ComponentRender empty(host, 1.0f, p.background);
    EXPECT_EQ(empty.pixel(110, 60), p.panel);
    EXPECT_EQ(empty.pixel(110, 10), p.outline);               // top edge row
    // The right edge is column 10 + 200 - 1 = 209.
    EXPECT_EQ(empty.pixel(209, 60), p.outline);               // right edge column
    EXPECT_EQ(empty.pixel(5, 5), p.background);               // outside
    // Just inside the card's top-left corner, the rounding leaves the background showing.
    EXPECT_EQ(empty.pixel(11, 11), p.background);             // the rounded corner
    EXPECT_FALSE(empty.hasInk({ 22, 18, 176, 14 }, p.panel)); // no title, no ink

    host.title = "Mastering EQ";
    const ComponentRender plain(host, 1.0f, p.background);
    // A title draws more than 20 inked pixels, none of them near the accent colour unless accent
    // is set.
    EXPECT_GT(plain.countInk({ 22, 18, 176, 14 }, p.panel), 20);
    EXPECT_EQ(plain.countMatching({ 22, 18, 176, 14 }, p.accent, 40), 0);

    host.accent = true;
    const ComponentRender accented(host, 1.0f, p.background);
    EXPECT_GT(accented.countMatching({ 22, 18, 176, 14 }, p.accent, 40), 0);
}
