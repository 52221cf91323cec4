#include "ui/editor/AssistPage.h"
#include "engine/planner/StyleProfiles.h"
#include "processor/DravonAudioProcessor.h"
#include "tests/ui/support/ComponentRender.h"
#include "tests/ui/support/RepaintCounter.h"
#include "ui/kit/DravonLook.h"

#include <gtest/gtest.h>

namespace
{
using uitest::ComponentRender;

class AssistPageTest : public ::testing::Test
{
protected:
    AssistPageTest()
    {
        page.setLookAndFeel(&look);
        page.setSize(844, 310); // every tab page's size on the design canvas
    }
    ~AssistPageTest() override { page.setLookAndFeel(nullptr); }

    void hostSets(const char* id, float plainValue)
    {
        auto& p = *processor.parameters.getParameter(id);
        p.setValueNotifyingHost(p.convertTo0to1(plainValue));
    }

    static AssistPage::Status sampleStatus()
    {
        AssistPage::Status s;
        s.statusLine = "Song loaded. Ready to master.";
        s.targetLoudness = "-14.0";
        s.targetDescription = "Pop, Balanced";
        s.hint = "Ready: press Master It. Use the tabs to fine-tune.";
        s.ceilingLine = "Peaks kept under -1.0 dBTP";
        return s;
    }

    zui::DravonLook look;
    DravonAudioProcessor processor;
    AssistPage page { processor };
};
} // namespace

TEST_F(AssistPageTest, LayoutAtTheDesignSize)
{
    const struct
    {
        const char* what;
        juce::Component& component;
        juce::Rectangle<int> bounds;
    } cases[] {
        { "style picker", page.stylePicker, { 20, 42, 520, 44 } },
        { "character grid", page.characterGrid, { 20, 126, 218, 42 } },
        { "loudness picker", page.loudnessPicker, { 252, 126, 288, 42 } },
        { "MASTER IT", page.masterItButton, { 564, 18, 260, 62 } },
        { "LISTEN", page.listenButton, { 564, 90, 176, 48 } },
        { "Undo", page.undoButton, { 748, 90, 76, 48 } },
        { "custom loudness knob", page.customLoudnessKnob, { 586, 196, 100, 96 } },
        { "ceiling knob", page.ceilingKnob, { 702, 196, 100, 96 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.component.getBounds(), c.bounds) << c.what;

    // The character grid keeps 3 px between its cells.
    ASSERT_EQ(page.characterGrid.getNumButtons(), 3);
    EXPECT_EQ(page.characterGrid.getButton(1).getBounds(), juce::Rectangle<int>(73, 0, 70, 42));
    EXPECT_EQ(page.characterGrid.getButton(0).getButtonText(), "Warm");
    EXPECT_EQ(page.characterGrid.getButton(2).getButtonText(), "Bright");
}

TEST_F(AssistPageTest, ASmallPageLaysOutWithoutNegativeSizes)
{
    for (const auto size : { juce::Point<int>(0, 0), juce::Point<int>(100, 60), juce::Point<int>(300, 200) })
    {
        page.setSize(size.x, size.y);
        for (auto* child : page.getChildren())
        {
            EXPECT_GE(child->getWidth(), 0);
            EXPECT_GE(child->getHeight(), 0);
        }
        const ComponentRender picture(page, 1.0f, look.palette.background); // paints without trouble
    }
}

TEST_F(AssistPageTest, ButtonsTextsTooltipsAndTheirStartingState)
{
    EXPECT_EQ(page.listenButton.getButtonText(), "LISTEN");
    EXPECT_EQ(page.masterItButton.getButtonText(), "MASTER IT");
    EXPECT_EQ(page.undoButton.getButtonText(), "Undo");
    EXPECT_TRUE(page.masterItButton.getProperties().contains("primary"));
    EXPECT_EQ(page.listenButton.getTooltip(),
              "Press, then play your song from the start. Stop playback (or press again) and Vesk masters it.");
    EXPECT_EQ(page.masterItButton.getTooltip(),
              "Analyse the song (loaded file or what Listen captured) and set the whole chain.");
    EXPECT_EQ(page.undoButton.getTooltip(), "Put every setting back to how it was before the last Master It.");

    // Nothing loaded, nothing captured, nothing planned.
    EXPECT_FALSE(page.masterItButton.isEnabled());
    EXPECT_FALSE(page.undoButton.isEnabled());
    EXPECT_TRUE(page.listenButton.isEnabled());
}

TEST_F(AssistPageTest, CustomLoudnessKnobIsEnabledOnlyForTheCustomChoice)
{
    EXPECT_FALSE(page.customLoudnessKnob.isEnabled()); // "Balanced" by default
    EXPECT_TRUE(page.customLoudnessKnob.isVisible());
    hostSets("as_loud", 7.0f);
    EXPECT_TRUE(page.customLoudnessKnob.isEnabled());
    for (const float other : { 0.0f, 3.0f, 6.0f })
    {
        hostSets("as_loud", other);
        EXPECT_FALSE(page.customLoudnessKnob.isEnabled()) << other;
        EXPECT_TRUE(page.customLoudnessKnob.isVisible());
    }

    // A page made while the choice is already Custom starts with the knob on.
    hostSets("as_loud", 7.0f);
    AssistPage another(processor);
    EXPECT_TRUE(another.customLoudnessKnob.isEnabled());
}

TEST_F(AssistPageTest, CardCaptionsAndTargetCardPaint)
{
    const auto& p = look.palette;
    const ComponentRender picture(page, 1.0f, p.background);

    EXPECT_EQ(picture.pixel(4, 150), p.panel); // the page is one card
    EXPECT_EQ(picture.pixel(0, 150), p.outline);

    // Captions in their areas.
    EXPECT_GT(picture.countMatching({ 20, 18, 520, 18 }, p.textDim, 40), 0);
    EXPECT_GT(picture.countMatching({ 20, 102, 218, 18 }, p.textDim, 40), 0);
    EXPECT_GT(picture.countMatching({ 252, 102, 288, 18 }, p.textDim, 40), 0);

    // The target card: control fill inside its outline, the divider line at x 170.
    EXPECT_EQ(picture.pixel(100, 286), p.control);
    EXPECT_EQ(picture.pixel(300, 196), p.outline);
    EXPECT_EQ(picture.pixel(170, 240), p.outline);
    EXPECT_EQ(picture.pixel(170, 210), p.control);                 // the line starts 4 px below the inner top
    EXPECT_TRUE(picture.hasInk({ 38, 208, 120, 18 }, p.control));  // YOUR TARGET
    EXPECT_TRUE(picture.hasInk({ 38, 266, 120, 14 }, p.control));  // LUFS
    EXPECT_FALSE(picture.hasInk({ 38, 226, 120, 40 }, p.control)); // no number yet
    EXPECT_FALSE(picture.hasInk({ 186, 208, 336, 72 }, p.control));
}

TEST_F(AssistPageTest, StatusTextsPaintInTheirPlaces)
{
    const auto& p = look.palette;
    const ComponentRender before(page, 1.0f, p.background);
    page.showStatus(sampleStatus());
    const ComponentRender after(page, 1.0f, p.background);

    EXPECT_GT(after.countMatching({ 38, 226, 120, 40 }, p.accent, 8), 20); // the bold number in accent
    EXPECT_TRUE(after.hasInk({ 186, 208, 336, 22 }, p.control));           // description
    EXPECT_TRUE(after.hasInk({ 186, 230, 336, 20 }, p.control));           // ceiling line
    EXPECT_TRUE(after.hasInk({ 186, 254, 336, 26 }, p.control));           // hint
    EXPECT_TRUE(after.hasInk({ 566, 146, 256, 38 }, p.panel));             // status line
    EXPECT_FALSE(after.hasInk({ 566, 184, 256, 4 }, p.panel));             // no bar at progress 0
    // Nothing outside the card and the status area changed.
    EXPECT_EQ(ComponentRender::countDifferences(before, after, { 560, 0, 284, 140 }), 0);
    EXPECT_EQ(ComponentRender::countDifferences(before, after, { 20, 18, 520, 170 }), 0);
}

TEST_F(AssistPageTest, ProgressBarOnlyStrictlyBetweenZeroAndOne)
{
    const auto& p = look.palette;
    auto status = sampleStatus();
    for (const float progress : { 0.0f, 1.0f })
    {
        status.progress = progress;
        page.showStatus(status);
        const ComponentRender picture(page, 1.0f, p.background);
        EXPECT_FALSE(picture.hasInk({ 566, 184, 256, 4 }, p.panel)) << progress;
    }

    status.progress = 0.5f;
    page.showStatus(status);
    const ComponentRender half(page, 2.0f, p.background);
    // The bar runs through the band colours from the area's left edge; the right half is the
    // inset track.
    EXPECT_LE(uitest::colourDistance(half.pixelAt({ 568.0f, 186.0f }), p.bands[0]), 12);
    EXPECT_LE(uitest::colourDistance(half.pixelAt({ 668.5f, 186.0f }), p.bands[2]), 12);
    EXPECT_EQ(half.pixelAt({ 760.0f, 186.0f }), p.inset);
}

TEST_F(AssistPageTest, ShowStatusKeepsTheOldStatusForASmallProgressStep)
{
    auto status = sampleStatus();
    status.progress = 0.4f;
    page.showStatus(status);
    status.progress = 0.404f; // under half a percent: nothing to repaint
    page.showStatus(status);
    EXPECT_FLOAT_EQ(page.getStatus().progress, 0.4f);
    status.progress = 0.406f;
    page.showStatus(status);
    EXPECT_FLOAT_EQ(page.getStatus().progress, 0.406f);

    status.hint = "Load a song, or press Listen and play it.";
    status.progress = 0.407f; // a text changed: all of it is taken
    page.showStatus(status);
    EXPECT_EQ(page.getStatus().hint, status.hint);
    EXPECT_FLOAT_EQ(page.getStatus().progress, 0.407f);
}

//==============================================================================
// The live status, read from the processor as the poll asks for it.
namespace
{
class AssistStatus : public AssistPageTest
{
protected:
    AssistStatus() { processor.prepareToPlay(rate, block); }

    // Loud noise through processBlock: every sample is captured while listening.
    void play(std::int64_t samples)
    {
        juce::AudioBuffer<float> buffer(2, block);
        juce::MidiBuffer midi;
        juce::Random random(5);
        for (std::int64_t done = 0; done < samples; done += block)
        {
            const auto n = static_cast<int>(std::min<std::int64_t>(block, samples - done));
            buffer.setSize(2, n, false, false, true);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    buffer.setSample(ch, i, random.nextBool() ? 0.2f : -0.2f);
            processor.processBlock(buffer, midi);
        }
    }

    void installSong()
    {
        auto song = std::make_shared<TrackSlot>();
        song->path = "/music/song.wav";
        song->audio.setSize(2, 44100);
        song->audio.clear();
        processor.getTrackLibrary().install(song, TrackLibrary::Kind::song);
    }

    void setState(BackgroundJobState state) { processor.jobs.masterItState = static_cast<std::int32_t>(state); }

    const AssistPage::Status& status() const { return page.getStatus(); }

    static constexpr double rate = 48000.0;
    static constexpr int block = 4800;
};
} // namespace

TEST_F(AssistStatus, BeforeAnySongOrCapture)
{
    page.updateStatus();
    EXPECT_EQ(status().statusLine, "No song yet.");
    EXPECT_EQ(status().hint, "Load a song, or press Listen and play it.");
    EXPECT_EQ(status().targetDescription, "No style, Balanced");
    EXPECT_EQ(status().targetLoudness, juce::String(computeTargetLufs(processor.getAssistChoices()), 1));
    EXPECT_EQ(status().ceilingLine, "Peaks kept under -1.0 dBTP");
    EXPECT_EQ(status().progress, 0.0f);
    EXPECT_FALSE(page.masterItButton.isEnabled());
    EXPECT_FALSE(page.undoButton.isEnabled());
    EXPECT_EQ(page.listenButton.getButtonText(), "LISTEN");
    EXPECT_FALSE(page.listenButton.getToggleState());

    installSong();
    page.updateStatus();
    EXPECT_EQ(status().statusLine, "Song loaded. Ready to master.");
    EXPECT_EQ(status().hint, "Ready: press Master It. Use the tabs to fine-tune.");
    EXPECT_TRUE(page.masterItButton.isEnabled());
}

TEST_F(AssistStatus, ListeningCountsTheCaptureAndACaptureLongerThanFiveSecondsCanBeMastered)
{
    processor.startListening(static_cast<std::size_t>(10 * rate));
    page.updateStatus();
    EXPECT_TRUE(page.listenButton.getToggleState());
    EXPECT_EQ(page.listenButton.getButtonText(), "STOP + MASTER  0:00");
    EXPECT_EQ(status().statusLine, "Listening. Play your song from the start.");

    play(static_cast<std::int64_t>(rate) - 1);
    page.updateStatus();
    EXPECT_EQ(processor.capture.capturedSamples.load(), static_cast<std::int64_t>(rate) - 1);
    EXPECT_EQ(status().statusLine, "Listening. Play your song from the start.");
    play(1);
    page.updateStatus();
    EXPECT_EQ(status().statusLine, "Listening... stop playback when the song ends.");
    EXPECT_EQ(page.listenButton.getButtonText(), "STOP + MASTER  0:01");

    // Exactly five seconds of capture are not enough to master; one sample more is.
    play(4 * static_cast<std::int64_t>(rate));
    page.updateStatus();
    EXPECT_EQ(processor.capture.capturedSamples.load(), 5 * static_cast<std::int64_t>(rate));
    EXPECT_EQ(status().hint, "Load a song, or press Listen and play it.");
    play(1);
    page.updateStatus();
    EXPECT_EQ(status().hint, "Ready: press Master It. Use the tabs to fine-tune.");
    EXPECT_FALSE(page.masterItButton.isEnabled()); // not while listening
    installSong();
    page.updateStatus();
    EXPECT_FALSE(page.masterItButton.isEnabled()); // not even with a song

    // Pressing LISTEN again stops listening and starts Master It. The run may already have
    // ended by the time it is looked at (six seconds of noise are dealt with quickly), so
    // the check is that it started; MASTER IT's state while running is checked on its own below.
    ASSERT_EQ(processor.jobs.masterItState.load(), static_cast<std::int32_t>(BackgroundJobState::idle));
    uitest::click(page.listenButton);
    EXPECT_FALSE(processor.capture.listening.load());
    EXPECT_NE(processor.jobs.masterItState.load(), static_cast<std::int32_t>(BackgroundJobState::idle));
    page.updateStatus();
    EXPECT_FALSE(page.listenButton.getToggleState());
    EXPECT_EQ(page.listenButton.getButtonText(), "LISTEN");
    while (processor.jobs.masterItState.load() == static_cast<std::int32_t>(BackgroundJobState::running))
        juce::Thread::sleep(5);
}

// LISTEN at a rate with no capture ready first makes the capture in the background: the page
// shows it as on and getting ready, and a second press drops it.
TEST_F(AssistStatus, ListenShowsItsPreparationAndASecondPressDropsIt)
{
    uitest::click(page.listenButton);
    ASSERT_TRUE(processor.capture.preparing.load());
    page.updateStatus();
    EXPECT_TRUE(page.listenButton.getToggleState());
    EXPECT_EQ(page.listenButton.getButtonText(), "LISTEN");
    EXPECT_EQ(status().statusLine, "Getting ready to listen...");
    installSong();
    page.updateStatus();
    EXPECT_FALSE(page.masterItButton.isEnabled()); // not while the capture is made ready

    uitest::click(page.listenButton);
    EXPECT_FALSE(processor.capture.preparing.load());
    EXPECT_FALSE(processor.capture.listening.load());
    page.updateStatus();
    EXPECT_FALSE(page.listenButton.getToggleState());
    EXPECT_EQ(status().statusLine, "Song loaded. Ready to master.");
    EXPECT_TRUE(page.masterItButton.isEnabled());

    // Left alone, the preparation ends in listening once the message thread puts the
    // buffers in place.
    uitest::click(page.listenButton);
    const auto limit = juce::Time::getMillisecondCounter() + 10000;
    while (!processor.capture.listening.load() && juce::Time::getMillisecondCounter() < limit)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    ASSERT_TRUE(processor.capture.listening.load());
    page.updateStatus();
    EXPECT_EQ(page.listenButton.getButtonText(), "STOP + MASTER  0:00");
    EXPECT_EQ(status().statusLine, "Listening. Play your song from the start.");
}

TEST_F(AssistStatus, StatusLineOfEachMasterItState)
{
    // Running: the processor's stage, the rounded percentage and the bar.
    setState(BackgroundJobState::running);
    processor.jobs.masterItProgress = 0.37f;
    page.updateStatus();
    EXPECT_EQ(status().statusLine, processor.getMasterItStatus() + "...  37%");
    EXPECT_FLOAT_EQ(status().progress, 0.37f);
    EXPECT_FALSE(page.masterItButton.isEnabled());
    processor.jobs.masterItProgress = 0.125f;
    page.updateStatus();
    EXPECT_TRUE(status().statusLine.endsWith("...  12%")); // the tie goes to the even number

    // Finished, but no report stored: an empty line.
    setState(BackgroundJobState::finished);
    page.updateStatus();
    EXPECT_EQ(status().statusLine, "");
    EXPECT_EQ(status().progress, 0.0f);

    // Failed without a reason of the processor's own: the general sentence.
    setState(BackgroundJobState::failed);
    page.updateStatus();
    EXPECT_EQ(status().statusLine, "Couldn't master: play at least 10 seconds of music first.");
}

TEST_F(AssistStatus, TargetCardFollowsTheChoices)
{
    const struct
    {
        float style, character, loudness, ceiling;
        const char* ceilingLine;
    } cases[] {
        { 3.0f, 0.0f, 1.0f, -0.5f, "Peaks kept under -0.5 dBTP" },
        // Broadcast keeps the plan a decibel under full scale, whatever the knob says.
        { 18.0f, 2.0f, 5.0f, -0.5f, "Peaks kept under -1.0 dBTP" },
        { 18.0f, 1.0f, 5.0f, -2.0f, "Peaks kept under -2.0 dBTP" },
    };
    for (const auto& k : cases)
    {
        processor.setParameterValue("as_genre", k.style);
        processor.setParameterValue("as_char", k.character);
        processor.setParameterValue("as_loud", k.loudness);
        processor.setParameterValue("lim_ceil", k.ceiling);
        page.updateStatus();
        const auto choices = processor.getAssistChoices();
        const auto style = k.style == 18.0f ? juce::String("No style") : juce::String(getStyleProfile(3).name);
        EXPECT_EQ(status().targetDescription, style + ", " + getCharacterName(static_cast<int>(k.character)));
        EXPECT_EQ(status().targetLoudness, juce::String(computeTargetLufs(choices), 1));
        EXPECT_EQ(status().ceilingLine, k.ceilingLine);
    }
}

TEST_F(AssistStatus, RepaintsOnlyWhenWhatItShowsChanged)
{
    page.setVisible(true); // only a visible component asks for repaints
    page.updateStatus();
    uitest::RepaintCounter repaints(page);
    page.updateStatus();
    page.updateStatus();
    EXPECT_EQ(repaints.count(), 0);
    installSong();
    page.updateStatus();
    EXPECT_GT(repaints.count(), 0);
}
