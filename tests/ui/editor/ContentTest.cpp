/*
 * Tests for the editor's main content. Each test builds a processor and an editor with the stored
 * scale and style removed, so the content sits on its 1280×820 design canvas. The tests check
 * layout rectangles, button texts and tooltips, tab-driven page switching and the spectrum view's
 * two modes against fixed values. Rendered pixels are compared with palette colours in every
 * theme. `snapshot` switches the theme, pushes the change to every component and renders the
 * content at scale 1, so picture coordinates equal layout coordinates.
 */
#include "processor/DravonAudioProcessor.h"
#include "tests/ui/support/ComponentRender.h"
#include "tests/ui/support/PaletteRoles.h"
#include "ui/editor/DravonAudioProcessorEditor.h"
#include "ui/editor/DravonContent.h"

#include <gtest/gtest.h>

namespace
{
using uitest::ComponentRender;

// The editor as a host opens it, its content at the design size.
class Content : public ::testing::Test
{
protected:
    Content()
    {
        // Saved scale and style values would change the size or theme that every rectangle and
        // colour below is written for, so both are removed before the editor exists.
        processor.getSettings().removeValue("scale");
        processor.getSettings().removeValue("style");
        editor = std::make_unique<DravonAudioProcessorEditor>(processor, processor, std::nullopt);
    }

    DravonContent& content() { return editor->getContent(); }
    zui::DravonLook& look() { return editor->getLook(); }

    // The content in a theme, written as a PNG when VESK_UI_SNAPSHOTS names a folder.
    ComponentRender snapshot(int theme, const juce::String& name)
    {
        look().setTheme(theme);
        // setTheme only changes the look; sending the look-and-feel change lets each component
        // pick up the new palette before the render.
        editor->sendLookAndFeelChange();
        // Rendering at scale 1 keeps picture pixels equal to the layout coordinates used by the
        // tests, e.g. the tab at x 20 is sampled at x 28.
        ComponentRender render(content(), 1.0f, look().palette.background);
        const auto folder = juce::SystemStats::getEnvironmentVariable("VESK_UI_SNAPSHOTS", {});
        if (folder.isNotEmpty())
        {
            // The snapshot folder may not exist yet, so it is created before the PNG is written.
            juce::File(folder).createDirectory();
            render.writePng(
                juce::File(folder).getChildFile(name + "-" + zui::Palette::themeName(theme).toLowerCase() + ".png"));
        }
        return render;
    }

    // Declared before the editor, so it is destroyed after it; the editor is built from references
    // to this processor.
    DravonAudioProcessor processor;
    std::unique_ptr<DravonAudioProcessorEditor> editor;
};

// The colour of a linear gradient through the six band colours, computed channel by channel
// at fraction t.
juce::Colour bandGradientAt(const zui::Palette& p, double t)
{
    // The gradient has five segments between six colours. For t = 0.5, t·5 = 2.5 gives k = 2 and f
    // = 0.5, halfway from bands[2] to bands[3]. The clamp to 4 keeps t = 1 at k = 4, f = 1, which
    // is bands[5], instead of reading bands[6].
    const int k = juce::jlimit(0, 4, static_cast<int>(t * 5.0));
    const double f = t * 5.0 - k;
    // The cast truncates, so adding 0.5 rounds to nearest: a = 10, b = 21, f = 0.5 gives 15.5 +
    // 0.5, which becomes 16.
    const auto mix = [f](juce::uint8 a, juce::uint8 b) { return static_cast<juce::uint8>(a + (b - a) * f + 0.5); };
    const auto a = p.bands[k], b = p.bands[k + 1];
    return juce::Colour(mix(a.getRed(), b.getRed()), mix(a.getGreen(), b.getGreen()), mix(a.getBlue(), b.getBlue()));
}
} // namespace

TEST_F(Content, LayoutOnTheDesignCanvas)
{
    auto& c = content();
    // The design canvas; every other rectangle here assumes this size at scale 1.
    EXPECT_EQ(c.getBounds(), juce::Rectangle<int>(0, 0, 1280, 820));
    EXPECT_EQ(c.getBrandArea(), juce::Rectangle<int>(20, 18, 200, 60));
    EXPECT_EQ(c.getTransportArea(), juce::Rectangle<int>(220, 18, 642, 60));
    EXPECT_EQ(c.getSongInfoArea(), juce::Rectangle<int>(496, 27, 202, 22));

    // Each case carries a label so a failing comparison names the component it concerns.
    const struct
    {
        const char* what;
        juce::Component& component;
        juce::Rectangle<int> bounds;
    } cases[] {
        { "cog", c.cogButton, { 1212, 24, 48, 48 } },
        { "A / B", c.abButton, { 1116, 18, 84, 60 } },
        { "reference card", c.refCard, { 874, 18, 230, 60 } },
        { "Live", c.liveButton, { 230, 27, 58, 42 } },
        { "Song", c.songButton, { 290, 27, 58, 42 } },
        { "Play", c.playButton, { 360, 27, 64, 42 } },
        { "Loop", c.loopButton, { 428, 27, 56, 42 } },
        { "Export", c.exportButton, { 780, 27, 72, 42 } },
        { "Load", c.loadButton, { 712, 27, 62, 42 } },
        { "position", c.positionSlider, { 496, 57, 202, 8 } },
        { "meter panel", c.meterPanel, { 880, 94, 380, 424 } },
        { "coach panel", c.coachPanel, { 880, 532, 380, 270 } },
        { "spectrum view", c.spectrumView, { 20, 94, 844, 330 } },
        { "Balance", c.balanceButton, { 766, 104, 86, 28 } },
        { "Spectrum", c.spectrumButton, { 676, 104, 86, 28 } },
    };
    for (const auto& item : cases)
        EXPECT_EQ(item.component.getBounds(), item.bounds) << item.what;

    // Tabs are 162 wide at a 170 step (an 8 px gap), so the fifth ends at 862, inside the 844-wide
    // page column that ends at 864.
    const int tabX[] { 20, 190, 360, 530, 700 };
    for (int i = 0; i < DravonContent::pageCount; ++i)
    {
        EXPECT_EQ(c.tabButtons[i]->getBounds(), juce::Rectangle<int>(tabX[i], 436, 162, 44)) << i;
        // All pages share one rectangle; only their visibility decides which one shows.
        EXPECT_EQ(c.pages[static_cast<size_t>(i)]->getBounds(), juce::Rectangle<int>(20, 492, 844, 310)) << i;
    }
}

TEST_F(Content, ButtonsTextsAndTooltips)
{
    auto& c = content();
    const struct
    {
        juce::Button& button;
        const char* text;
        const char* tooltip;
    } cases[] {
        { c.liveButton, "Live", "Master whatever your DAW plays into Vesk" },
        { c.songButton, "Song", "Play a song file through Vesk instead of the live input" },
        { c.playButton, "Play", "" },
        { c.loopButton, "Loop", "Loop the song" },
        { c.loadButton, "Load", "Load a song to master (or drop one on the window)" },
        { c.exportButton, "Export", "Render the loaded song through Vesk to a WAV file" },
        { c.abButton, "A / B", "Hear your unmastered mix at the same loudness, so you judge tone, not volume" },
        { c.spectrumButton, "Spectrum", "" },
        { c.balanceButton, "Balance", "" },
    };
    for (const auto& item : cases)
    {
        EXPECT_EQ(item.button.getButtonText(), item.text);
        EXPECT_EQ(item.button.getTooltip(), item.tooltip) << item.text;
        // None of these buttons toggles itself on click, so the toggle states seen in later tests
        // are set by the content's own handlers.
        EXPECT_FALSE(item.button.getClickingTogglesState()) << item.text;
        EXPECT_TRUE(item.button.isVisible()) << item.text;
    }
    EXPECT_EQ(c.cogButton.getName(), "Settings");
    EXPECT_EQ(c.cogButton.getTooltip(), "Look, window size and meters");

    const char* tabs[] { "ASSIST", "TONE & EQ", "DYNAMICS", "OUTPUT", "SPACE" };
    for (int i = 0; i < DravonContent::pageCount; ++i)
        EXPECT_EQ(c.tabButtons[i]->getButtonText(), tabs[i]);

    EXPECT_EQ(c.positionSlider.getSliderStyle(), juce::Slider::LinearBar);
    EXPECT_EQ(c.positionSlider.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ(c.positionSlider.getMinimum(), 0.0);
    EXPECT_EQ(c.positionSlider.getMaximum(), 1.0);
    EXPECT_EQ(c.positionSlider.getInterval(), 0.0);
}

TEST_F(Content, OpensOnTheAssistPageAndATabShowsExactlyItsPage)
{
    auto& c = content();
    const auto expectShown = [&c](int shown) {
        EXPECT_EQ(c.getShownPage(), shown);
        for (int k = 0; k < DravonContent::pageCount; ++k)
        {
            EXPECT_EQ(c.pages[static_cast<size_t>(k)]->isVisible(), k == shown) << k;
            EXPECT_EQ(c.tabButtons[k]->getToggleState(), k == shown) << k;
        }
    };
    expectShown(0);
    // The repeated 4 checks that clicking the shown tab keeps it shown. The final 3 leaves a known
    // page for the out-of-range call below.
    for (const int tab : { 1, 4, 4, 2, 0, 3 })
    {
        uitest::click(*c.tabButtons[tab]);
        expectShown(tab);
    }
    // Index 9 is past pageCount (5), so the page from the last click, 3, must remain.
    c.showPage(9); // not a page: the shown page stays
    expectShown(3);
}

TEST_F(Content, ViewButtonsSwitchTheSpectrumViewAndLieAboveIt)
{
    auto& c = content();
    // Mode 0 is the spectrum and mode 1 the balance display, matching which view button is toggled
    // on.
    EXPECT_EQ(c.spectrumView.mode, 0);
    EXPECT_TRUE(c.spectrumButton.getToggleState());
    uitest::click(c.balanceButton);
    EXPECT_EQ(c.spectrumView.mode, 1);
    EXPECT_TRUE(c.balanceButton.getToggleState());
    EXPECT_FALSE(c.spectrumButton.getToggleState());
    uitest::click(c.spectrumButton);
    EXPECT_EQ(c.spectrumView.mode, 0);

    // A click at either button reaches the button, not the view under it.
    editor->setVisible(true);
    // getComponentAt returns the frontmost child under the point, so this holds only if both
    // buttons lie in front of the spectrum view that covers them.
    EXPECT_EQ(c.getComponentAt(c.balanceButton.getBounds().getCentre()), &c.balanceButton);
    EXPECT_EQ(c.getComponentAt(c.spectrumButton.getBounds().getCentre()), &c.spectrumButton);
}

TEST_F(Content, EveryPageInEveryThemeOnTheWindowBackground)
{
    auto& c = content();
    const char* pageNames[] { "assist", "tone", "dynamics", "output", "space" };
    // Every theme is combined with every page; each pair is rendered and, when the environment
    // asks, written as its own snapshot.
    for (int theme = 0; theme < zui::Palette::themeCount; ++theme)
        for (int page = 0; page < DravonContent::pageCount; ++page)
        {
            c.showPage(page);
            const auto picture = snapshot(theme, juce::String("content-") + pageNames[page]);
            const auto& p = look().palette;
            const auto context = juce::String(pageNames[page]) + " in " + zui::Palette::themeName(theme);

            // Window background at the four corners and between the header and the view.
            for (const auto point : { juce::Point<int>(3, 3), juce::Point<int>(1276, 3), juce::Point<int>(3, 816),
                                      juce::Point<int>(1276, 816), juce::Point<int>(600, 86) })
                EXPECT_EQ(picture.pixel(point.x, point.y), p.background) << context << " " << point.toString();

            // The selected tab filled with the accent, the others with the control colour.
            for (int tab = 0; tab < DravonContent::pageCount; ++tab)
            {
                const auto tabBounds = c.tabButtons[tab]->getBounds();
                // The sample point is 8 px in from the tab's left edge at its vertical centre,
                // away from the label text, so it sees only the fill.
                EXPECT_EQ(picture.pixel(tabBounds.getX() + 8, tabBounds.getCentreY()),
                          tab == page ? p.accent : p.control)
                    << context << " tab " << tab;
            }

            // The page is on its card, the spectrum view on its inset.
            EXPECT_EQ(picture.pixel(40, 790), p.panel) << context;
            // The point (40, 412) lies inside the spectrum view (y 94 to 424) near its bottom,
            // clear of the plot's content.
            EXPECT_EQ(picture.pixel(40, 412), p.inset) << context;

            // The transport card and the brand mark.
            EXPECT_EQ(picture.pixel(224, 48), p.panel) << context;
            // x 220 is the transport area's left edge, so it shows the card's outline, while x 224
            // just inside shows its panel fill.
            EXPECT_EQ(picture.pixel(220, 48), p.outline) << context;
            EXPECT_EQ(picture.pixel(26, 48), p.background) << context;                      // inside the mark's ring
            EXPECT_GT(picture.countInk({ 76, 22, 124, 36 }, p.background), 200) << context; // the name
            EXPECT_GT(picture.countMatching({ 77, 54, 120, 14 }, p.textDim, 40), 5) << context;

            // The meter panel and the coach panel on their cards; with nothing measured the
            // coach says there is nothing to fix.
            EXPECT_EQ(picture.pixel(886, 300), p.panel) << context;
            EXPECT_EQ(picture.pixel(886, 700), p.panel) << context;
            // With nothing measured the readouts show placeholder text in the dim colour, so dim
            // pixels must appear in the meter panel's top strip.
            EXPECT_GT(picture.countMatching({ 896, 108, 348, 60 }, p.textDim, 40), 20) << context; // "--.-"
            EXPECT_GT(picture.countMatching({ 896, 580, 348, 202 }, p.textDim, 40), 50) << context;
        }

    // On the Assist page MASTER IT is dimmed until there is a song or a capture: its fill is
    // the accent at 40 % over the page's card.
    c.showPage(0);
    const auto assist = snapshot(0, "content-assist-check");
    const auto& p = look().palette;
    // The button's bounds are relative to its page, which sits at (20, 492) on the content, so
    // they are shifted into picture coordinates.
    const auto master = c.assistPage.masterItButton.getBounds().translated(20, 492);
    // The expected fill is the accent at 40 % alpha composited over the panel, with a distance of
    // 2 allowed for blending rounding.
    EXPECT_LE(uitest::colourDistance(assist.pixel(master.getX() + 8, master.getY() + 8),
                                     uitest::over(p.accent.withMultipliedAlpha(0.4f), p.panel)),
              2);
}

TEST_F(Content, BrandMarkRingRunsThroughTheBandColours)
{
    const auto picture = snapshot(0, "content-brand");
    const auto& p = look().palette;
    // The ring from the mark's top-left (21, 27) to its bottom-right (63, 69): at a point on the
    // ring the gradient sits at the point's projection on that diagonal.
    const auto ringAt = [](float x, float y) { return ((x - 21.0f) + (y - 27.0f)) / 84.0f; };
    // These are the ring's left, top, right and bottom points. For (42, 28), pixel centre (42.5,
    // 28.5) projects to (21.5 + 1.5) / 84 ≈ 0.274. That gives t·5 ≈ 1.37, so the colour lies
    // between bands[1] and bands[2]. The divisor 84 is the full diagonal sum, so the bottom-right
    // corner (63, 69) reaches 1.
    for (const auto point :
         { juce::Point<int>(22, 48), juce::Point<int>(42, 28), juce::Point<int>(62, 48), juce::Point<int>(42, 68) })
    {
        // Adding 0.5 samples the pixel's centre, where the renderer evaluates the gradient for
        // that pixel.
        const auto expected =
            bandGradientAt(p, ringAt(static_cast<float>(point.x) + 0.5f, static_cast<float>(point.y) + 0.5f));
        // A tolerance of 6 allows for antialiasing along the ring's stroke.
        EXPECT_LE(uitest::colourDistance(picture.pixel(point.x, point.y), expected), 6) << point.toString();
    }
    // The initial inside the ring.
    EXPECT_GT(picture.countInk({ 30, 36, 24, 24 }, p.background), 30);
}
