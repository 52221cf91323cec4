#include "ui/editor/SpacePage.h"
#include "tests/ui/editor/PageTestBase.h"
#include "tests/ui/support/GestureCounter.h"

namespace
{
using uitest::GestureCounter;

const char* const modeNames[] { "Off",
                                "Boombox",
                                "Outside the Club",
                                "Car Stereo",
                                "Phone Speaker",
                                "Laptop",
                                "Cheap Earbuds",
                                "Neighbour's Party",
                                "Upstairs Apartment",
                                "Underwater",
                                "AM Radio",
                                "Transistor Radio",
                                "Megaphone",
                                "Old TV",
                                "Worn Vinyl",
                                "Pocket Cassette",
                                "VHS Tape",
                                "78 RPM" };

class SpacePageTest : public PageTestBase
{
protected:
    SpacePage page { processor };

    void SetUp() override { page.setSize(pageWidth, pageHeight); }
    void TearDown() override { page.setLookAndFeel(nullptr); }

    int litButton() const
    {
        int lit = -1, count = 0;
        for (int i = 0; i < page.modeButtons.size(); ++i)
            if (page.modeButtons[i]->getToggleState())
            {
                lit = i;
                ++count;
            }
        return count == 1 ? lit : -2; // -2: not exactly one
    }
};

// Watches a parameter's gesture: whether the clicked button was already lit when the gesture
// began (it must not be: a click alone lights nothing) and when it ended.
class LitDuringGesture : private juce::AudioProcessorParameter::Listener
{
public:
    LitDuringGesture(juce::AudioProcessorParameter& watched, juce::Button& clicked)
        : parameter(watched), button(clicked)
    {
        parameter.addListener(this);
    }
    ~LitDuringGesture() override { parameter.removeListener(this); }

    bool litAtBegin = true;
    bool litAtEnd = false;

private:
    void parameterValueChanged(int, float) override {}
    void parameterGestureChanged(int, bool starting) override
    {
        (starting ? litAtBegin : litAtEnd) = button.getToggleState();
    }

    juce::AudioProcessorParameter& parameter;
    juce::Button& button;
};
} // namespace

TEST_F(SpacePageTest, ModesCardKnobsCardAndNote)
{
    EXPECT_EQ(page.modesCardArea, juce::Rectangle<int>(0, 0, 664, 310));
    EXPECT_EQ(page.knobsCardArea, juce::Rectangle<int>(674, 0, 170, 310));
    EXPECT_EQ(page.amountKnob.getBounds(), juce::Rectangle<int>(686, 36, 146, 92));
    EXPECT_EQ(page.mixKnob.getBounds(), juce::Rectangle<int>(686, 132, 146, 92));
    EXPECT_EQ(page.noteArea, juce::Rectangle<int>(686, 236, 146, 62));
}

TEST_F(SpacePageTest, OffAboveFiveGroupColumnsOfModeButtons)
{
    ASSERT_EQ(page.modeButtons.size(), 18);
    for (int mode = 0; mode < 18; ++mode)
        EXPECT_EQ(page.modeButtons[mode]->getButtonText(), modeNames[mode]) << mode;
    EXPECT_EQ(page.modeButtons[0]->getBounds(), juce::Rectangle<int>(12, 34, 110, 26));

    const int columnX[] { 12, 141, 270, 399, 528 };
    ASSERT_EQ(page.groupCaptionAreas.size(), 5u);
    for (int g = 0; g < SpacePage::groupCount; ++g)
    {
        EXPECT_EQ(page.groupCaptionAreas[static_cast<size_t>(g)], juce::Rectangle<int>(columnX[g], 68, 121, 18)) << g;
        const auto& modes = SpacePage::modeGroups()[static_cast<size_t>(g)].modes;
        for (size_t row = 0; row < modes.size(); ++row)
            EXPECT_EQ(page.modeButtons[modes[row]]->getBounds(),
                      juce::Rectangle<int>(columnX[g], 86 + 40 * static_cast<int>(row), 121, 34))
                << modeNames[modes[row]];
    }

    // Every mode but Off is in exactly one group.
    int seen[18] {};
    for (const auto& group : SpacePage::modeGroups())
        for (const int mode : group.modes)
            ++seen[mode];
    for (int mode = 0; mode < 18; ++mode)
        EXPECT_EQ(seen[mode], mode == 0 ? 0 : 1) << modeNames[mode];
}

TEST_F(SpacePageTest, ButtonsLightOnlyThroughTheParameter)
{
    EXPECT_EQ(litButton(), 0); // "Off" at the default

    for (const int mode : { 4, 17, 9 })
    {
        auto& button = *page.modeButtons[mode];
        EXPECT_FALSE(button.getClickingTogglesState());
        GestureCounter counter(parameter("sp_mode"));
        LitDuringGesture watch(parameter("sp_mode"), button);
        uitest::click(button);
        EXPECT_EQ(plain("sp_mode"), static_cast<float>(mode)) << mode;
        EXPECT_EQ(counter.begins, 1) << mode;
        EXPECT_EQ(counter.ends, 1) << mode;
        EXPECT_FALSE(watch.litAtBegin) << mode; // the click alone lit nothing
        EXPECT_TRUE(watch.litAtEnd) << mode;    // the parameter's change did
        EXPECT_EQ(litButton(), mode);
    }

    // Clicking the mode already chosen sends nothing and keeps it lit.
    {
        GestureCounter counter(parameter("sp_mode"));
        uitest::click(*page.modeButtons[9]);
        EXPECT_EQ(counter.begins, 0);
        EXPECT_EQ(litButton(), 9);
    }

    // Automation and restored states reach the buttons the same way.
    hostSets("sp_mode", 17.0f);
    EXPECT_EQ(litButton(), 17);
    EXPECT_EQ(page.modeButtons[17]->getButtonText(), "78 RPM");
    hostSets("sp_mode", 0.0f);
    EXPECT_EQ(litButton(), 0);
}

TEST_F(SpacePageTest, GroupTitlesKeepTheirCaseAndShowInCapitals)
{
    EXPECT_STREQ(SpacePage::modeGroups()[0].title, "On location");
    EXPECT_STREQ(SpacePage::modeGroups()[4].title, "Old formats");

    const auto render = snapshot(page, 0, "space-captions");
    const zui::Palette& p = look.palette;
    for (const auto& caption : page.groupCaptionAreas)
    {
        EXPECT_TRUE(render.hasInk(caption, p.panel)) << caption.toString();
        // Capitals: the caption's ink sits in the upper part of the line only down to the
        // baseline, with no descenders below it ("p", "g" and "y" of the mixed-case titles).
        const auto below = caption.withTrimmedTop(14);
        EXPECT_FALSE(render.hasInk(below, p.panel)) << caption.toString();
    }
}

TEST_F(SpacePageTest, SnapshotsShowTheModesAndTheChosenOneInEveryTheme)
{
    hostSets("sp_mode", 14.0f); // Worn Vinyl, first in the last column
    for (int theme = 0; theme < themeCount; ++theme)
    {
        const auto render = snapshot(page, theme, "space");
        const zui::Palette& p = look.palette;
        const auto context = zui::Palette::themeName(theme);

        EXPECT_EQ(render.pixel(669, 150), p.background) << context;                       // between the cards
        EXPECT_EQ(render.pixel(300, 45), p.panel) << context;                             // beside "Off"
        EXPECT_GT(render.countMatching({ 12, 8, 240, 14 }, p.accent, 40), 10) << context; // accent title
        EXPECT_EQ(render.pixel(532, 90), p.accent) << context;                            // the lit button's fill
        EXPECT_EQ(render.pixel(16, 38), p.control) << context;                            // "Off" is not lit
        EXPECT_EQ(render.pixel(532, 130), p.control) << context;                          // nor its neighbour
        EXPECT_TRUE(render.hasInk(page.noteArea, p.panel)) << context;
        EXPECT_FALSE(render.hasInk({ 686, 8, 146, 14 }, p.panel)) << context; // knobs card: no title
    }
}

TEST_F(SpacePageTest, LayoutClampsAtAnySize)
{
    for (const auto& size : { juce::Point<int>(0, 0), juce::Point<int>(50, 40), juce::Point<int>(200, 120),
                              juce::Point<int>(700, 200), juce::Point<int>(1200, 500) })
    {
        page.setSize(size.x, size.y);
        expectChildrenInside(page, size.toString());
    }
}

TEST_F(SpacePageTest, AChangeAfterThePageIsGoneReachesNoButton)
{
    {
        SpacePage shortLived(processor);
        hostSets("sp_mode", 3.0f);
        EXPECT_TRUE(shortLived.modeButtons[3]->getToggleState());
    }
    hostSets("sp_mode", 5.0f); // its attachment went first, so nothing points at its buttons
    EXPECT_EQ(litButton(), 5);
}
