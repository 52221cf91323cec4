// The content's poll driven headlessly against the real processor: audio through processBlock,
// songs and references loaded from generated WAV files, background jobs waited for, and the
// timer called directly, tick by tick.
#include "engine/planner/StyleProfiles.h"
#include "processor/DravonAudioProcessor.h"
#include "tests/common/AllocationCounter.h"
#include "tests/common/SyntheticSong.h"
#include "tests/processor/PoolHold.h"
#include "tests/ui/support/ComponentRender.h"
#include "tests/ui/support/CountingEditorAccess.h"
#include "tests/ui/support/GlyphRecordingContext.h"
#include "tests/ui/support/RepaintCounter.h"
#include "ui/editor/DravonAudioProcessorEditor.h"
#include "ui/editor/DravonContent.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <utility>

namespace
{
using State = BackgroundJobState;
constexpr double hostRate = 48000.0;
constexpr int hostBlock = 1600; // about one poll interval of audio at 48 kHz

// A folder of generated audio files that goes with the test.
class AudioFolder
{
public:
    AudioFolder()
    {
        juce::TemporaryFile maker;
        folder = maker.getFile().getSiblingFile("vesk-poll-" + juce::String(juce::Random().nextInt64()));
        folder.createDirectory();
    }
    ~AudioFolder() { folder.deleteRecursively(); }

    // A 16-bit WAV file of the song's samples.
    juce::File write(const juce::String& name, const SyntheticSong& song) const
    {
        const auto file = folder.getChildFile(name);
        auto stream = std::make_unique<juce::FileOutputStream>(file);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(stream.get(), song.sampleRate, 2, 16, {}, 0));
        if (writer == nullptr)
            return {};
        stream.release(); // the writer owns it now
        const float* channels[] { song.left.data(), song.right.data() };
        writer->writeFromFloatArrays(channels, 2, static_cast<int>(song.left.size()));
        return file;
    }

    // A quiet sine of the given length.
    juce::File writeSine(const juce::String& name, double seconds, double rate) const
    {
        SyntheticSong song = makeSilentSong(seconds, rate);
        for (size_t i = 0; i < song.left.size(); ++i)
            song.left[i] = song.right[i] = 0.1f
                                           * static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * 220.0
                                                                         * static_cast<double>(i) / rate));
        return write(name, song);
    }

private:
    juce::File folder;
};

template <typename Condition>
bool waitUntil(Condition done, std::chrono::seconds limit = std::chrono::seconds(120))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class Poll : public ::testing::Test
{
protected:
    Poll()
    {
        processor.getSettings().removeValue("scale");
        processor.getSettings().removeValue("style");
        processor.prepareToPlay(hostRate, hostBlock);
    }

    DravonContent& content()
    {
        if (editor == nullptr)
            editor = std::make_unique<DravonAudioProcessorEditor>(processor, processor, std::nullopt);
        return editor->getContent();
    }

    void tick(int n = 1)
    {
        for (int i = 0; i < n; ++i)
        {
            content().timerCallback();
            ++tickCount;
        }
    }

    // Ticks until the next tick is a 15th, so the next tick runs the coach.
    void tickToCoach()
    {
        while ((tickCount + 1) % 15 != 0)
            tick();
    }

    void coachTick()
    {
        tickToCoach();
        tick();
    }

    // Host audio through processBlock: partly correlated noise, as a mix has.
    void playNoise(int samples, float gain = 0.2f)
    {
        juce::AudioBuffer<float> buffer(2, hostBlock);
        juce::MidiBuffer midi;
        for (int done = 0; done < samples; done += hostBlock)
        {
            const int n = std::min(hostBlock, samples - done);
            buffer.setSize(2, n, false, false, true);
            for (int i = 0; i < n; ++i)
            {
                const float mid = random.nextFloat() - 0.5f, side = random.nextFloat() - 0.5f;
                buffer.setSample(0, i, gain * (mid + 0.3f * side));
                buffer.setSample(1, i, gain * (mid - 0.3f * side));
            }
            processor.processBlock(buffer, midi);
        }
    }

    // Host audio and the poll in step, as they run in a host.
    void playAndPoll(double seconds)
    {
        const int blocks = static_cast<int>(seconds * hostRate / hostBlock);
        for (int b = 0; b < blocks; ++b)
        {
            playNoise(hostBlock);
            tick();
        }
    }

    bool loadSong(const juce::File& file)
    {
        processor.loadSong(file);
        return waitUntil([this] { return !processor.jobs.songLoading.load(); }) && processor.getSong() != nullptr;
    }

    bool loadReference(const juce::File& file)
    {
        processor.loadReference(file);
        return waitUntil([this] { return !processor.jobs.referenceLoading.load(); })
               && processor.getReference() != nullptr;
    }

    State masterItState() const { return static_cast<State>(processor.jobs.masterItState.load()); }

    // Runs the update a finished or failed plan announces, as the message loop would. The job
    // announces it just after its state has left running, so this waits for the report that
    // the update makes rather than trusting that the state means it is there.
    bool applyNextReport(std::uint32_t reportsBefore)
    {
        return waitUntil([&] {
            processor.handleUpdateNowIfNeeded();
            return processor.jobs.masterItReports.load() != reportsBefore;
        });
    }

    float plain(const char* id) { return processor.parameters.getRawParameterValue(id)->load(); }

    std::vector<float> parameterValues()
    {
        std::vector<float> values;
        for (auto* parameter : processor.getParameters())
            values.push_back(parameter->getValue());
        return values;
    }

    DravonAudioProcessor processor;
    std::unique_ptr<DravonAudioProcessorEditor> editor;
    AudioFolder folder;
    juce::Random random { 11 };
    int tickCount = 0; // as the content counts them, for the tests of the cadence
};
} // namespace

//==============================================================================
TEST_F(Poll, MetersCopyTheReadingsAndTheHistoryTakesOneValueEveryThirdTickUpToSixHundred)
{
    auto& c = content();
    playNoise(static_cast<int>(hostRate)); // one second of audio: every reading moves
    tick();

    const auto& m = processor.meters;
    const auto& panel = c.meterPanel;
    EXPECT_EQ(panel.integrated, m.outIntegrated.load());
    EXPECT_EQ(panel.shortTerm, m.outShortTerm.load());
    EXPECT_EQ(panel.momentary, m.outMomentary.load());
    EXPECT_EQ(panel.truePeak, m.truePeakMax.load());
    EXPECT_EQ(panel.loudnessRange, m.loudnessRange.load());
    EXPECT_EQ(panel.measuredSeconds, m.secondsMeasured.load());
    EXPECT_EQ(panel.correlation, m.correlation.load());
    const float reduction[5] { m.bandGr[0].load(), m.bandGr[1].load(), m.bandGr[2].load(), m.glueGr.load(),
                               m.limiterGr.load() };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(panel.reduction[i], reduction[i]) << i;
    EXPECT_GT(panel.shortTerm, -40.0f);
    EXPECT_NEAR(panel.measuredSeconds, 1.0f, 0.05f);
    EXPECT_FLOAT_EQ(panel.target, static_cast<float>(computeTargetLufs(processor.getAssistChoices())));

    // One history value per three ticks, from the third tick on.
    EXPECT_TRUE(panel.history.empty());
    tick();
    EXPECT_TRUE(panel.history.empty());
    tick();
    ASSERT_EQ(panel.history.size(), 1u);
    EXPECT_EQ(panel.history.back(), m.outShortTerm.load());

    // A short-term value of -69 or below enters as the floor; the newest 600 are kept.
    const struct
    {
        float shortTerm, entered;
    } levels[] { { -69.0f, -70.0f }, { -68.9f, -68.9f }, { -120.0f, -70.0f }, { -20.0f, -20.0f } };
    for (const auto& level : levels)
    {
        processor.meters.outShortTerm = level.shortTerm; // as the audio thread publishes it
        tick(3);
        EXPECT_EQ(panel.history.back(), level.entered) << level.shortTerm;
    }
    processor.meters.outShortTerm = -30.0f;
    tick(3 * 620);
    EXPECT_EQ(panel.history.size(), 600u);
    EXPECT_EQ(panel.history.front(), -30.0f); // the older values have left
}

TEST_F(Poll, TheWindowOpensWithoutOldAudioAndDrainsAFullRingWithOneUpdateOfEach)
{
    // Audio played before the window opens fills the ring; the new window drops it.
    playNoise(static_cast<int>(2 * hostRate));
    auto& c = content();
    float left[16], right[16];
    EXPECT_EQ(processor.readAnalyserSamples(left, right, 16), 0);

    // A full ring (about 1.4 s at 48 kHz) is drained in one tick with one balance frame and
    // one spectrum update, not one per piece read.
    playNoise(static_cast<int>(2 * hostRate));
    tick();
    EXPECT_EQ(processor.readAnalyserSamples(left, right, 16), 0);
    EXPECT_EQ(c.getSpectrumModel().frameWeight, 1.0);
    EXPECT_NE(c.spectrumView.masterCurve[100], -60.0f);
    EXPECT_EQ(c.spectrumView.masterCurve, c.getSpectrumModel().curve);
}

TEST_F(Poll, TheBalanceMeasuresOnlyTheMasterAndTheCoachJudgesOnlyWhatIsHeard)
{
    auto& c = content();
    processor.transport.compareOriginal = true; // A / B: the unprocessed mix is heard
    playAndPoll(5.0);
    EXPECT_EQ(c.getSpectrumModel().frameWeight, 0.0);
    EXPECT_FALSE(c.spectrumView.hasMeasurement);
    EXPECT_NE(c.spectrumView.masterCurve[100], -60.0f); // the live spectrum still moves
    EXPECT_TRUE(c.meterPanel.abOriginal);
    coachTick();
    EXPECT_TRUE(c.coachPanel.issues.empty());

    // Clipping at the input is reported whatever is heard.
    processor.meters.clipCount = 3;
    coachTick();
    ASSERT_EQ(c.coachPanel.issues.size(), 1u);
    EXPECT_EQ(c.coachPanel.issues[0].title, "Your mix is clipping");

    // With the master heard again the balance measures and counts as measured after about
    // three seconds of music.
    processor.transport.compareOriginal = false;
    processor.meters.clipCount = 0;
    playAndPoll(4.0);
    EXPECT_GT(c.getSpectrumModel().frameWeight, 30.0);
    EXPECT_TRUE(c.spectrumView.hasMeasurement);
    EXPECT_FALSE(c.meterPanel.abOriginal);
}

TEST_F(Poll, TargetCaptionCurveAndEqualiserCurveFollowTheChoices)
{
    auto& c = content();
    tick(3);
    // No style at first.
    const auto lufsText = [this] { return juce::String(computeTargetLufs(processor.getAssistChoices()), 1); };
    EXPECT_EQ(c.spectrumView.title, "TARGET   No style / Balanced   " + lufsText() + " LUFS");
    EXPECT_EQ(c.spectrumView.targetBands, computeTargetCurve(processor.getAssistChoices()));
    EXPECT_EQ(c.spectrumView.toleranceBands, getToneTolerances());
    for (const float v : c.spectrumView.eqCurve)
        EXPECT_NEAR(v, 0.0f, 1e-6f); // everything flat

    processor.setParameterValue("as_genre", 3.0f);
    processor.setParameterValue("as_char", 2.0f);
    tick();
    const auto choices = processor.getAssistChoices();
    EXPECT_EQ(c.spectrumView.title,
              "TARGET   " + juce::String(getStyleProfile(3).name) + " / Bright   " + lufsText() + " LUFS");
    EXPECT_EQ(c.spectrumView.targetBands, computeTargetCurve(choices));
    EXPECT_FLOAT_EQ(c.meterPanel.target, static_cast<float>(computeTargetLufs(choices)));

    // A bell of +6 dB at 1 kHz: the curve peaks there by its gain, made on every third tick.
    while (tickCount % 3 != 0)
        tick();
    processor.setParameterValue("eq_b2_g", 6.0f);
    processor.setParameterValue("eq_b2_f", 1000.0f);
    const int peak = static_cast<int>(std::lround(219.0 * std::log(1000.0 / 20.0) / std::log(1000.0)));
    tick(2);
    EXPECT_NEAR(c.spectrumView.eqCurve[static_cast<size_t>(peak)], 0.0f, 1e-6f);
    tick();
    // The point lies at 1.0016 kHz, a hair from the bell's centre.
    EXPECT_NEAR(c.spectrumView.eqCurve[static_cast<size_t>(peak)], 6.0f, 0.01f);
    EXPECT_NEAR(c.spectrumView.eqCurve[0], 0.0f, 0.05f);
}

TEST_F(Poll, TransportButtonsSongLineAndSliderFollowTheProcessor)
{
    auto& c = content();
    tick();
    // Nothing loaded.
    EXPECT_EQ(c.getSongCaption(), "No song loaded (drop a file here)");
    EXPECT_EQ(c.getTimeText(), "");
    for (juce::Component* off :
         std::initializer_list<juce::Component*> { &c.playButton, &c.loopButton, &c.positionSlider, &c.exportButton })
        EXPECT_FALSE(off->isEnabled()) << off->getName();
    EXPECT_TRUE(c.liveButton.getToggleState());
    EXPECT_FALSE(c.songButton.getToggleState());
    EXPECT_EQ(c.refCard.getName(), "Drop a track to match");
    EXPECT_EQ(c.refCard.getInfo(), "or click to load");
    EXPECT_FALSE(c.refCard.hearButton.isVisible());

    // A song of 200.5 s, at 75.9 s.
    const auto file = folder.writeSine("A long take.wav", 200.5, 8000.0);
    processor.jobs.songLoading = true; // as the loader shows it while it runs
    tick();
    EXPECT_EQ(c.getSongCaption(), "Loading...");
    processor.jobs.songLoading = false;
    ASSERT_TRUE(loadSong(file)) << processor.getLoadMessage();
    // As the audio thread publishes them: the position, and the load's seek to the start taken.
    processor.transport.songPosition = 75.9 * 8000.0;
    processor.transport.seekRequest = -1.0;
    tick();
    EXPECT_EQ(c.getSongCaption(), "A long take.wav");
    EXPECT_EQ(c.getTimeText(), "1:15 / 3:20");
    EXPECT_DOUBLE_EQ(c.positionSlider.getValue(), 75.9 / 200.5);
    EXPECT_EQ(processor.transport.seekRequest.load(), -1.0); // the poll's own moves never seek
    for (juce::Component* on :
         std::initializer_list<juce::Component*> { &c.playButton, &c.loopButton, &c.positionSlider, &c.exportButton })
        EXPECT_TRUE(on->isEnabled()) << on->getName();
    EXPECT_TRUE(c.songButton.getToggleState()); // a loaded song switches to the song
    EXPECT_FALSE(c.liveButton.getToggleState());

    // Play and Pause, Loop, A / B and Hear as the processor's switches say.
    const struct
    {
        bool songMode, playing, loop, compare, audition;
    } cases[] {
        { true, true, false, false, false }, { false, true, true, false, false }, { true, false, false, true, false },
        { true, true, false, false, true },  { false, false, true, false, true },
    };
    for (const auto& k : cases)
    {
        auto& t = processor.transport;
        t.songMode = k.songMode;
        t.songPlaying = k.playing;
        t.loopSong = k.loop;
        t.compareOriginal = k.compare;
        t.referenceAudition = k.audition;
        tick();
        const auto what = "case " + juce::String(static_cast<int>(&k - cases));
        EXPECT_EQ(c.playButton.getButtonText(), k.playing ? "Pause" : "Play") << what;
        EXPECT_EQ(c.playButton.getToggleState(), k.playing && k.songMode) << what;
        EXPECT_EQ(c.songButton.getToggleState(), k.songMode) << what;
        EXPECT_EQ(c.liveButton.getToggleState(), !k.songMode) << what;
        EXPECT_EQ(c.loopButton.getToggleState(), k.loop) << what;
        EXPECT_EQ(c.abButton.getToggleState(), k.compare) << what;
        EXPECT_EQ(c.refCard.hearButton.getToggleState(), k.audition) << what;
        EXPECT_EQ(c.meterPanel.abOriginal, k.compare) << what;
        EXPECT_EQ(c.meterPanel.referencePlaying, k.audition) << what;
    }

    // Export progress replaces the time; the tie of 12.5 goes to the even number.
    processor.jobs.exportState = static_cast<std::int32_t>(State::running);
    for (const auto& [progress, text] : { std::pair<float, const char*> { 0.125f, "Exporting 12%" },
                                          { 0.5f, "Exporting 50%" },
                                          { 0.135f, "Exporting 14%" } })
    {
        processor.jobs.exportProgress = progress;
        tick();
        EXPECT_EQ(c.getTimeText(), text);
        EXPECT_FALSE(c.exportButton.isEnabled());
    }
    processor.jobs.exportState = static_cast<std::int32_t>(State::finished);
    tick();
    EXPECT_EQ(c.getTimeText(), "1:15 / 3:20");
    EXPECT_TRUE(c.exportButton.isEnabled());
}

TEST_F(Poll, ReferenceCardNamesTheFileWithoutItsExtensionAndTheTargetFollowsIt)
{
    auto& c = content();
    // A backslash is part of a file name on Linux, not a folder separator.
    const auto file = folder.write("Club\\Mix.v2.wav", makeProgrammeSong(4.0, 44100.0, 0.5));
    processor.jobs.referenceLoading = true;
    tick();
    EXPECT_EQ(c.refCard.getName(), "Loading...");
    EXPECT_EQ(c.refCard.getInfo(), "");
    EXPECT_FALSE(c.refCard.hearButton.isVisible());
    processor.jobs.referenceLoading = false;

    ASSERT_TRUE(loadReference(file)) << processor.getLoadMessage();
    tick();
    const auto& analysis = processor.getReference()->analysis;
    EXPECT_EQ(c.refCard.getName(), "Club\\Mix.v2");
    EXPECT_EQ(c.refCard.getInfo(), juce::String(analysis.integratedLufs, 1) + " LUFS  -  click to change");
    EXPECT_TRUE(c.refCard.hearButton.isVisible());
    const auto choices = processor.getAssistChoices();
    ASSERT_TRUE(choices.hasReference);
    EXPECT_EQ(c.spectrumView.title,
              "TARGET   reference: Club\\Mix.v2   " + juce::String(computeTargetLufs(choices), 1) + " LUFS");
    EXPECT_EQ(c.spectrumView.title.substring(c.spectrumView.titleShortenable.getStart(),
                                             c.spectrumView.titleShortenable.getEnd()),
              "Club\\Mix.v2");
    EXPECT_EQ(c.spectrumView.targetBands, analysis.bandDb);
    EXPECT_EQ(c.assistPage.getStatus().targetDescription, "Matching your reference");

    processor.clearReference();
    tick();
    EXPECT_EQ(c.refCard.getName(), "Drop a track to match");
    EXPECT_FALSE(c.refCard.hearButton.isVisible());
    EXPECT_TRUE(c.spectrumView.title.startsWith("TARGET   No style / Balanced   "));
    EXPECT_TRUE(c.spectrumView.titleShortenable.isEmpty());
}

TEST_F(Poll, ALongReferenceNameGivesWayBeforeTheTargetLoudnessAndTheLegend)
{
    auto& c = content();
    const juce::String name = "Sunset Boulevard (Extended Club Remix feat. The Midnight Strings Orchestra and Friends) "
                              "- 2024 Remaster, Final Master v7 APPROVED";
    ASSERT_TRUE(loadReference(folder.write(name + ".wav", makeProgrammeSong(4.0, 44100.0, 0.5))))
        << processor.getLoadMessage();
    tick();
    ASSERT_TRUE(c.spectrumView.title.contains(name));

    // The caption and the legend end before the Spectrum and Balance buttons over the view.
    auto& view = c.spectrumView;
    const auto buttonsLeft = c.spectrumButton.getX() - view.getX();
    EXPECT_EQ(view.getWidth() - view.titleRowReserved, buttonsLeft);
    view.setLookAndFeel(&editor->getLook());
    const uitest::ComponentRender picture(view, 1.0f);
    view.setLookAndFeel(nullptr);
    const auto& p = editor->getLook().palette;
    EXPECT_EQ(picture.countInk({ buttonsLeft, 8, view.getWidth() - buttonsLeft - 14, 14 }, p.inset), 0);
    const juce::Rectangle<int> row(14, 8, buttonsLeft - 14, 14);
    for (const auto& swatch : { p.textOnInset(), p.bands[1], p.accent2 })
        EXPECT_GT(picture.countMatching(row, swatch, 2), 10) << swatch.toString();

    // What gives way is the name; the target's loudness stays whole.
    const auto lufs = "   " + juce::String(computeTargetLufs(processor.getAssistChoices()), 1) + " LUFS";
    const auto shown =
        zui::SpectrumView::fitTitle(view.title, view.titleShortenable, juce::Font(11.0f, juce::Font::bold), 300.0f);
    EXPECT_TRUE(shown.startsWith("TARGET   reference: Sunset ")) << shown;
    EXPECT_TRUE(shown.endsWith(juce::String::charToString(0x2026) + lufs)) << shown;

    // And so it is painted: the caption the view draws (its only text in 11 bold) begins
    // with the name's start and ends with the loudness, every character of it.
    const juce::Font captionFont(11.0f, juce::Font::bold);
    view.setLookAndFeel(&editor->getLook());
    const auto caption = uitest::GlyphRecordingContext::glyphsPaintedBy(view).numbersIn(captionFont);
    view.setLookAndFeel(nullptr);
    EXPECT_TRUE(uitest::startsWithText(caption, "TARGET   reference: Sunset", captionFont));
    EXPECT_TRUE(uitest::endsWithText(caption, lufs, captionFont));
    EXPECT_LT(caption.size(), uitest::glyphNumbersOf(view.title, captionFont).size()); // the name gave way
}

TEST_F(Poll, MasterItFromThePageOnALoadedSong)
{
    auto& c = content();
    auto& page = c.assistPage;
    tick();
    EXPECT_FALSE(page.masterItButton.isEnabled());
    EXPECT_EQ(page.getStatus().statusLine, "No song yet.");
    EXPECT_EQ(c.coachPanel.reportText,
              "Press Master It (or Listen) on the Assist tab and Vesk explains every move here.");

    ASSERT_TRUE(loadSong(folder.write("Mix.wav", makeProgrammeSong(20.0, 44100.0, 0.6)))) << processor.getLoadMessage();
    tick();
    EXPECT_TRUE(page.masterItButton.isEnabled());
    EXPECT_EQ(page.getStatus().statusLine, "Song loaded. Ready to master.");
    EXPECT_FALSE(page.undoButton.isEnabled());
    const auto before = parameterValues();

    auto reports = processor.jobs.masterItReports.load();
    {
        // The run waits behind the held pool until the tick's status line has been read
        // against it: on a busy machine it could otherwise move to its next stage in between.
        PoolHold hold(processor);
        ASSERT_TRUE(hold.allRunning());
        uitest::click(page.masterItButton);
        ASSERT_EQ(masterItState(), State::running);
        tick();
        EXPECT_FALSE(page.masterItButton.isEnabled());
        const juce::String stage = processor.getMasterItStatus();
        EXPECT_TRUE(page.getStatus().statusLine.startsWith(stage + "...  ")) << page.getStatus().statusLine;
        EXPECT_TRUE(page.getStatus().statusLine.endsWith("%"));
    }

    // Progress as the run goes.
    bool sawProgress = false;
    while (masterItState() == State::running)
    {
        tick();
        sawProgress = sawProgress || (page.getStatus().progress > 0.0f && page.getStatus().progress < 1.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(sawProgress);
    ASSERT_EQ(masterItState(), State::finished);

    // The state says finished before the message thread has applied the result: the coach
    // turns to its report at once, the figures follow the report when it is there.
    tick();
    EXPECT_TRUE(c.coachPanel.showReport);
    EXPECT_TRUE(c.coachPanel.report.isVisible());
    EXPECT_EQ(c.getSpectrumModel().frameWeight, 0.0);
    EXPECT_EQ(page.getStatus().statusLine, "");
    ASSERT_TRUE(applyNextReport(reports)); // the processor applies the plan
    tick();
    MasterResult report;
    ASSERT_TRUE(processor.copyReport(report));
    EXPECT_EQ(page.getStatus().statusLine, "Mastered: " + juce::String(report.reachedLufs, 1) + " LUFS, "
                                               + juce::String(report.truePeakDbtp, 1) + " dBTP.");
    EXPECT_EQ(page.getStatus().progress, 0.0f);
    EXPECT_TRUE(page.masterItButton.isEnabled());
    EXPECT_TRUE(c.coachPanel.reportText.startsWith("WHAT VESK DID\n  " + juce::String::fromUTF8("\xe2\x80\xa2 ")));
    EXPECT_EQ(c.coachPanel.report.getText(), c.coachPanel.reportText);
    EXPECT_EQ(c.coachPanel.reportText.contains("\nHEADS UP\n"), !report.warnings.empty());

    // Undo swaps the settings back and forth.
    ASSERT_TRUE(page.undoButton.isEnabled());
    const auto planned = parameterValues();
    ASSERT_NE(planned, before);
    const auto expectValues = [this](const std::vector<float>& expected, const char* what) {
        const auto values = parameterValues();
        ASSERT_EQ(values.size(), expected.size());
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR(values[i], expected[i], 1e-5f) << what << " " << i;
    };
    uitest::click(page.undoButton);
    expectValues(before, "after Undo");
    uitest::click(page.undoButton);
    expectValues(planned, "after a second Undo");

    // The coach's own tab takes it back to the issues; a later run that fails does not switch
    // the view and says why it failed.
    uitest::click(c.coachPanel.coachTab);
    processor.getTrackLibrary().install(
        [] {
            auto silent = std::make_shared<TrackSlot>();
            silent->path = "/music/silence.wav";
            silent->audio.setSize(2, 12 * 44100);
            silent->audio.clear();
            return silent;
        }(),
        TrackLibrary::Kind::song);
    reports = processor.jobs.masterItReports.load();
    uitest::click(page.masterItButton);
    ASSERT_TRUE(waitUntil([this] { return masterItState() != State::running; }));
    ASSERT_EQ(masterItState(), State::failed);
    tick();
    EXPECT_FALSE(c.coachPanel.showReport);
    EXPECT_EQ(page.getStatus().statusLine, "Not enough audio to analyse. Play at least 10 seconds.");
    ASSERT_TRUE(applyNextReport(reports));
    tick();
    EXPECT_EQ(c.coachPanel.reportText, "\nHEADS UP\n  ! Not enough audio to analyse. Play at least 10 seconds.\n");
}

TEST_F(Poll, AWindowOpenedAfterMasterItFinishedKeepsTheCoachView)
{
    processor.jobs.masterItState = static_cast<std::int32_t>(State::finished);
    auto& c = content();
    tick(2);
    EXPECT_FALSE(c.coachPanel.showReport);
}

TEST_F(Poll, CoachRefreshesOnlyOnANewSignatureAndShowsAtMostFourIssues)
{
    auto& c = content();
    auto& m = processor.meters;
    // Readings as the audio thread would publish them: clipping at the input.
    m.clipCount = 3;
    tickToCoach();
    EXPECT_TRUE(c.coachPanel.issues.empty()); // not a 15th tick yet
    tick();
    ASSERT_EQ(c.coachPanel.issues.size(), 1u);
    EXPECT_EQ(c.coachPanel.issueSignature, "Your mix is clipping|");

    // The same issues again leave the panel untouched: a mark put into it stays.
    c.coachPanel.issues[0].body = "untouched";
    m.clipCount = 5; // another count, the same title and fix
    coachTick();
    EXPECT_EQ(c.coachPanel.issues[0].body, "untouched");

    // Loud, squashed, hot, over the ceiling: more than four issues, four shown, most urgent first.
    m.truePeakMax = 0.5f;
    m.secondsMeasured = 20.0f;
    m.outIntegrated = -8.0f;
    m.outShortTerm = -9.0f;
    m.averageLimiterGr = 5.0f;
    m.inShortTerm = -5.0f;
    coachTick();
    ASSERT_EQ(c.coachPanel.issues.size(), 4u);
    EXPECT_EQ(c.coachPanel.issues[0].title, "Your mix is clipping");
    EXPECT_EQ(c.coachPanel.issues[1].title, "Peaks over the ceiling");
    EXPECT_NE(c.coachPanel.issues[0].body, "untouched");
    const auto signature = c.coachPanel.issueSignature;
    EXPECT_TRUE(signature.startsWith("Your mix is clipping|Peaks over the ceiling|"));
    EXPECT_GT(signature.length(), 60); // the signature covers every issue, not only those shown
    c.coachPanel.issues[3].body = "untouched";
    coachTick();
    EXPECT_EQ(c.coachPanel.issues[3].body, "untouched");

    // Between the 15th ticks nothing changes, whatever the readings.
    m.clipCount = 0;
    m.truePeakMax = -10.0f;
    tick(14);
    EXPECT_EQ(c.coachPanel.issues.size(), 4u);
}

TEST_F(Poll, ACoachFixSetsItsParameterRequestsAMeterResetAndRestartsTheBalanceForToneAndStereo)
{
    auto& c = content();
    playAndPoll(4.0);
    ASSERT_GT(c.getSpectrumModel().frameWeight, 30.0);
    ASSERT_TRUE(c.coachPanel.onFix);

    // A push fix: the parameter and the meter reset, the balance kept.
    playNoise(hostBlock); // the audio thread has taken any earlier reset
    ASSERT_FALSE(processor.getMetering().isResetPending());
    dravon::CoachFix push;
    push.kind = CoachFixKind::push;
    push.value = -2.5;
    push.label = "Push -2.5 dB";
    c.coachPanel.onFix(push);
    EXPECT_EQ(plain("lim_push"), -2.5f);
    EXPECT_TRUE(processor.getMetering().isResetPending());
    EXPECT_GT(c.getSpectrumModel().frameWeight, 30.0);

    // Tone, bass-mono and width fixes restart the balance as well.
    const struct
    {
        CoachFixKind kind;
        int band;
        double value;
        const char* id;
        float expected;
    } fixes[] {
        { CoachFixKind::bassMono, 0, 120.0, "st_mono", 120.0f },
        { CoachFixKind::width, 0, 0.8, "st_width", 80.0f },
        { CoachFixKind::toneBand, 3, -2.0, "tb_3", -2.0f },
    };
    for (const auto& f : fixes)
    {
        playAndPoll(4.0);
        ASSERT_GT(c.getSpectrumModel().frameWeight, 30.0) << f.id;
        playNoise(hostBlock);
        dravon::CoachFix fix;
        fix.kind = f.kind;
        fix.bandIndex = f.band;
        fix.value = f.value;
        fix.label = "fix";
        c.coachPanel.onFix(fix);
        EXPECT_FLOAT_EQ(plain(f.id), f.expected) << f.id;
        EXPECT_TRUE(processor.getMetering().isResetPending()) << f.id;
        EXPECT_EQ(c.getSpectrumModel().frameWeight, 0.0) << f.id;
    }

    // A fix button in the panel takes the same road.
    c.coachPanel.issues.clear();
    CoachIssue issue;
    issue.title = "Bass isn't mono";
    issue.fix.kind = CoachFixKind::bassMono;
    issue.fix.value = 100.0;
    issue.fix.label = "Mono below 100 Hz";
    c.coachPanel.issues.push_back(issue);
    c.coachPanel.refresh();
    uitest::click(*c.coachPanel.fixButtons[0]);
    EXPECT_EQ(plain("st_mono"), 100.0f);
}

TEST_F(Poll, DisplaysRepaintOnlyWhenWhatTheyShowChanged)
{
    auto& c = content();
    playAndPoll(1.0);
    tick(3); // the ring is empty, the texts and the equaliser curve are made
    while (tickCount % 3 != 0)
        tick();
    uitest::RepaintCounter spectrum(c.spectrumView), meters(c.meterPanel), page(c.assistPage), card(c.refCard),
        transport(c.playButton);

    // Nothing new: nothing repaints but the meter panel for each new history value.
    tick(2);
    EXPECT_EQ(meters.count(), 0);
    tick();
    EXPECT_EQ(meters.count(), 1);
    tick(3);
    EXPECT_EQ(spectrum.count(), 0);
    EXPECT_EQ(meters.count(), 2);
    EXPECT_EQ(page.count(), 0);
    EXPECT_EQ(card.count(), 0);
    EXPECT_EQ(transport.count(), 0);

    // New audio: the spectrum and the meters show it.
    meters.clear();
    playNoise(4 * hostBlock);
    tick();
    EXPECT_GT(spectrum.count(), 0);
    EXPECT_GT(meters.count(), 0);

    // In balance mode a new live spectrum alone does not repaint the view.
    uitest::click(c.balanceButton);
    spectrum.clear();
    playNoise(2048);
    tick();
    EXPECT_EQ(spectrum.count(), 0);
}

TEST_F(Poll, ATickWithFreshAudioAllocatesNothing)
{
    auto& c = content();
    ASSERT_TRUE(loadSong(folder.writeSine("Song.wav", 30.0, 44100.0)));
    processor.transport.songMode = false; // the live input, so the meters move with the noise
    playAndPoll(2.0);                     // every text made, the history has room for all it keeps
    c.meterPanel.history.assign(600, -20.0f);
    tickToCoach();
    tick(); // the coach's tick, which makes texts of its own

    for (int i = 0; i < 14; ++i) // up to the next coach tick
    {
        playNoise(hostBlock);
        ScopedAllocationCount allocations;
        tick();
        EXPECT_EQ(allocations.count(), 0u) << "tick " << i;
    }
}

TEST_F(Poll, WithoutATimeTheSongCaptionTakesTheWholeLine)
{
    auto& c = content();
    tick();
    const auto& p = editor->getLook().palette;
    const auto line = c.getSongInfoArea();
    const juce::Rectangle<int> timeArea(line.getRight() - 110, line.getY(), 110, line.getHeight());

    // No song: "No song loaded (drop a file here)" runs on into the time's place, in the text
    // colour.
    const uitest::ComponentRender empty(c, 1.0f, p.background);
    EXPECT_GT(empty.countMatching(timeArea, p.text, 40), 20);

    // With a song the time keeps its 110 pixels, in the dimmed colour.
    ASSERT_TRUE(loadSong(folder.writeSine("Song.wav", 10.0, 44100.0)));
    tick();
    ASSERT_EQ(c.getTimeText(), "0:00 / 0:10");
    const uitest::ComponentRender withSong(c, 1.0f, p.background);
    EXPECT_EQ(withSong.countMatching(timeArea, p.text, 20), 0);
    EXPECT_GT(withSong.countMatching(timeArea, p.textDim, 40), 5);
}

TEST_F(Poll, EachTickTakesTheTrackLockOnceAndCopiesTheReportOnlyWhenANewOneIsThere)
{
    ASSERT_TRUE(loadSong(folder.writeSine("Song.wav", 10.0, 44100.0)));
    ASSERT_TRUE(loadReference(folder.write("Reference.wav", makeProgrammeSong(4.0, 44100.0, 0.5))));
    CountingEditorAccess access(processor);
    zui::DravonLook look;
    DravonContent counted(access, look);
    counted.setLookAndFeel(&look);
    counted.setSize(DravonContent::canvasWidth, DravonContent::canvasHeight);

    counted.timerCallback(); // the first tick finds the report state new
    access.trackLocks = 0;
    access.reportCopies = 0;
    for (int i = 0; i < 45; ++i) // every cadence: the equaliser curve, the history, the coach
    {
        playNoise(hostBlock);
        counted.timerCallback();
        EXPECT_EQ(access.trackLocks, i + 1) << "tick " << i;
    }
    EXPECT_EQ(access.reportCopies, 0);
    EXPECT_EQ(counted.refCard.getName(), "Reference");
    EXPECT_EQ(counted.getSongCaption(), "Song.wav");
    counted.setLookAndFeel(nullptr);
}

TEST_F(Poll, ARestoredReportShowsInTheReportViewLineByLine)
{
    auto& c = content();
    tick();
    // A report saved with the project, restored as a host would: two steps, no warnings.
    juce::MemoryBlock seed;
    processor.getStateInformation(seed);
    auto xml = juce::AudioProcessor::getXmlFromBinary(seed.getData(), static_cast<int>(seed.getSize()));
    ASSERT_NE(xml, nullptr);
    xml->deleteAllChildElementsWithTagName("EXTRA");
    xml->addChildElement(
        juce::parseXML(
            "<EXTRA report=\"Trim +2.0 dB&#10;Glue on\" targetLufs=\"-14\" outLufs=\"-14.1\" outTp=\"-1.0\"/>")
            .release());
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary(*xml, state);
    processor.setStateInformation(state.getData(), static_cast<int>(state.getSize()));

    tick();
    EXPECT_EQ(c.coachPanel.reportText, "WHAT VESK DID\n  " + juce::String::fromUTF8("\xe2\x80\xa2 ")
                                           + "Trim +2.0 dB\n  " + juce::String::fromUTF8("\xe2\x80\xa2 ")
                                           + "Glue on\n");
    EXPECT_EQ(c.coachPanel.report.getText(), c.coachPanel.reportText);
    EXPECT_FALSE(c.coachPanel.showReport); // no run finished while the window was open
    EXPECT_EQ(c.assistPage.getStatus().statusLine, "No song yet.");
}

TEST(PollUnprepared, BeforeAnyPreparationAndAtARateOfZeroThePollShowsTheStartingValues)
{
    DravonAudioProcessor processor; // a host may open the editor before it prepares
    DravonAudioProcessorEditor editor(processor, processor, std::nullopt);
    auto& c = editor.getContent();
    for (int i = 0; i < 15; ++i)
        c.timerCallback();
    EXPECT_EQ(c.meterPanel.correlation, 1.0f);
    EXPECT_EQ(c.meterPanel.truePeak, -100.0f);
    EXPECT_EQ(c.meterPanel.integrated, -70.0f);
    EXPECT_EQ(c.meterPanel.history, std::vector<float>(5, -70.0f));
    EXPECT_TRUE(c.coachPanel.issues.empty());
    EXPECT_EQ(c.getSongCaption(), "No song loaded (drop a file here)");

    processor.prepareToPlay(0.0, 0); // what a strict validator tries
    for (int i = 0; i < 15; ++i)
        c.timerCallback();
    EXPECT_EQ(c.getSpectrumModel().getSampleRate(), 48000.0); // a rate of zero is not taken
    EXPECT_EQ(c.meterPanel.history.size(), 10u);
}
