#include "ui/kit/DravonLook.h"
#include "tests/ui/support/ComponentRender.h"
#include "tests/ui/support/PaletteRoles.h"
#include "tests/ui/support/SelectedText.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace
{
using uitest::ComponentRender;

// Every role of the four themes, background to bands[5], as the themes are designed (the
// "Studio" and "Mono" bands are what their derivation must give).
const std::array<std::array<juce::uint32, 20>, 4> expectedThemes { {
    { 0xff111217, 0xff181a20, 0xff20232b, 0xff2c2f39, 0xffe9e6df, 0xff8b8e98, 0xffd9a441,
      0xff5f8fdb, 0xff6cc48a, 0xffe7b04b, 0xffe5604f, 0xff0b0c10, 0xff1c1e25, 0xff6f7380,
      0xffe9d58a, 0xffd9a441, 0xffb5672e, 0xff7b4fa6, 0xff3b66b8, 0xff79aedc },
    { 0xff1d1e20, 0xff25272a, 0xff2d3034, 0xff3a3d42, 0xffe4e4e2, 0xff8e9196, 0xffc9a66b,
      0xff8fae9a, 0xff6cc48a, 0xffe7b04b, 0xffe5604f, 0xff141517, 0xff26282c, 0xff7d8187,
      0xffe9e0be, 0xffd9c195, 0xffb59278, 0xff937fa6, 0xff8093b8, 0xffafc7dc },
    { 0xffede6d8, 0xfff6f1e7, 0xffe5ddcc, 0xffcfc5b2, 0xff2a2620, 0xff7a7266, 0xffa85a24,
      0xff2f5c9e, 0xff6cc48a, 0xffe7b04b, 0xffe5604f, 0xff1f1d1a, 0xff302d29, 0xff9c9384,
      0xffe9d58a, 0xffd9a441, 0xffb5672e, 0xff7b4fa6, 0xff3b66b8, 0xff79aedc },
    { 0xff161618, 0xff1e1e21, 0xff27272b, 0xff35353a, 0xffe6e6e6, 0xff8a8a8f, 0xffe0a04a,
      0xffbdbdbd, 0xff6cc48a, 0xffe7b04b, 0xffe5604f, 0xff101012, 0xff222225, 0xff77777c,
      0xff8c642e, 0xffa17335, 0xffb5813c, 0xffc9c9c9, 0xffdedede, 0xfff2f2f2 },
} };

void expectPalette(const zui::Palette& palette, int theme)
{
    const auto roles = uitest::paletteRoles(palette);
    for (std::size_t r = 0; r < roles.size(); ++r)
        EXPECT_EQ(roles[r].colour.getARGB(), expectedThemes[static_cast<std::size_t>(theme)][r])
            << "theme " << theme << ", role " << roles[r].name;
}

// The framework colour IDs a theme sets, with the role each must carry (index into the
// palette's role order; -1 for transparent black).
struct ColourIdRole
{
    int id;
    int role;
};
constexpr ColourIdRole colourIdRoles[] {
    { 0x1005700, 0 },
    { 0x1000281, 4 },
    { 0x1000100, 2 },
    { 0x1000101, 6 },
    { 0x1000102, 4 },
    { 0x1000103, 0 },
    { 0x1000b00, 2 },
    { 0x1000a00, 4 },
    { 0x1000c00, 3 },
    { 0x1000e00, 5 },
    { 0x1000700, 1 },
    { 0x1000600, 4 },
    { 0x1000601, 4 }, // menu section headers
    { 0x1000900, 6 },
    { 0x1000800, 0 },
    { 0x1001400, 4 },
    { 0x1001700, -1 },
    { 0x1001b00, 2 },
    { 0x1001c00, 4 },
    { 0x1001c10, 3 },
    { 0x1000400, 3 },
    { 0x1001800, 1 },
    { 0x1001810, 4 },
    { 0x1001200, 3 },
    { 0x1001310, 6 },
    // The framework's file dialog: title, path box, file name box, list, highlighted row.
    { 0x1000850, 4 },
    { 0x1000640, 2 },
    { 0x1000641, 4 },
    { 0x1000642, 5 },
    { 0x1000643, 2 },
    { 0x1000644, 4 },
    { 0x1002800, 11 },
    { 0x1002810, 3 },
    { 0x1000540, 6 },
    { 0x1000542, 0 },
    { 0x1000205, 3 },
    { 0x1000206, 6 },
};

void expectColourIds(const zui::DravonLook& look, int theme)
{
    for (const auto& [id, role] : colourIdRoles)
    {
        ASSERT_TRUE(look.isColourSpecified(id)) << std::hex << id;
        const juce::uint32 expected =
            role < 0 ? 0u : expectedThemes[static_cast<std::size_t>(theme)][static_cast<std::size_t>(role)];
        EXPECT_EQ(look.findColour(id).getARGB(), expected) << "theme " << theme << ", colour ID " << std::hex << id;
    }
    // The file names of the framework's dialog lie on the inset, which stays dark in the light
    // theme: they take the colour that reads there.
    EXPECT_EQ(look.findColour(juce::DirectoryContentsDisplayComponent::textColourId), look.palette.textOnInset())
        << "theme " << theme;
}
} // namespace

TEST(DravonLookThemes, FreshLookHasThemeZeroWithItsColourIds)
{
    const zui::DravonLook look;
    EXPECT_EQ(look.theme, 0);
    expectPalette(look.palette, 0);
    expectColourIds(look, 0);
}

TEST(DravonLookThemes, EachThemeFillsThePaletteAndTheColourIds)
{
    zui::DravonLook look;
    for (int theme : { 1, 2, 3, 0, 2 })
    {
        look.setTheme(theme);
        EXPECT_EQ(look.theme, theme);
        expectPalette(look.palette, theme);
        expectColourIds(look, theme);
    }
}

TEST(DravonLookThemes, AnUnknownIndexIsStoredButShowsThemeZero)
{
    zui::DravonLook look;
    for (int index : { 7, -1, 4 })
    {
        look.setTheme(2);
        look.setTheme(index);
        EXPECT_EQ(look.theme, index);
        expectPalette(look.palette, 0);
        expectColourIds(look, 0);
    }
}

TEST(DravonLookThemes, ThemeNames)
{
    EXPECT_EQ(zui::Palette::themeName(0), "Vesk");
    EXPECT_EQ(zui::Palette::themeName(1), "Studio");
    EXPECT_EQ(zui::Palette::themeName(2), "Paper");
    EXPECT_EQ(zui::Palette::themeName(3), "Mono");
    EXPECT_EQ(zui::Palette::themeName(9), "Vesk");
}

TEST(DravonLookThemes, InkOnTheInsetReadsInEveryTheme)
{
    // "Paper" keeps a dark inset under dark text: its text-coloured strokes switch to the
    // near-white panel colour; the dark themes keep their text colour.
    for (int theme = 0; theme < zui::Palette::themeCount; ++theme)
    {
        const zui::Palette p = zui::Palette::forTheme(theme);
        const juce::Colour ink = p.textOnInset();
        EXPECT_EQ(ink, theme == 2 ? p.panel : p.text) << theme;
        EXPECT_GE(zui::Palette::contrastRatio(ink, p.inset), 4.5) << theme;
    }
    // The reference points of the ratio: black on white is 21:1, a colour on itself 1:1.
    EXPECT_NEAR(zui::Palette::contrastRatio(juce::Colours::black, juce::Colours::white), 21.0, 1e-9);
    EXPECT_NEAR(zui::Palette::contrastRatio(juce::Colour(0xff2a2620), juce::Colour(0xff2a2620)), 1.0, 1e-12);
    EXPECT_LT(zui::Palette::contrastRatio(juce::Colour(0xff2a2620), juce::Colour(0xff1f1d1a)), 1.2);
}

TEST(DravonLookThemes, AccentComesFromTheComponentProperty)
{
    zui::DravonLook look;
    look.setTheme(1);
    juce::Component c;
    EXPECT_EQ(look.getAccentColour(c), look.palette.accent);
    const std::pair<int, int> cases[] { { 9, 5 }, { -1, 0 }, { 0, 0 }, { 3, 3 }, { 5, 5 } };
    for (const auto& [value, band] : cases)
    {
        c.getProperties().set("dravon", value);
        EXPECT_EQ(look.getAccentColour(c), look.palette.bands[band]) << value;
    }
}

TEST(DravonLookFonts, ComboBoxTextButtonAndMenuFonts)
{
    zui::DravonLook look;
    juce::ComboBox box;
    const struct
    {
        int height;
        float size;
        bool bold;
    } combos[] { { 30, 13.0f, false }, { 36, 13.0f, false }, { 40, 14.4f, true }, { 60, 16.0f, true } };
    for (const auto& c : combos)
    {
        box.setSize(120, c.height);
        const juce::Font font = look.getComboBoxFont(box);
        EXPECT_NEAR(font.getHeight(), c.size, 1e-4) << c.height;
        EXPECT_EQ(font.isBold(), c.bold) << c.height;
    }

    juce::TextButton button;
    EXPECT_NEAR(look.getTextButtonFont(button, 20).getHeight(), 9.6f, 1e-4);
    EXPECT_NEAR(look.getTextButtonFont(button, 40).getHeight(), 13.0f, 1e-4);
    EXPECT_TRUE(look.getTextButtonFont(button, 40).isBold());
    EXPECT_NEAR(look.getPopupMenuFont().getHeight(), 13.5f, 1e-4);
    EXPECT_FALSE(look.getPopupMenuFont().isBold());
}

TEST(DravonLookFonts, ComboBoxTextSitsLeftOfTheArrow)
{
    zui::DravonLook look;
    juce::ComboBox box;
    box.setSize(200, 40);
    juce::Label label;
    look.positionComboBoxText(box, label);
    EXPECT_EQ(label.getBounds(), juce::Rectangle<int>(6, 0, 176, 40));
    EXPECT_NEAR(label.getFont().getHeight(), 14.4f, 1e-4);
}

//==============================================================================
namespace
{
// A component drawn by the look, on the window background of the theme.
class LookDrawing : public ::testing::Test
{
protected:
    zui::DravonLook look;

    template <typename ComponentType>
    ComponentRender render(ComponentType& c, float scale = 1.0f)
    {
        c.setLookAndFeel(&look);
        ComponentRender result(c, scale, look.palette.background);
        c.setLookAndFeel(nullptr);
        return result;
    }
};
} // namespace

TEST_F(LookDrawing, ButtonFillFollowsToggleStatePrimaryAndEnablement)
{
    const auto& p = look.palette;
    juce::TextButton button;
    button.setSize(120, 40);

    EXPECT_EQ(render(button).pixel(20, 20), p.control);
    EXPECT_EQ(render(button).pixel(60, 0), p.outline); // the 1 px outline on the top row

    button.setToggleState(true, juce::dontSendNotification);
    EXPECT_EQ(render(button).pixel(20, 20), p.accent);
    EXPECT_EQ(render(button).pixel(60, 0), p.accent.brighter(0.25f));

    button.setToggleState(false, juce::dontSendNotification);
    button.getProperties().set("primary", true);
    EXPECT_EQ(render(button).pixel(20, 20), p.accent);

    // Disabled: the fill at 40 % of its alpha over the window.
    button.setEnabled(false);
    const auto dimmed = render(button).pixel(20, 20);
    EXPECT_LE(uitest::colourDistance(dimmed, uitest::over(p.accent.withMultipliedAlpha(0.4f), p.background)), 2);
}

TEST_F(LookDrawing, ButtonCornersAreSixOrTenPixels)
{
    // A 60 px high button: a radius of 6 leaves the pixel at (3, 3) inside the fill, a radius of
    // 10 leaves it outside (on the window background).
    juce::TextButton button;
    button.setSize(120, 60);
    button.setToggleState(true, juce::dontSendNotification);
    EXPECT_EQ(render(button).pixel(4, 4), look.palette.accent);
    button.getProperties().set("primary", true);
    EXPECT_EQ(render(button).pixel(2, 2), look.palette.background);
    EXPECT_EQ(render(button).pixel(6, 6), look.palette.accent);
}

TEST_F(LookDrawing, FilledButtonTextIsPanelInPaperAndBackgroundElsewhere)
{
    juce::TextButton button("MMMM");
    button.setButtonText("MMMM");
    button.setSize(200, 60);
    button.getProperties().set("primary", true); // a 19 px bold font: glyph insides are exact
    const juce::Rectangle<int> textArea(4, 2, 192, 56);
    for (int theme = 0; theme < 4; ++theme)
    {
        look.setTheme(theme);
        const auto& p = look.palette;
        const auto picture = render(button);
        const juce::Colour expected = theme == 2 ? p.panel : p.background;
        const juce::Colour other = theme == 2 ? p.background : p.panel;
        EXPECT_GT(picture.countMatching(textArea, expected, 1), 20) << theme;
        EXPECT_EQ(picture.countMatching(textArea, other, 1), 0) << theme;
    }
}

TEST_F(LookDrawing, DisabledButtonTextIsFaded)
{
    look.setTheme(0);
    const auto& p = look.palette;
    juce::TextButton button("MMMM");
    button.setSize(200, 60);
    button.setEnabled(false);
    button.getProperties().set("primary", true);
    const auto fill = uitest::over(p.accent.withMultipliedAlpha(0.4f), p.background);
    const auto faded = uitest::over(p.background.withMultipliedAlpha(0.45f), fill);
    const auto picture = render(button);
    EXPECT_GT(picture.countMatching({ 4, 2, 192, 56 }, faded, 2), 20);
    EXPECT_EQ(picture.countMatching({ 4, 2, 192, 56 }, p.background, 1), 0);
}

TEST_F(LookDrawing, ToggleSwitchTrackKnobAndLabel)
{
    const auto& p = look.palette;
    juce::ToggleButton toggle("Limiter");
    toggle.setSize(120, 25); // track (1, 5, 28, 15): knob off at x 3..14, on at x 16..27

    auto off = render(toggle);
    EXPECT_EQ(off.pixel(8, 12), p.textDim);  // the knob, left
    EXPECT_EQ(off.pixel(22, 12), p.control); // the empty track
    EXPECT_TRUE(off.hasInk({ 34, 0, 86, 25 }, p.background));

    toggle.setToggleState(true, juce::dontSendNotification);
    auto on = render(toggle);
    EXPECT_EQ(on.pixel(21, 12), p.background); // the knob, right
    EXPECT_EQ(on.pixel(7, 12), p.accent);      // the filled track
}

TEST_F(LookDrawing, NarrowToggleKeepsItsTrackWidthAndMovesTheLabel)
{
    // 20 px wide: the track starts at x = -4 (28 px wide, so it reaches x = 24) and the label
    // starts at x = 24.
    const auto& p = look.palette;
    juce::ToggleButton toggle("On");
    toggle.setSize(20, 25);
    toggle.setToggleState(true, juce::dontSendNotification);
    auto picture = render(toggle);
    EXPECT_EQ(picture.pixel(1, 12), p.accent);
    EXPECT_EQ(picture.pixel(18, 12), p.background); // the knob at x = 11..22
}

TEST_F(LookDrawing, ToggleTooNarrowForItsLabelShowsItUnderTheSwitch)
{
    // 54 x 36: "24dB" (about 34 px at 12 px bold) has 20 px beside the switch, so the switch
    // goes to the top, centred (track x 13..41, y 2..17), and the label under it (y 20..34).
    const auto& p = look.palette;
    juce::ToggleButton toggle("24dB");
    toggle.setSize(54, 36);
    toggle.setToggleState(true, juce::dontSendNotification);
    const auto stacked = render(toggle);
    EXPECT_EQ(stacked.pixel(19, 9), p.accent);     // the track, left of the knob
    EXPECT_EQ(stacked.pixel(33, 9), p.background); // the knob at x 28..39
    EXPECT_EQ(stacked.pixel(5, 9), p.background);  // nothing beside the switch
    const int labelInk = stacked.countInk({ 0, 20, 54, 14 }, p.background);
    EXPECT_GT(labelInk, 0);

    // The same label drawn where it fits has about the same ink: it is not cut short.
    toggle.setSize(120, 36);
    const auto wide = render(toggle);
    const int wideInk = wide.countInk({ 34, 0, 86, 36 }, p.background);
    EXPECT_NEAR(labelInk, wideInk, wideInk / 10);

    // Too low to stack: the label stays beside the switch, as every toggle that fits.
    toggle.setSize(54, 22);
    const auto low = render(toggle);
    EXPECT_EQ(low.pixel(7, 11), p.accent);
}

TEST_F(LookDrawing, ComboBoxFillAndArrow)
{
    const auto& p = look.palette;
    juce::ComboBox box;
    box.setSize(160, 30);
    auto picture = render(box);
    EXPECT_EQ(picture.pixel(20, 4), p.control);
    EXPECT_EQ(picture.pixel(146, 14), p.textDim); // inside the arrow (144..152 at its top)
    EXPECT_EQ(picture.pixel(80, 0), p.outline);
}

//==============================================================================
namespace
{
// A bare slider drawn by the look: 100 x 100 gives a dial of 94 px centred at (50, 50) with
// the arcs' centre line at radius 44.5.
class RotaryDrawing : public LookDrawing
{
protected:
    juce::Slider slider { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox };

    void SetUp() override
    {
        slider.setRotaryParameters(1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi,
                                   true);
        slider.setRange(-1.0, 1.0);
        slider.setSize(100, 100);
    }

    // Colour on the arc at `angle` radians clockwise from twelve o'clock.
    static juce::Colour arcAt(const ComponentRender& r, float angle)
    {
        return r.pixelAt({ 50.0f + 44.5f * std::sin(angle), 50.0f - 44.5f * std::cos(angle) });
    }
};

constexpr float twelve = 2.0f * juce::MathConstants<float>::pi;
} // namespace

TEST_F(RotaryDrawing, PlainKnobArcGrowsFromTheStart)
{
    const auto& p = look.palette;
    slider.setValue(0.0); // the middle
    auto picture = render(slider);
    EXPECT_EQ(arcAt(picture, twelve - 1.5f), p.accent);
    EXPECT_EQ(arcAt(picture, twelve + 1.5f), p.outline);

    slider.setValue(1.0);
    picture = render(slider);
    EXPECT_EQ(arcAt(picture, twelve + 1.5f), p.accent);
}

TEST_F(RotaryDrawing, BipolarKnobArcStartsAtTheMiddle)
{
    const auto& p = look.palette;
    slider.getProperties().set("bipolar", true);

    slider.setValue(0.0); // no arc at all: from the origin to the origin
    auto picture = render(slider);
    for (float angle : { -2.0f, -0.3f, 0.3f, 2.0f })
        EXPECT_EQ(arcAt(picture, twelve + angle), p.outline) << angle;

    slider.setValue(-1.0); // the left half
    picture = render(slider);
    EXPECT_EQ(arcAt(picture, twelve - 2.0f), p.accent);
    EXPECT_EQ(arcAt(picture, twelve - 0.3f), p.accent);
    EXPECT_EQ(arcAt(picture, twelve + 0.3f), p.outline);
}

TEST_F(RotaryDrawing, AccentPropertyAndDisabledDial)
{
    const auto& p = look.palette;
    slider.getProperties().set("dravon", 4);
    slider.setValue(1.0);
    EXPECT_EQ(arcAt(render(slider), twelve), p.bands[4]);

    slider.setEnabled(false); // the faded value arc over the track arc
    const auto faded = uitest::over(p.bands[4].withMultipliedAlpha(0.35f), p.outline);
    EXPECT_LE(uitest::colourDistance(arcAt(render(slider), twelve), faded), 2);
}

//==============================================================================
namespace
{
// A vertical fader 24 x 224: the framework keeps its thumb 12 px inside, so the look gets
// (0, 12, 24, 200): track from y 18 to 206, middle 112, centre x 12.
class FaderDrawing : public LookDrawing
{
protected:
    juce::Slider slider { juce::Slider::LinearVertical, juce::Slider::NoTextBox };

    void SetUp() override
    {
        slider.setRange(-12.0, 12.0);
        slider.setSize(24, 224);
    }
};
} // namespace

TEST_F(FaderDrawing, AtTheMiddleTheBarIsEmpty)
{
    const auto& p = look.palette;
    slider.setValue(0.0);
    auto picture = render(slider);
    EXPECT_EQ(picture.pixel(11, 60), p.outline);
    EXPECT_EQ(picture.pixel(11, 170), p.outline);
}

TEST_F(FaderDrawing, AtTheTopTheBarRunsFromTheMiddleUp)
{
    const auto& p = look.palette;
    slider.getProperties().set("dravon", 2);
    slider.setValue(12.0);
    auto picture = render(slider);
    EXPECT_EQ(picture.pixel(11, 60), p.bands[2]);
    EXPECT_EQ(picture.pixel(11, 108), p.bands[2]);
    EXPECT_EQ(picture.pixel(11, 170), p.outline);
    EXPECT_EQ(picture.pixel(12, 18), p.control.brighter(0.25f)); // the thumb at the top of the track

    slider.setValue(-6.0);
    picture = render(slider);
    EXPECT_EQ(picture.pixel(11, 140), p.bands[2]);
    EXPECT_EQ(picture.pixel(11, 60), p.outline);
}

TEST_F(FaderDrawing, OtherLinearStylesAreTheFrameworks)
{
    // The transport's position bar: its value bar drawn by the framework with the theme's
    // slider colours.
    juce::Slider bar(juce::Slider::LinearBar, juce::Slider::NoTextBox);
    bar.setRange(0.0, 1.0);
    bar.setValue(1.0);
    bar.setSize(200, 12);
    auto picture = render(bar);
    EXPECT_EQ(uitest::nearestRole(look.palette, picture, { 20, 3, 160, 6 }), "accent");
}

TEST_F(LookDrawing, BarSliderShowsItsTrackBesideTheValueInEveryTheme)
{
    // The transport's position bar, 200 x 8 on the transport card: the framework keeps a 1 px
    // border, so the track runs from x 1 to 199 and y 1.5 to 6.5. Before playback (0) the
    // whole track shows; at 0.5 the accent bar fills the left half of it.
    juce::Slider bar(juce::Slider::LinearBar, juce::Slider::NoTextBox);
    bar.setRange(0.0, 1.0);
    bar.setSize(200, 8);
    const struct
    {
        double value;
        int barEnd; // x where the value bar gives way to the track
    } positions[] { { 0.0, 1 }, { 0.5, 100 } };

    bar.setLookAndFeel(&look);
    for (int theme = 0; theme < zui::Palette::themeCount; ++theme)
    {
        look.setTheme(theme);
        const auto& p = look.palette;
        for (const auto& position : positions)
        {
            bar.setValue(position.value, juce::dontSendNotification);
            const ComponentRender picture(bar, 2.0f, p.panel);
            const juce::String where = zui::Palette::themeName(theme) + " at " + juce::String(position.value);
            for (int x : { position.barEnd + 20, 150, 190 })
            {
                const juce::Colour track = picture.pixel(x, 4);
                EXPECT_LE(uitest::colourDistance(track, p.outline), 1) << where << ", x " << x;
                EXPECT_GE(uitest::colourDistance(track, p.panel), 20) << where << ", x " << x;
            }
            if (position.barEnd > 20)
            {
                EXPECT_EQ(picture.pixel(position.barEnd - 20, 4), p.accent) << where;
            }
            // Nothing outside the track: the card shows above and below it.
            EXPECT_EQ(picture.pixel(150, 0), p.panel) << where;
            EXPECT_EQ(picture.pixel(150, 7), p.panel) << where;
        }

        // Full, the value bar keeps the track's rounded corners (radius 2 around the track's
        // corners at x 1 and 199, y 1.5 and 6.5): half a pixel in from each corner, well outside
        // the rounding, the card shows, where the framework's square bar would put the accent.
        bar.setValue(1.0, juce::dontSendNotification);
        const ComponentRender full(bar, 4.0f, p.panel);
        const juce::String where = zui::Palette::themeName(theme) + " full";
        EXPECT_EQ(full.pixelAt({ 100.0f, 4.0f }), p.accent) << where;
        for (const auto corner : { juce::Point<float>(1.2f, 1.7f), juce::Point<float>(198.8f, 1.7f),
                                   juce::Point<float>(1.2f, 6.3f), juce::Point<float>(198.8f, 6.3f) })
            EXPECT_LE(uitest::colourDistance(full.pixelAt(corner), p.panel), 2) << where << " at " << corner.toString();
    }
    bar.setLookAndFeel(nullptr);
}

TEST_F(LookDrawing, SelectedTextInTheFileNameBoxReadsInEveryTheme)
{
    // The framework's save dialog opens with its proposed name selected. Rendered here the box
    // has no keyboard focus, and the framework paints the selection at half strength; with the
    // focus it paints it whole, over the box's own background.
    juce::FileBrowserComponent browser(
        juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
        juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("Mix (Vesk master).wav"), nullptr,
        nullptr);
    browser.setLookAndFeel(&look);
    browser.setSize(600, 400);
    juce::TextEditor* nameBox = nullptr;
    for (auto* child : browser.getChildren())
        if (auto* box = dynamic_cast<juce::TextEditor*>(child))
            nameBox = box;
    ASSERT_NE(nameBox, nullptr);

    for (int theme = 0; theme < zui::Palette::themeCount; ++theme)
    {
        SCOPED_TRACE(zui::Palette::themeName(theme).toStdString());
        look.setTheme(theme);
        browser.sendLookAndFeelChange();
        nameBox->setText(uitest::twoBlocks());
        nameBox->selectAll();
        const juce::Colour boxBackground = nameBox->findColour(juce::TextEditor::backgroundColourId);
        const ComponentRender picture(*nameBox, 4.0f, boxBackground);
        const auto drawn = uitest::selectedTextColours(picture);
        ASSERT_TRUE(drawn.has_value());
        EXPECT_GE(zui::Palette::contrastRatio(drawn->text, drawn->selection), 4.5)
            << drawn->text.toDisplayString(false) << " on " << drawn->selection.toDisplayString(false);
        const juce::Colour focusedSelection =
            uitest::over(nameBox->findColour(juce::TextEditor::highlightColourId), boxBackground);
        EXPECT_GE(zui::Palette::contrastRatio(drawn->text, focusedSelection), 4.5)
            << drawn->text.toDisplayString(false) << " on " << focusedSelection.toDisplayString(false);
        // And the selection shows: it stands out from the box around it.
        EXPECT_GE(uitest::colourDistance(drawn->selection, boxBackground), 10);
    }
    browser.setLookAndFeel(nullptr);
}

TEST_F(LookDrawing, TheFileDialogsFolderUpArrowReadsOnItsButtonInEveryTheme)
{
    // The framework's dialog makes its browser before the editor's look reaches it, and makes
    // the button again when it does.
    juce::FileBrowserComponent browser(
        juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
        juce::File::getSpecialLocation(juce::File::tempDirectory), nullptr, nullptr);
    browser.setSize(600, 400);
    browser.setLookAndFeel(&look);

    for (int theme = 0; theme < zui::Palette::themeCount; ++theme)
    {
        SCOPED_TRACE(zui::Palette::themeName(theme).toStdString());
        look.setTheme(theme);
        browser.sendLookAndFeelChange();
        juce::Component* goUp = nullptr;
        for (auto* child : browser.getChildren())
            if (dynamic_cast<juce::DrawableButton*>(child) != nullptr)
                goUp = child;
        ASSERT_NE(goUp, nullptr);
        ASSERT_TRUE(goUp->isEnabled()); // the temporary folder has a parent
        ASSERT_GE(goUp->getWidth(), 12);

        // As painted: the arrow's core at the button's centre, the button's fill around it.
        const ComponentRender picture(browser, 4.0f, look.palette.panel);
        const auto area = goUp->getBounds();
        const auto fill = picture.dominantColour(area.reduced(2));
        const auto arrow = picture.pixelAt(area.getCentre().toFloat());
        EXPECT_EQ(fill, look.palette.control);
        EXPECT_GE(zui::Palette::contrastRatio(arrow, fill), 3.0)
            << arrow.toDisplayString(false) << " on " << fill.toDisplayString(false);
    }
    browser.setLookAndFeel(nullptr);
}
