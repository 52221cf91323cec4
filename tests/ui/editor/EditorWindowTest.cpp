#include "processor/DravonAudioProcessor.h"
#include "tests/ui/support/ComponentRender.h"
#include "tests/ui/support/SelectedText.h"
#include "ui/editor/DravonAudioProcessorEditor.h"
#include "ui/editor/ScreenLayout.h"
#include "ui/editor/StandaloneWindowPlace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <malloc.h>
#include <optional>
#include <thread>
#include <typeinfo>

namespace
{
using Area = std::optional<juce::Rectangle<int>>;

class EditorWindow : public ::testing::Test
{
protected:
    EditorWindow()
    {
        // Every processor reads the one settings file of the test's home: start clean.
        settings().removeValue("scale");
        settings().removeValue("style");
    }
    ~EditorWindow() override
    {
        settings().removeValue("scale");
        settings().removeValue("style");
        settings().saveIfNeeded();
    }

    SettingsFile& settings() { return processor.getSettings(); }

    static Area userArea(int width, int height) { return juce::Rectangle<int>(0, 0, width, height); }

    DravonAudioProcessor processor;
};

// A short stereo file of a sine in a format JUCE can write, in a temporary folder.
juce::File writeAudioFile(const juce::File& file, juce::AudioFormat& format)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    if (!stream->openedOk())
        return {};
    std::unique_ptr<juce::AudioFormatWriter> writer(format.createWriterFor(stream.get(), 44100.0, 2, 16, {}, 0));
    if (writer == nullptr)
        return {};
    stream.release();                              // the writer owns it now
    juce::AudioBuffer<float> buffer(2, 3 * 44100); // long enough to be analysed
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto v =
            0.25f * static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * 440.0 * i / 44100.0));
        buffer.setSample(0, i, v);
        buffer.setSample(1, i, v);
    }
    writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples());
    return file;
}

// Waits until no load is running any more.
bool loadsFinish(DravonAudioProcessor& processor)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (processor.jobs.songLoading.load() || processor.jobs.referenceLoading.load())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
} // namespace

//==============================================================================
TEST_F(EditorWindow, AutomaticScaleFromTheUserArea)
{
    const struct
    {
        const char* what;
        Area area;
        double scale;
        int width, height;
    } cases[] {
        { "1920 x 1040", userArea(1920, 1040), 1.15, 1472, 943 },
        { "1366 x 728", userArea(1366, 728), (728.0 - 90.0) / 820.0, 996, 638 },
        { "1280 x 680", userArea(1280, 680), (680.0 - 90.0) / 820.0, 921, 590 },
        { "narrow and tall", userArea(1000, 1400), (1000.0 - 60.0) / 1280.0, 940, 602 },
        { "tiny", userArea(640, 480), 0.6, 768, 492 },
        { "no main display", std::nullopt, 1.15, 1472, 943 },
    };
    for (const auto& c : cases)
    {
        EXPECT_NEAR(DravonAudioProcessorEditor::chooseScale(0.0, c.area), c.scale, 1e-12) << c.what;
        DravonAudioProcessorEditor editor(processor, processor, c.area);
        EXPECT_EQ(editor.getWidth(), c.width) << c.what;
        EXPECT_EQ(editor.getHeight(), c.height) << c.what;
        EXPECT_FALSE(settings().containsKey("scale")) << c.what << ": building the window writes no scale";
    }
}

TEST_F(EditorWindow, StoredScaleIsUsedOnlyInsideItsRange)
{
    // On a screen where the largest window fits; the automatic choice there is 1.15.
    const struct
    {
        const char* stored;
        int width, height;
    } cases[] {
        { "1.6", 2048, 1312 }, { "0.6", 768, 492 },   { "1.3", 1664, 1066 }, { "0.75", 960, 615 },
        { "1.61", 1472, 943 }, { "0.59", 1472, 943 }, { "0", 1472, 943 },    { "-1.2", 1472, 943 },
        { "nan", 1472, 943 },  { "inf", 1472, 943 },  { "-inf", 1472, 943 }, { "1e400", 1472, 943 },
        { "big", 1472, 943 },  { "", 1472, 943 },
    };
    for (const auto& c : cases)
    {
        settings().setValue("scale", c.stored);
        {
            DravonAudioProcessorEditor editor(processor, processor, userArea(2560, 1440));
            EXPECT_EQ(editor.getWidth(), c.width) << c.stored;
            EXPECT_EQ(editor.getHeight(), c.height) << c.stored;
        }
        EXPECT_EQ(settings().getValue("scale"), c.stored) << "left as it was";
    }
}

TEST_F(EditorWindow, AStoredScaleTooLargeForTheScreenComesDownToTheLargestThatFits)
{
    // The window must leave 60 px of the user area's width and 90 px of its height free, as the
    // automatic choice does; a scale that fits is used as it was stored.
    const struct
    {
        const char* stored;
        Area area;
        int width, height;
    } cases[] {
        // 950 / 820 decides: 1483 x 950.
        { "1.49", userArea(1920, 1040), 1483, 950 },
        { "1.6", userArea(1920, 1040), 1483, 950 },
        { "1.3", userArea(1920, 1040), 1483, 950 },
        { "1.0", userArea(1920, 1040), 1280, 820 },
        { "1.15", userArea(1920, 1040), 1472, 943 },
        // Exactly the free margins left: used as stored.
        { "1.5", userArea(1980, 1320), 1920, 1230 },
        // A narrow screen: its width decides, 940 / 1280.
        { "1.0", userArea(1000, 1400), 940, 602 },
        // Never below the smallest window, however small the screen.
        { "1.0", userArea(640, 480), 768, 492 },
        { "0.6", userArea(640, 480), 768, 492 },
        // No main display known: nothing to fit.
        { "1.49", std::nullopt, 1907, 1222 },
    };
    for (const auto& c : cases)
    {
        const juce::String what =
            juce::String(c.stored) + " on " + (c.area.has_value() ? c.area->toString() : juce::String("no display"));
        settings().setValue("scale", c.stored);
        {
            DravonAudioProcessorEditor editor(processor, processor, c.area);
            EXPECT_EQ(editor.getWidth(), c.width) << what;
            EXPECT_EQ(editor.getHeight(), c.height) << what;
            if (c.area.has_value() && c.width > 768)
            {
                EXPECT_LE(editor.getWidth(), c.area->getWidth() - 60) << what;
                EXPECT_LE(editor.getHeight(), c.area->getHeight() - 90) << what;
            }
        }
        EXPECT_EQ(settings().getValue("scale"), c.stored) << what << ": opening the window writes no scale";
    }
}

// A laptop's 1366 x 768 main display with a 2560 x 1440 screen to its right, each with a
// task bar along its bottom.
juce::Displays::Display display(bool isMain, juce::Rectangle<int> total)
{
    juce::Displays::Display d {};
    d.isMain = isMain;
    d.totalArea = total;
    d.userArea = total.withTrimmedBottom(40);
    d.scale = 1.0;
    d.dpi = 96.0;
    return d;
}

const auto laptop = display(true, { 0, 0, 1366, 768 });
const auto large = display(false, { 1366, 0, 2560, 1440 });

ScreenLayout bothScreens(juce::Point<int> pointer) { return { { laptop, large }, pointer }; }

TEST_F(EditorWindow, TheWindowFitsTheScreenUnderThePointer)
{
    // The display under the pointer, or the nearest one when the pointer is on neither.
    const struct
    {
        const char* what;
        juce::Point<int> pointer;
        Area expected;
    } places[] {
        { "on the laptop", { 700, 400 }, laptop.userArea },
        { "on the large screen", { 2000, 900 }, large.userArea },
        { "on the large screen's first column", { 1366, 0 }, large.userArea },
        { "below the laptop, nearer to it", { 600, 1000 }, laptop.userArea },
        { "below the laptop, nearer to the large screen", { 1360, 1400 }, large.userArea },
        { "left of everything", { -500, 100 }, laptop.userArea },
    };
    for (const auto& place : places)
        EXPECT_EQ(bothScreens(place.pointer).userAreaUnderPointer(), place.expected) << place.what;
    EXPECT_EQ(ScreenLayout {}.userAreaUnderPointer(), std::nullopt) << "no display";

    // A stored 1.3 opens as stored with the pointer on the large screen and comes down to fit
    // the laptop with the pointer there, the main display either way.
    settings().setValue("scale", "1.3");
    const struct
    {
        juce::Point<int> pointer;
        int width, height;
    } openings[] {
        { { 2000, 900 }, 1664, 1066 }, { { 700, 400 }, 996, 638 }, // (728 - 90) / 820 decides
    };
    for (const auto& opening : openings)
    {
        DravonAudioProcessorEditor editor(processor, processor, [&] { return bothScreens(opening.pointer); });
        EXPECT_EQ(editor.getWidth(), opening.width) << opening.pointer.toString();
        EXPECT_EQ(editor.getHeight(), opening.height) << opening.pointer.toString();
    }
    EXPECT_EQ(settings().getValue("scale"), "1.3") << "opening the window writes no scale";
}

TEST_F(EditorWindow, OpeningKeepsTheUsersSize)
{
    // A stored 1.5 on a 1920 x 1080 screen opens fitted, at 990 / 820 (1545 x 990). A host that
    // then sizes its window to that size, give or take its rounding, is not the user choosing
    // one; nor is the window fitted again to the screen it opens on.
    settings().setValue("scale", "1.5");
    for (int reopen = 0; reopen < 2; ++reopen)
    {
        DravonAudioProcessorEditor editor(processor, processor, userArea(1920, 1080));
        ASSERT_EQ(editor.getWidth(), 1545);
        ASSERT_EQ(editor.getHeight(), 990);
        for (const auto size : { juce::Point<int>(1546, 990), juce::Point<int>(1544, 989), juce::Point<int>(1548, 993),
                                 juce::Point<int>(1545, 990) })
        {
            editor.setSize(size.x, size.y);
            EXPECT_EQ(settings().getValue("scale"), "1.5") << size.toString() << ", opened " << reopen + 1 << " times";
        }
        editor.fitToScreen(juce::Rectangle<int>(0, 0, 1366, 728));
        EXPECT_EQ(editor.getWidth(), 996);
        editor.setSize(997, 638);
        EXPECT_EQ(settings().getValue("scale"), "1.5") << "fitted to another screen";
    }

    // A host's stretch to another shape, or any other size, is stored as it shows; from then on
    // the opening size is one like any other.
    DravonAudioProcessorEditor editor(processor, processor, userArea(1920, 1080));
    const struct
    {
        int width, height;
        double stored;
    } later[] {
        { 1700, 990, 990.0 / 820.0 }, // wider: the height decides
        { 1280, 820, 1.0 },
        { 1545, 990, 1545.0 / 1280.0 },
    };
    for (const auto& size : later)
    {
        editor.setSize(size.width, size.height);
        EXPECT_NEAR(settings().getDoubleValue("scale"), size.stored, 1e-6) << size.width << " x " << size.height;
    }
}

TEST_F(EditorWindow, APickedSizeNeverGrowsAHostsWindowPastItsScreen)
{
    // In a host's window, which the host places: the opening rule's fit to the screen the window
    // is on, and no more than the screen reaches from where the window is.
    const struct
    {
        const char* what;
        juce::Point<int> at;
        int percent;
        int width, height;
    } picks[] {
        { "150% on the laptop: (728 - 90) / 820", { 100, 50 }, 150, 996, 638 },
        { "75% on the laptop", { 100, 50 }, 75, 960, 615 },
        { "150% on the large screen, near its top", { 1500, 80 }, 150, 1920, 1230 },
        { "150% on the large screen, low on it: (1400 - 500) / 820", { 1500, 500 }, 150, 1405, 900 },
        { "130% at the large screen's right: (3926 - 2700) / 1280", { 2700, 80 }, 130, 1226, 785 },
        { "100% where the screen reaches less than the smallest window", { 1366 + 2560 - 500, 80 }, 100, 768, 492 },
    };
    for (const auto& pick : picks)
    {
        // Opened at 1.15 on the large screen, then moved.
        DravonAudioProcessorEditor editor(processor, processor, [] { return bothScreens({ 2000, 900 }); });
        editor.setTopLeftPosition(pick.at);
        editor.getContent().handleSettingsMenuResult(200 + pick.percent);
        EXPECT_EQ(editor.getWidth(), pick.width) << pick.what;
        EXPECT_EQ(editor.getHeight(), pick.height) << pick.what;
        EXPECT_EQ(settings().getDoubleValue("scale"), pick.percent / 100.0)
            << pick.what << ": stored as picked, not as it shows on this screen";
    }
}

// A mouse button held, as the system reports it while the user drags a window or its corner.
class HeldMouseButton
{
public:
    HeldMouseButton() : before(juce::ModifierKeys::currentModifiers)
    {
        juce::ModifierKeys::currentModifiers = before.withFlags(juce::ModifierKeys::leftButtonModifier);
    }
    ~HeldMouseButton() { juce::ModifierKeys::currentModifiers = before; }

private:
    const juce::ModifierKeys before;
};

TEST_F(EditorWindow, AHostsAnswerToAPickedSizeIsNotTheUsers)
{
    // A host that will not shrink its window answers 100% with the size it had: the pick is
    // what is stored, and what the host shows is not, until the user drags a size.
    DravonAudioProcessorEditor editor(processor, processor, userArea(1920, 1080));
    ASSERT_EQ(editor.getWidth(), 1472);
    editor.getContent().handleSettingsMenuResult(300);
    EXPECT_EQ(editor.getWidth(), 1280) << "the size picked is asked for";
    for (const auto answer : { juce::Point<int>(1545, 990), juce::Point<int>(1472, 943), juce::Point<int>(1546, 991) })
    {
        editor.setSize(answer.x, answer.y);
        EXPECT_EQ(settings().getDoubleValue("scale"), 1.0) << "the host showing " << answer.toString();
    }
    {
        const HeldMouseButton dragging;
        editor.setSize(1100, 705);
    }
    EXPECT_NEAR(settings().getDoubleValue("scale"), 1100.0 / 1280.0, 1e-6) << "a drag is the user's";
    // From then on the host's sizes are stored as they show, as before any pick.
    editor.setSize(1200, 769);
    EXPECT_NEAR(settings().getDoubleValue("scale"), 1200.0 / 1280.0, 1e-6);
}

TEST_F(EditorWindow, InTheAppsWindowOnlyTheUsersSizeIsStored)
{
    // The Standalone's window is sized by the app as it opens and by a window manager that
    // places it, or that answers the app's requests late with a size the window had a moment
    // before: none of that is the user's. A drag (of the editor's corner, the window's border,
    // or the window by the window manager) is, and so is a size picked from the menu.
    settings().setValue("scale", "1.3");
    juce::DocumentWindow window("Vesk", juce::Colours::black, juce::DocumentWindow::closeButton);
    auto* editor = new DravonAudioProcessorEditor(processor, processor, [] { return bothScreens({ 2000, 900 }); });
    window.setContentOwned(editor, true);
    editor->fitToScreen(laptop.userArea);
    for (const auto size : { juce::Point<int>(776, 556), juce::Point<int>(1672, 1130), juce::Point<int>(1057, 700) })
    {
        window.setSize(size.x, size.y);
        EXPECT_EQ(settings().getValue("scale"), "1.3") << "the window made " << size.toString() << " by the system";
    }
    editor->getContent().handleSettingsMenuResult(275);
    EXPECT_EQ(settings().getDoubleValue("scale"), 0.75) << "75% picked";
    editor->getContent().handleSettingsMenuResult(350);
    EXPECT_EQ(editor->getWidth(), 996) << "150% on the laptop shows what fits";
    EXPECT_EQ(settings().getDoubleValue("scale"), 1.5) << "and is stored as picked";
    {
        const HeldMouseButton dragging;
        editor->setSize(900, 577);
    }
    EXPECT_NEAR(settings().getDoubleValue("scale"), 900.0 / 1280.0, 1e-6) << "a drag of the corner";
    {
        const HeldMouseButton dragging;
        window.setSize(window.getWidth() + 64, window.getHeight() + 40);
    }
    EXPECT_NEAR(settings().getDoubleValue("scale"), std::min(editor->getWidth() / 1280.0, editor->getHeight() / 820.0),
                1e-6)
        << "a drag of the border";
    EXPECT_GT(editor->getWidth(), 900);
}

TEST_F(EditorWindow, APickedSizeKeepsTheAppsWindowWholeOnItsScreen)
{
    // In the app's own window (the Standalone's), which the editor may move: the opening rule's
    // fit, and the window moved to lie whole on its screen.
    const struct
    {
        const char* what;
        juce::Point<int> at;
        int percent;
        int width, height;
        juce::Rectangle<int> screen;
    } picks[] {
        { "100% at the laptop's bottom right", { 600, 300 }, 100, 996, 638, laptop.userArea },
        { "150% low on the large screen", { 1400, 700 }, 150, 1920, 1230, large.userArea },
        { "75% at the large screen's right edge", { 3700, 100 }, 75, 960, 615, large.userArea },
    };
    for (const auto& pick : picks)
    {
        juce::DocumentWindow window("Vesk", juce::Colours::black, juce::DocumentWindow::closeButton);
        auto* editor = new DravonAudioProcessorEditor(processor, processor, [] { return bothScreens({ 700, 400 }); });
        window.setContentOwned(editor, true);
        window.setTopLeftPosition(pick.at);
        editor->getContent().handleSettingsMenuResult(200 + pick.percent);
        EXPECT_EQ(editor->getWidth(), pick.width) << pick.what;
        EXPECT_EQ(editor->getHeight(), pick.height) << pick.what;
        EXPECT_TRUE(pick.screen.contains(window.getBounds()))
            << pick.what << ": the window at " << window.getBounds().toString();
        EXPECT_EQ(settings().getDoubleValue("scale"), pick.percent / 100.0) << pick.what << ": stored as picked";
    }
}

TEST_F(EditorWindow, TheStandaloneWindowOpensWholeOnTheScreenItWasClosedOn)
{
    using Place = std::optional<juce::Point<int>>;
    const juce::Point<int> onLaptop { 700, 400 }, onLarge { 2000, 900 };
    const juce::Point<int> laptopWindow { 1066, 702 }; // the laptop's fitted 996 x 638 and the app's frame
    const juce::Point<int> largeWindow { 1672, 1130 }; // 1.3 and the frame
    const struct
    {
        const char* what;
        juce::Point<int> pointer;
        Place stored;
        Area screen;
        juce::Point<int> size;
        juce::Rectangle<int> bounds;
    } openings[] {
        { "first start, the pointer on the large screen: centred there",
          onLarge,
          std::nullopt,
          large.userArea,
          largeWindow,
          { 1366 + 444, 135, 1672, 1130 } },
        { "first start, the pointer on the laptop: centred there",
          onLaptop,
          std::nullopt,
          laptop.userArea,
          laptopWindow,
          { 150, 13, 1066, 702 } },
        { "closed on the laptop, started from the large screen: the laptop",
          onLarge,
          juce::Point<int>(154, 16),
          laptop.userArea,
          laptopWindow,
          { 154, 16, 1066, 702 } },
        { "closed on the large screen, started from the laptop: the large screen",
          onLaptop,
          juce::Point<int>(1500, 40),
          large.userArea,
          largeWindow,
          { 1500, 40, 1672, 1130 } },
        { "a place partly off the laptop's bottom right comes inside",
          onLarge,
          juce::Point<int>(900, 300),
          laptop.userArea,
          laptopWindow,
          { 300, 26, 1066, 702 } },
        { "a place above and left of every screen: the nearest, the laptop",
          onLarge,
          juce::Point<int>(-300, -50),
          laptop.userArea,
          laptopWindow,
          { 0, 0, 1066, 702 } },
        { "a place on a screen that is gone: the nearest there is",
          onLaptop,
          juce::Point<int>(5000, 200),
          large.userArea,
          largeWindow,
          { 3926 - 1672, 200, 1672, 1130 } },
        { "a window larger than the screen keeps its title bar on it",
          onLaptop,
          juce::Point<int>(500, 300),
          laptop.userArea,
          { 1500, 800 },
          { 0, 0, 1500, 800 } },
    };
    for (const auto& opening : openings)
    {
        const auto screen = StandaloneWindowPlace::screenFor(bothScreens(opening.pointer), opening.stored);
        EXPECT_EQ(screen, opening.screen) << opening.what;
        if (!screen.has_value())
            continue;
        const auto bounds = StandaloneWindowPlace::boundsIn(*screen, opening.size, opening.stored);
        EXPECT_EQ(bounds, opening.bounds) << opening.what;
    }
    EXPECT_EQ(StandaloneWindowPlace::screenFor({}, juce::Point<int>(10, 10)), std::nullopt) << "no screen";
}

TEST_F(EditorWindow, AHostThatIgnoresTheRatioStillShowsTheWholeCanvas)
{
    // Some hosts give the window any shape the user drags it to, past the window's own ratio:
    // the canvas shows whole at the scale of the tighter side, from the top left, and that
    // scale is the one remembered.
    settings().setValue("style", 2);
    const auto& p = zui::Palette::forTheme(2);
    const struct
    {
        int width, height;
        double scale;
    } sizes[] {
        { 1910, 943, 943.0 / 820.0 },   // wider only: the height decides
        { 1000, 900, 1000.0 / 1280.0 }, // taller only: the width decides
        { 1280, 820, 1.0 },
        { 1664, 1066, 1.3 },
    };
    DravonAudioProcessorEditor editor(processor, processor, userArea(1920, 1040));
    auto& content = editor.getContent();
    for (const auto& size : sizes)
    {
        const juce::String what = juce::String(size.width) + " x " + juce::String(size.height);
        editor.setSize(size.width, size.height); // as such a host does: past the constrainer
        ASSERT_EQ(editor.getWidth(), size.width) << what;
        ASSERT_EQ(editor.getHeight(), size.height) << what;

        const auto shown = content.getBoundsInParent();
        EXPECT_EQ(shown.getPosition(), juce::Point<int>()) << what;
        EXPECT_TRUE(editor.getLocalBounds().contains(shown)) << what << ": the canvas shows at " << shown.toString();
        EXPECT_NEAR(shown.getWidth(), 1280 * size.scale, 1.0) << what;
        EXPECT_NEAR(shown.getHeight(), 820 * size.scale, 1.0) << what;
        EXPECT_NEAR(settings().getDoubleValue("scale"), size.scale, 1e-6) << what;

        // As painted: the coach panel's card reaches the canvas's bottom right inside the
        // window, and the window beyond the canvas is the background.
        const uitest::ComponentRender picture(editor, 1.0f);
        const auto coach = content.coachPanel.getBounds().toDouble();
        const juce::Point<double> coachCorner(coach.getRight() - 8.0, coach.getBottom() - 8.0);
        EXPECT_EQ(
            picture.pixel(static_cast<int>(coachCorner.x * size.scale), static_cast<int>(coachCorner.y * size.scale)),
            p.panel)
            << what;
        if (shown.getRight() < size.width - 2)
        {
            EXPECT_EQ(picture.pixel(size.width - 2, size.height / 2), p.background) << what;
        }
        if (shown.getBottom() < size.height - 2)
        {
            EXPECT_EQ(picture.pixel(size.width / 2, size.height - 2), p.background) << what;
        }
    }
}

TEST_F(EditorWindow, EveryLaterResizeStoresTheWidthOverTheCanvasWidth)
{
    DravonAudioProcessorEditor editor(processor, processor, userArea(1920, 1040));
    editor.setSize(1664, 1066);
    EXPECT_NEAR(settings().getDoubleValue("scale"), 1.3, 1e-6);

    auto& content = editor.getContent();
    EXPECT_EQ(content.getBounds(), juce::Rectangle<int>(0, 0, 1280, 820));
    EXPECT_EQ(content.getBoundsInParent(), juce::Rectangle<int>(0, 0, 1664, 1066));

    editor.setSize(960, 615);
    EXPECT_NEAR(settings().getDoubleValue("scale"), 0.75, 1e-6);
    EXPECT_EQ(content.getBoundsInParent(), juce::Rectangle<int>(0, 0, 960, 615));

    // A size no window would open at (a host's passing zero or oversize) keeps the last scale,
    // and a window of no width keeps a transform that can be undone.
    for (const auto size : { juce::Point<int>(0, 0), juce::Point<int>(3000, 1922), juce::Point<int>(500, 320) })
    {
        editor.setSize(size.x, size.y);
        EXPECT_NEAR(settings().getDoubleValue("scale"), 0.75, 1e-6) << size.toString();
        EXPECT_FALSE(content.getTransform().isSingularity());
    }
}

TEST_F(EditorWindow, ResizeLimitsRatioAndCorner)
{
    DravonAudioProcessorEditor editor(processor, processor, userArea(1920, 1040));
    EXPECT_TRUE(editor.isResizable());
    ASSERT_NE(editor.resizableCorner, nullptr);
    auto* constrainer = editor.getConstrainer();
    ASSERT_NE(constrainer, nullptr);
    EXPECT_DOUBLE_EQ(constrainer->getFixedAspectRatio(), 1.5609756097560976);
    EXPECT_EQ(constrainer->getMinimumWidth(), 768);
    EXPECT_EQ(constrainer->getMinimumHeight(), 492);
    EXPECT_EQ(constrainer->getMaximumWidth(), 2048);
    EXPECT_EQ(constrainer->getMaximumHeight(), 1312);

    // As a host or the corner resizes: through the constrainer, the ratio holds.
    editor.setBoundsConstrained({ 0, 0, 1600, 700 });
    EXPECT_NEAR(static_cast<double>(editor.getWidth()) / editor.getHeight(), 1280.0 / 820.0, 0.01);
    editor.setBoundsConstrained({ 0, 0, 5000, 5000 });
    EXPECT_EQ(editor.getWidth(), 2048);
    EXPECT_EQ(editor.getHeight(), 1312);
}

TEST_F(EditorWindow, ThemeIndexIsClampedOnRead)
{
    const struct
    {
        const char* stored;
        int theme;
    } cases[] { { "2", 2 }, { "3", 3 }, { "7", 3 }, { "-2", 0 }, { "Paper", 0 }, { "", 0 } };
    for (const auto& c : cases)
    {
        settings().setValue("style", c.stored);
        DravonAudioProcessorEditor editor(processor, processor, std::nullopt);
        EXPECT_EQ(editor.getLook().theme, c.theme) << c.stored;
        EXPECT_EQ(editor.getLook().palette.background, zui::Palette::forTheme(c.theme).background) << c.stored;
        EXPECT_EQ(&editor.getContent().getLookAndFeel(), &editor.getLook());
    }
}

TEST_F(EditorWindow, OpensWithTheThemeAndSizeLastChosenInAnyProcess)
{
    // Another app (or the host's other process) picked a theme and a size since this processor
    // read the file: a window opened now shows them, and keeps a change of this process's own
    // that is not written yet.
    settings().saveIfNeeded();
    {
        SettingsFile otherProcess(settings().getFile(), -1);
        otherProcess.setValue("style", 2);
        otherProcess.setValue("scale", 0.75);
        ASSERT_TRUE(otherProcess.save());
    }
    {
        DravonAudioProcessorEditor editor(processor, processor, userArea(1920, 1080));
        EXPECT_EQ(editor.getLook().theme, 2);
        EXPECT_EQ(editor.getWidth(), 960);
    }
    settings().setValue("style", 1);
    DravonAudioProcessorEditor editor(processor, processor, userArea(1920, 1080));
    EXPECT_EQ(editor.getLook().theme, 1);
}

TEST_F(EditorWindow, PaintsTheBackgroundOfItsTheme)
{
    settings().setValue("style", 2);
    DravonAudioProcessorEditor editor(processor, processor, std::nullopt);
    editor.setSize(1280, 820);
    const uitest::ComponentRender picture(editor, 0.5f);
    EXPECT_EQ(picture.pixel(2, 2), zui::Palette::forTheme(2).background);
    EXPECT_EQ(picture.pixel(1277, 817 - 30), zui::Palette::forTheme(2).background);
}

TEST_F(EditorWindow, EveryPartOfAWindowOpenedInASavedThemeShowsThatTheme)
{
    // Components that keep colours of their own (the report's text editor, the combo box's
    // label) read them while they were being made, before the window's look reached them.
    for (int theme = 0; theme < zui::Palette::themeCount; ++theme)
    {
        SCOPED_TRACE(zui::Palette::themeName(theme).toStdString());
        settings().setValue("style", theme);
        DravonAudioProcessorEditor editor(processor, processor, std::nullopt);
        editor.setSize(1280, 820);
        const auto& p = zui::Palette::forTheme(theme);
        auto& coach = editor.getContent().coachPanel;
        uitest::click(coach.reportTab);
        ASSERT_TRUE(coach.report.isVisible());

        const uitest::ComponentRender picture(editor.getContent(), 1.0f);
        const auto reportBox = coach.listArea.withTrimmedRight(20) + coach.getPosition(); // no scroll bar
        EXPECT_EQ(picture.dominantColour(reportBox), p.panel);
        EXPECT_EQ(coach.report.findColour(juce::TextEditor::textColourId), p.text);

        // Text selected in the report reads (with the keyboard elsewhere, as here, the framework
        // paints the selection at half strength; with it, whole).
        coach.report.setText(uitest::twoBlocks());
        coach.report.selectAll();
        const uitest::ComponentRender selected(coach.report, 4.0f, p.panel);
        const auto drawn = uitest::selectedTextColours(selected);
        ASSERT_TRUE(drawn.has_value());
        const auto focusedSelection =
            uitest::over(coach.report.findColour(juce::TextEditor::highlightColourId), p.panel);
        for (const auto selection : { drawn->selection, focusedSelection })
            EXPECT_GE(zui::Palette::contrastRatio(drawn->text, selection), 4.5)
                << drawn->text.toDisplayString(false) << " on " << selection.toDisplayString(false);

        std::function<void(juce::Component&)> expectThemeText = [&](juce::Component& component) {
            if (auto* label = dynamic_cast<juce::Label*>(&component))
            {
                EXPECT_EQ(label->findColour(juce::Label::textColourId), p.text) << label->getText();
            }
            for (auto* child : component.getChildren())
                expectThemeText(*child);
        };
        expectThemeText(editor);
    }
}

TEST_F(EditorWindow, NoButtonOrControlTakesTheKeyboard)
{
    // No key may press a button the user did not aim it at. Neither a click on a button,
    // slider, list, card or empty spot nor the window's opening may give the keyboard to
    // something that uses it: Return or Space would press the button clicked last, or at the
    // start the first button in the window. Only text boxes (the report) and the message box, a dialog, take keys; the
    // content may hold them, as it handles none.
    DravonAudioProcessorEditor editor(processor, processor, std::nullopt);
    editor.setSize(1280, 820);
    auto& content = editor.getContent();
    uitest::click(content.coachPanel.reportTab); // the report, a text box, shows
    ASSERT_TRUE(content.coachPanel.report.isVisible());
    ASSERT_FALSE(content.keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    ASSERT_FALSE(content.keyPressed(juce::KeyPress(juce::KeyPress::spaceKey)));

    const auto takesKeysOfItsOwn = [&content](juce::Component& c) {
        for (auto* p = &c; p != nullptr; p = p->getParentComponent())
            if (dynamic_cast<juce::TextEditor*>(p) != nullptr || p == &content.getMessageBox())
                return true;
        return false;
    };
    const auto isHarmless = [&content](const juce::Component* taker) { return taker == nullptr || taker == &content; };
    const auto describe = [](const juce::Component* c) {
        if (c == nullptr)
            return juce::String("the host's window");
        auto text = juce::String(typeid(*c).name()) + " at " + c->getBounds().toString();
        if (auto* button = dynamic_cast<const juce::Button*>(c))
            text << " (" << button->getButtonText() << ")";
        return text;
    };

    // Where a click on `c` sends the keys, as the framework decides it: nowhere when a click on
    // it leaves them alone, else the first component from `c` upwards that takes keys or whose
    // traverser names a default; past the editor, the host's window goes on looking.
    const auto keysAfterAClickOn = [&editor](juce::Component& c) -> std::optional<juce::Component*> {
        if (!c.getMouseClickGrabsKeyboardFocus())
            return std::optional<juce::Component*>(); // left where they are
        for (auto* p = &c; p != nullptr; p = p->getParentComponent())
        {
            if (p->getWantsKeyboardFocus())
                return p;
            if (auto* chosen = p->createKeyboardFocusTraverser()->getDefaultComponent(p))
                return chosen;
            if (p == &editor)
                break;
        }
        return std::optional<juce::Component*>(nullptr); // into the host's window
    };

    juce::StringArray wantKeys, clicksHandKeys;
    std::function<void(juce::Component&)> visit = [&](juce::Component& c) {
        if (takesKeysOfItsOwn(c))
            return;
        if (c.getWantsKeyboardFocus() && &c != &content)
            wantKeys.add(describe(&c));
        if (const auto taker = keysAfterAClickOn(c); taker.has_value() && *taker != &content)
            clicksHandKeys.add(describe(&c) + " -> " + describe(*taker));
        for (auto* child : c.getChildren())
            visit(*child);
    };
    for (int page = 0; page < DravonContent::pageCount; ++page)
    {
        content.showPage(page);
        visit(content);
    }
    wantKeys.removeDuplicates(false);
    clicksHandKeys.removeDuplicates(false);
    EXPECT_TRUE(wantKeys.isEmpty()) << wantKeys.joinIntoString("\n");
    EXPECT_TRUE(clicksHandKeys.isEmpty()) << clicksHandKeys.joinIntoString("\n");
    // The window's opening (and its getting the system focus back): the host's window asks for
    // a default in the editor.
    EXPECT_TRUE(isHarmless(juce::KeyboardFocusTraverser().getDefaultComponent(&editor)))
        << describe(juce::KeyboardFocusTraverser().getDefaultComponent(&editor));
}

TEST_F(EditorWindow, ClosingTheWindowWritesTheLastScale)
{
    {
        DravonAudioProcessorEditor editor(processor, processor, userArea(1920, 1040));
        editor.setSize(1664, 1066);
    }
    // A second processor reads the file as the next session would.
    DravonAudioProcessor next;
    EXPECT_NEAR(next.getSettings().getDoubleValue("scale"), 1.3, 1e-6);
}

//==============================================================================
TEST_F(EditorWindow, DroppedFilesGoToTheSongOrTheReferenceCard)
{
    juce::TemporaryFile folderMaker;
    const auto folder = folderMaker.getFile().getSiblingFile("vesk-drop-" + juce::String(juce::Random().nextInt64()));
    ASSERT_TRUE(folder.createDirectory());
    juce::WavAudioFormat wav;
    juce::FlacAudioFormat flac;
    const auto mix = writeAudioFile(folder.getChildFile("Mix.WAV"), wav);
    const auto other = writeAudioFile(folder.getChildFile("Other.wav"), wav);
    const auto flacFile = writeAudioFile(folder.getChildFile("Take.flac"), flac);
    ASSERT_TRUE(mix.existsAsFile());
    ASSERT_TRUE(other.existsAsFile());
    ASSERT_TRUE(flacFile.existsAsFile());
    const auto notes = folder.getChildFile("notes.txt");
    notes.replaceWithText("not audio");
    const auto folderNamedLikeAudio = folder.getChildFile("Stems.wav");
    folderNamedLikeAudio.createDirectory();
    const auto missing = folder.getChildFile("Gone.wav");

    DravonAudioProcessorEditor editor(processor, processor, userArea(1920, 1040)); // 1472 x 943, scale 1.15
    // The reference card lies at (874, 18, 230, 60) on the canvas; (900, 40) is on it.
    const juce::Point<int> onCard(juce::roundToInt(900 * 1.15), juce::roundToInt(40 * 1.15));
    const juce::Point<int> elsewhere(400, 600);
    const auto path = [](const juce::File& f) { return f.getFullPathName(); };
    const auto songPath = [this] { return processor.getSong() ? processor.getSong()->path : juce::String(); };
    const auto referencePath = [this] {
        return processor.getReference() ? processor.getReference()->path : juce::String();
    };

    EXPECT_TRUE(editor.isInterestedInFileDrag({ path(mix) }));
    EXPECT_TRUE(editor.isInterestedInFileDrag({ path(notes), path(flacFile) }));
    EXPECT_FALSE(editor.isInterestedInFileDrag({ path(notes) }));
    EXPECT_FALSE(editor.isInterestedInFileDrag({}));

    editor.filesDropped({ path(mix) }, onCard.x, onCard.y);
    ASSERT_TRUE(loadsFinish(processor));
    EXPECT_EQ(referencePath(), path(mix)) << processor.getLoadMessage();
    EXPECT_EQ(songPath(), juce::String());

    editor.filesDropped({ path(mix) }, elsewhere.x, elsewhere.y);
    ASSERT_TRUE(loadsFinish(processor));
    EXPECT_EQ(songPath(), path(mix));

    // Of a text file and a FLAC file, the FLAC file loads.
    editor.filesDropped({ path(notes), path(flacFile) }, elsewhere.x, elsewhere.y);
    ASSERT_TRUE(loadsFinish(processor));
    EXPECT_EQ(songPath(), path(flacFile));

    // A text file alone, a folder with an audio name and a file that is gone: nothing starts.
    for (const auto& ignored : { notes, folderNamedLikeAudio, missing })
    {
        editor.filesDropped({ path(ignored) }, elsewhere.x, elsewhere.y);
        EXPECT_FALSE(processor.jobs.songLoading.load()) << path(ignored);
        EXPECT_FALSE(processor.jobs.referenceLoading.load()) << path(ignored);
    }
    EXPECT_EQ(songPath(), path(flacFile));
    EXPECT_EQ(referencePath(), path(mix));
    EXPECT_TRUE(processor.getLoadMessage().isEmpty());

    // In a window wider than the canvas's ratio the height sets the scale (943 / 820 = 1.15):
    // the card lies where the canvas shows it, not where the width alone would put it.
    editor.setSize(1910, 943);
    // 1400 is canvas x 1217, past the card's right end (1104); by the width alone (1910 / 1280)
    // it would be 938, on the card.
    editor.filesDropped({ path(other) }, 1400, onCard.y);
    ASSERT_TRUE(loadsFinish(processor));
    EXPECT_EQ(songPath(), path(other)) << "right of the card as shown";
    editor.filesDropped({ path(other) }, onCard.x, onCard.y);
    ASSERT_TRUE(loadsFinish(processor));
    EXPECT_EQ(referencePath(), path(other)) << "on the card as shown";
    // And near the bottom of a window taller than the canvas: below it, on nothing, the song.
    editor.setSize(1000, 900);
    editor.filesDropped({ path(mix) }, 900, 880);
    ASSERT_TRUE(loadsFinish(processor));
    EXPECT_EQ(songPath(), path(mix));
    EXPECT_EQ(referencePath(), path(other));

    // In a window of no width no point is on the card: the file is the song.
    editor.setSize(0, 0);
    editor.filesDropped({ path(flacFile) }, 10, 10);
    ASSERT_TRUE(loadsFinish(processor));
    EXPECT_EQ(songPath(), path(flacFile));
    EXPECT_EQ(referencePath(), path(other));

    folder.deleteRecursively();
}

//==============================================================================
TEST_F(EditorWindow, OpeningAndClosingFiftyTimesOnARunningProcessorLeaksNothing)
{
    processor.prepareToPlay(48000.0, 512);
    std::atomic<bool> running { true };
    std::thread audio([this, &running] {
        juce::AudioBuffer<float> buffer(2, 512);
        juce::MidiBuffer midi;
        juce::Random random(7);
        while (running.load())
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample(ch, i, 0.2f * (random.nextFloat() - 0.5f));
            processor.processBlock(buffer, midi);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });

    const auto openAndClose = [this] {
        std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
        ASSERT_NE(dynamic_cast<DravonAudioProcessorEditor*>(editor.get()), nullptr);
        editor->setSize(1280, 820);
        const uitest::ComponentRender picture(*editor, 0.25f);         // a full paint of every child
        juce::MessageManager::getInstance()->runDispatchLoopUntil(40); // the poll ticks
    };

    // The first windows fill the framework's caches (fonts, glyphs); from then on a window
    // must give back all it takes.
    for (int i = 0; i < 5; ++i)
        openAndClose();
    const auto inUseBefore = mallinfo2().uordblks;
    for (int i = 0; i < 45; ++i)
        openAndClose();
    const auto inUseAfter = mallinfo2().uordblks;

    running = false;
    audio.join();

    // One window holds well over a megabyte (analyser buffers, the spectrum model); 45 of them
    // kept alive would be tens of megabytes.
    const auto growth = static_cast<long long>(inUseAfter) - static_cast<long long>(inUseBefore);
    EXPECT_LT(growth, 512 * 1024) << "bytes still in use after 45 windows";
    EXPECT_EQ(processor.getActiveEditor(), nullptr);
}

TEST_F(EditorWindow, TheProcessorMakesThisWindow)
{
    const std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    auto* window = dynamic_cast<DravonAudioProcessorEditor*>(editor.get());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(&window->getLookAndFeel(), &window->getLook());
    EXPECT_EQ(window->getContent().getParentComponent(), window);
    EXPECT_EQ(window->getContent().getShownPage(), 0);
}
