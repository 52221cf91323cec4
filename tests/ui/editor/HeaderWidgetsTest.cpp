#include "tests/ui/support/ComponentRender.h"
#include "ui/editor/CogButton.h"
#include "ui/editor/RefCard.h"
#include "ui/kit/DravonLook.h"

#include <gtest/gtest.h>

namespace
{
using uitest::ComponentRender;

juce::MouseEvent releaseAfterDrag(juce::Component& c, juce::Point<float> down, juce::Point<float> up)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), up,
                            juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier),
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                            juce::MouseInputSource::defaultTiltY, &c, &c, now, down, now, 1, true);
}

class HeaderWidgets : public ::testing::Test
{
protected:
    HeaderWidgets()
    {
        card.setLookAndFeel(&look);
        card.setSize(230, 60); // its size in the header
    }
    ~HeaderWidgets() override { card.setLookAndFeel(nullptr); }

    // Pixels of the card's top edge row that show the border colour.
    static int borderPixelsOnTopEdge(const ComponentRender& picture, juce::Colour border)
    {
        return picture.countMatching({ 20, 0, 190, 1 }, border, 10);
    }

    zui::DravonLook look;
    RefCard card;
};
} // namespace

TEST_F(HeaderWidgets, RefCardStartsEmptyWithItsTooltipAndHiddenHearButton)
{
    EXPECT_FALSE(card.hearButton.isVisible());
    EXPECT_EQ(card.hearButton.getButtonText(), "Hear");
    EXPECT_EQ(card.hearButton.getTooltip(), "Play the reference, level-matched to your master");
    EXPECT_FALSE(card.hearButton.getClickingTogglesState());
    EXPECT_EQ(card.getTooltip(), "Load a commercial track to match its tone and loudness (or drop one here)");
    EXPECT_EQ(card.hearButton.getBounds(), juce::Rectangle<int>(156, 10, 64, 40));

    card.setSize(15, 15); // smaller than its margins: the button keeps no negative size
    EXPECT_EQ(card.hearButton.getBounds(), juce::Rectangle<int>(5, 10, 0, 0));
}

TEST_F(HeaderWidgets, RefCardSetStateSwitchesTheButtonAndTheBorder)
{
    const auto& p = look.palette;
    card.setState("Drop a track to match", "or click to load", false);
    const ComponentRender empty(card, 1.0f, p.background);
    // Dashed while empty: the border colour with gaps along the top edge.
    const auto dashColour = p.outline.brighter(0.15f);
    const int dashed = borderPixelsOnTopEdge(empty, dashColour);
    EXPECT_GT(dashed, 60);
    EXPECT_LT(dashed, 160);
    EXPECT_TRUE(empty.hasInk({ 14, 10, 202, 16 }, p.panel)); // REFERENCE
    EXPECT_TRUE(empty.hasInk({ 14, 26, 202, 18 }, p.panel)); // the name
    EXPECT_TRUE(empty.hasInk({ 14, 44, 202, 10 }, p.panel)); // the info line

    card.setState("Reference Song", "-9.1 LUFS  -  click to change", true);
    EXPECT_TRUE(card.hearButton.isVisible());
    EXPECT_EQ(card.getName(), "Reference Song");
    const ComponentRender loaded(card, 1.0f, p.background);
    EXPECT_EQ(borderPixelsOnTopEdge(loaded, p.outline), 190); // solid
    EXPECT_TRUE(loaded.hasInk({ 156, 10, 64, 40 }, p.panel)); // the Hear button

    // Only the visibility changes: the texts stay, the button goes.
    card.setState("Reference Song", "-9.1 LUFS  -  click to change", false);
    EXPECT_FALSE(card.hearButton.isVisible());
    EXPECT_EQ(card.getInfo(), "-9.1 LUFS  -  click to change");

    // An empty info line draws only the caption and the name.
    card.setState("Loading...", {}, false);
    const ComponentRender loading(card, 1.0f, p.background);
    EXPECT_FALSE(loading.hasInk({ 14, 46, 202, 8 }, p.panel));
    EXPECT_TRUE(loading.hasInk({ 14, 26, 202, 18 }, p.panel));
}

TEST_F(HeaderWidgets, RefCardClickButNotDragCallsOnClick)
{
    int clicks = 0;
    card.onClick = [&clicks] { ++clicks; };
    const auto mods = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);
    card.mouseUp(uitest::mouseEventOn(card, { 40.0f, 30.0f }, mods));
    EXPECT_EQ(clicks, 1);
    card.mouseUp(releaseAfterDrag(card, { 40.0f, 30.0f }, { 90.0f, 32.0f }));
    EXPECT_EQ(clicks, 1);

    card.onClick = nullptr; // no handler yet: nothing happens
    card.mouseUp(uitest::mouseEventOn(card, { 40.0f, 30.0f }, mods));
}

namespace
{
// The cog's fill colour in each state, at a point of the fill clear of the cog and the edge.
juce::Colour cogFill(CogButton& cog, bool highlighted, bool down, const zui::DravonLook& look)
{
    juce::Image image(juce::Image::ARGB, 48, 48, true);
    juce::Graphics g(image);
    g.fillAll(look.palette.background);
    cog.paintButton(g, highlighted, down);
    return image.getPixelAt(6, 24);
}
} // namespace

TEST_F(HeaderWidgets, CogFillFollowsThePressAndTheMouse)
{
    CogButton cog("Settings");
    cog.setLookAndFeel(&look);
    cog.setSize(48, 48);
    const auto& p = look.palette;
    EXPECT_EQ(cog.getName(), "Settings");
    EXPECT_EQ(cogFill(cog, false, false, look), p.panel);
    EXPECT_EQ(cogFill(cog, true, false, look), p.control.brighter(0.08f));
    EXPECT_EQ(cogFill(cog, false, true, look), p.control.darker(0.1f));
    EXPECT_EQ(cogFill(cog, true, true, look), p.control.darker(0.1f)); // pressed wins over the mouse

    // The cog itself: ink on the ring and the spokes around the centre, none at the centre.
    const ComponentRender picture(cog, 2.0f, p.background);
    EXPECT_TRUE(picture.hasInk({ 33, 22, 2, 4 }, p.panel));  // the spoke pointing right
    EXPECT_TRUE(picture.hasInk({ 22, 13, 4, 2 }, p.panel));  // the spoke pointing up
    EXPECT_TRUE(picture.hasInk({ 29, 23, 2, 2 }, p.panel));  // the ring
    EXPECT_FALSE(picture.hasInk({ 23, 23, 2, 2 }, p.panel)); // the hub is open
    EXPECT_EQ(picture.pixel(0, 24), p.outline);
    cog.setLookAndFeel(nullptr);
}
