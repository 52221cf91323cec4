// Master It driven headlessly through the processor's operations, as the editor drives it:
// listening through processBlock, the timer, the background plan, the asynchronous update,
// Undo, the report and the coach's fixes.
#include "engine/measure/SongAnalysis.h"
#include "processor/DravonAudioProcessor.h"
#include "processor/MasterItJob.h"
#include "processor/ParameterLayout.h"
#include "tests/common/SyntheticSong.h"
#include "tests/common/WaitFor.h"
#include "tests/processor/FakePlayHead.h"
#include "tests/processor/HostRecorder.h"
#include "tests/processor/PoolHold.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

namespace
{
using State = BackgroundJobState;
using ParameterValues = std::map<juce::String, float>;

constexpr double rate = 44100.0;
constexpr int block = 512;
const char* const notEnoughAudio = "Not enough audio to analyse. Play at least 10 seconds.";

State stateOf(const DravonAudioProcessor& p) { return static_cast<State>(p.jobs.masterItState.load()); }

// Waits for the background plan to end. The limit only keeps a broken build from hanging.
bool waitForMasterIt(const DravonAudioProcessor& p)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    while (stateOf(p) == State::running)
    {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

ParameterValues parameterValues(DravonAudioProcessor& p)
{
    ParameterValues values;
    for (auto* parameter : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            values[ranged->paramID] = p.parameters.getRawParameterValue(ranged->paramID)->load();
    return values;
}

void expectSameValues(const ParameterValues& actual, const ParameterValues& expected, const char* what)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (const auto& [id, value] : expected)
        EXPECT_NEAR(actual.at(id), value, std::abs(value) * 1e-5f + 1e-5f) << what << ": " << id;
}

std::shared_ptr<TrackSlot> makeSong(const SyntheticSong& source)
{
    auto slot = std::make_shared<TrackSlot>();
    const int n = static_cast<int>(source.left.size());
    slot->path = "/music/song.wav";
    slot->audio.setSize(2, n);
    slot->audio.copyFrom(0, 0, source.left.data(), n);
    slot->audio.copyFrom(1, 0, source.right.data(), n);
    slot->sampleRate = source.sampleRate;
    slot->analysis = analyseSong(source.left.data(), source.right.data(), n, source.sampleRate);
    return slot;
}

// A Master It run on a capture of the song at the test rate.
MasterItJob captureJob(const SyntheticSong& capture)
{
    MasterItJob job;
    job.left = std::make_shared<std::vector<float>>(capture.left);
    job.right = std::make_shared<std::vector<float>>(capture.right);
    job.sampleRate = rate;
    return job;
}

std::shared_ptr<TrackSlot> makeSilentSong(double seconds)
{
    SyntheticSong silence;
    silence.sampleRate = rate;
    silence.left.assign(static_cast<std::size_t>(seconds * rate), 0.0f);
    silence.right = silence.left;
    return makeSong(silence);
}

// A slot with no audio at all: planning it throws inside the job.
std::shared_ptr<TrackSlot> makeBrokenSong()
{
    auto slot = std::make_shared<TrackSlot>();
    slot->analysis.valid = true;
    return slot;
}

// A play head that keeps the audio thread waiting while `hold` is raised.
class HoldingPlayHead : public juce::AudioPlayHead
{
public:
    std::atomic<bool> hold { false };
    mutable std::atomic<bool> entered { false };

    juce::Optional<PositionInfo> getPosition() const override
    {
        entered = true;
        while (hold.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        PositionInfo info;
        info.setIsPlaying(true);
        return info;
    }
};

class MasterItOrchestrationTest : public ::testing::Test
{
protected:
    DravonAudioProcessor processor;
    FakePlayHead playHead;
    juce::MidiBuffer midi;

    void SetUp() override
    {
        processor.setPlayHead(&playHead);
        processor.prepareToPlay(rate, block);
    }
    void TearDown() override { processor.setPlayHead(nullptr); }

    void set(const juce::String& id, float value) { processor.setParameterValue(id, value); }
    float plain(const juce::String& id) { return processor.parameters.getRawParameterValue(id)->load(); }

    void processBlockOf(const float* left, const float* right, int n)
    {
        juce::AudioBuffer<float> buffer(2, n);
        buffer.copyFrom(0, 0, left, n);
        buffer.copyFrom(1, 0, right, n);
        processor.processBlock(buffer, midi);
    }

    void processSilence(int n = block)
    {
        juce::AudioBuffer<float> buffer(2, n);
        buffer.clear();
        processor.processBlock(buffer, midi);
    }

    // Plays the song through processBlock in host-sized blocks.
    void play(const SyntheticSong& song)
    {
        const int n = static_cast<int>(song.left.size());
        for (int start = 0; start < n; start += block)
            processBlockOf(song.left.data() + start, song.right.data() + start, std::min(block, n - start));
    }

    // Captures exactly `samples` samples of loud noise into a fresh listen.
    void captureNoise(std::int64_t samples)
    {
        processor.startListening(static_cast<std::size_t>(10 * rate));
        std::mt19937 random(3);
        // Magnitudes of at least 0.05, so that the very first sample starts the capture.
        std::uniform_real_distribution<float> uniform(0.05f, 0.3f);
        std::bernoulli_distribution negative(0.5);
        const auto next = [&] { return negative(random) ? -uniform(random) : uniform(random); };
        std::vector<float> left(block), right(block);
        for (std::int64_t done = 0; done < samples; done += block)
        {
            for (int i = 0; i < block; ++i)
            {
                left[static_cast<std::size_t>(i)] = next();
                right[static_cast<std::size_t>(i)] = next();
            }
            processBlockOf(left.data(), right.data(), static_cast<int>(std::min<std::int64_t>(block, samples - done)));
        }
        ASSERT_EQ(processor.capture.capturedSamples.load(), samples);
    }

    // The Master It choices set away from their defaults, so that a change would show.
    void moveMasterItChoices()
    {
        set("as_genre", 3.0f);
        set("as_char", 2.0f);
        set("as_loud", 2.0f);
        set("as_custom", -10.0f);
    }

    void expectMasterItChoicesKept()
    {
        EXPECT_EQ(plain("as_genre"), 3.0f);
        EXPECT_EQ(plain("as_char"), 2.0f);
        EXPECT_EQ(plain("as_loud"), 2.0f);
        EXPECT_EQ(plain("as_custom"), -10.0f);
    }

    // LISTEN's buffers are made in the background: waits for them and runs the asynchronous
    // update that puts them in place, as the message loop would. True once listening.
    bool finishListenPreparation(DravonAudioProcessor& p)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        while (p.capture.preparing.load())
        {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            p.handleUpdateNowIfNeeded();
        }
        return p.capture.listening.load();
    }

    // Runs the asynchronous update as the message loop would, counting what the host sees.
    HostRecorder applyPendingResult()
    {
        HostRecorder host;
        processor.addListener(&host);
        processor.handleUpdateNowIfNeeded();
        processor.removeListener(&host);
        return host;
    }

    // Waits for the running plan to end and runs the update it announces, as the message loop
    // would, counting what the host sees. The job announces the update only after its state
    // has left running, so the wait is for the report that the update makes, not the state.
    HostRecorder applyNextReport()
    {
        const auto reportsBefore = processor.jobs.masterItReports.load();
        HostRecorder host;
        processor.addListener(&host);
        const bool reported = waitFor([&] {
            processor.handleUpdateNowIfNeeded();
            return processor.jobs.masterItReports.load() != reportsBefore;
        });
        processor.removeListener(&host);
        EXPECT_TRUE(reported) << "the run never made its report";
        return host;
    }

    MasterResult report()
    {
        MasterResult out;
        EXPECT_TRUE(processor.copyReport(out));
        return out;
    }
};
} // namespace

TEST_F(MasterItOrchestrationTest, ListenPlanApplyAndUndoEndToEnd)
{
    moveMasterItChoices();
    set("in_trim", 3.0f);
    set("tb_amt", 80.0f);
    set("st_width", 120.0f);
    set("gl_on", 1.0f);

    playHead.playing = true;
    processSilence(); // the audio thread sees the host playing
    processor.startListening();
    EXPECT_TRUE(processor.capture.preparing.load()); // twelve minutes are made in the background
    ASSERT_TRUE(finishListenPreparation(processor));
    EXPECT_TRUE(processor.capture.listening.load());
    EXPECT_TRUE(processor.capture.hostWasPlaying.load());

    play(makeProgrammeSong(30.0, rate, 0.8));
    playHead.playing = false;
    processSilence(); // the host stops after 30 s: the capture is complete
    EXPECT_TRUE(processor.capture.captureComplete.load());
    EXPECT_EQ(stateOf(processor), State::idle); // nothing starts before the timer runs

    const auto before = parameterValues(processor);
    {
        // The plan waits behind the held pool until its start has been looked at.
        PoolHold hold(processor);
        ASSERT_TRUE(hold.allRunning());
        processor.timerCallback();
        EXPECT_FALSE(processor.capture.listening.load());
        EXPECT_FALSE(processor.capture.captureComplete.load());
        ASSERT_EQ(stateOf(processor), State::running);
    }
    ASSERT_TRUE(waitForMasterIt(processor));
    EXPECT_EQ(stateOf(processor), State::finished);
    EXPECT_EQ(processor.getMasterItStatus(), "Done");
    EXPECT_EQ(processor.getMasterItFailure(), "");
    EXPECT_FLOAT_EQ(processor.jobs.masterItProgress.load(), 1.0f);

    // Nothing is applied until the message thread runs the update.
    expectSameValues(parameterValues(processor), before, "before the update");
    EXPECT_FALSE(processor.canRevertMasterIt());
    MasterResult none;
    EXPECT_FALSE(processor.copyReport(none));

    ASSERT_FALSE(processor.getMetering().isResetPending());
    EXPECT_EQ(processor.jobs.masterItReports.load(), 0u);
    const auto host = applyNextReport();
    EXPECT_EQ(processor.jobs.masterItReports.load(), 1u); // the editor knows to copy it
    EXPECT_EQ(host.gestureStarts.size(), 59u);
    for (const auto& [index, count] : host.gestureStarts)
    {
        EXPECT_EQ(count, 1) << index;
        const auto id = dynamic_cast<juce::RangedAudioParameter*>(processor.getParameters()[index])->paramID;
        EXPECT_FALSE(id.startsWith("as_")) << id;
    }
    expectMasterItChoicesKept();

    const auto result = report();
    ASSERT_TRUE(result.valid);
    EXPECT_FALSE(result.steps.empty());
    const auto applied = processor.getChainSettings();
    EXPECT_NEAR(applied.inputTrimDb, result.settings.inputTrimDb, 0.051);
    EXPECT_NEAR(applied.pushDb, result.settings.pushDb, 0.0051);
    EXPECT_EQ(applied.glueOn, result.settings.glueOn);
    EXPECT_NEAR(applied.width, result.settings.width, 0.0051);
    EXPECT_NEAR(applied.ceilingDbtp, result.settings.ceilingDbtp, 0.051);

    // The meters start measuring the new master from zero.
    EXPECT_TRUE(processor.getMetering().isResetPending());
    processSilence();
    EXPECT_NEAR(processor.meters.secondsMeasured.load(), block / rate, 1e-6);
    EXPECT_EQ(processor.meters.clipCount.load(), 0);

    // Undo swaps back and forth and never touches the choices.
    ASSERT_TRUE(processor.canRevertMasterIt());
    const auto planned = parameterValues(processor);
    processor.revertMasterIt();
    expectSameValues(parameterValues(processor), before, "after Undo");
    processor.revertMasterIt();
    expectSameValues(parameterValues(processor), planned, "after a second Undo");
    expectMasterItChoicesKept();

    // An invalid run (a silent song) fails, changes no parameter, keeps the snapshot and
    // still becomes the report with its warning.
    processor.getTrackLibrary().install(makeSilentSong(12.0), TrackLibrary::Kind::song);
    processor.transport.songMode = true;
    processor.startMasterIt();
    ASSERT_TRUE(waitForMasterIt(processor));
    EXPECT_EQ(stateOf(processor), State::failed);
    // The reason is there as soon as the state says failed, before the report is applied;
    // the status line still holds the last stage, which says nothing of the failure.
    EXPECT_EQ(processor.getMasterItFailure(), notEnoughAudio);
    EXPECT_NE(processor.getMasterItStatus(), notEnoughAudio);
    EXPECT_EQ(processor.jobs.masterItReports.load(), 1u);
    const auto quiet = applyNextReport();
    EXPECT_TRUE(quiet.gestureStarts.empty());
    EXPECT_EQ(processor.jobs.masterItReports.load(), 2u);
    const auto failed = report();
    EXPECT_FALSE(failed.valid);
    ASSERT_EQ(failed.warnings.size(), 1u);
    EXPECT_EQ(failed.warnings[0], notEnoughAudio);
    processor.revertMasterIt();
    expectSameValues(parameterValues(processor), before, "Undo after the invalid run");
}

TEST_F(MasterItOrchestrationTest, MoreThanFiveSecondsOfCaptureStartsMasterIt)
{
    const auto fiveSeconds = static_cast<std::int64_t>(5 * rate);

    // Exactly five seconds: neither LISTEN nor MASTER IT nor the timer starts a plan.
    captureNoise(fiveSeconds);
    processor.capture.captureComplete = true;
    processor.timerCallback();
    EXPECT_FALSE(processor.capture.listening.load());
    EXPECT_EQ(stateOf(processor), State::idle);
    processor.startMasterIt();
    EXPECT_EQ(stateOf(processor), State::idle);
    EXPECT_EQ(processor.getMasterItStatus(), "");

    captureNoise(fiveSeconds);
    processor.stopListening();
    EXPECT_EQ(stateOf(processor), State::idle);

    // One sample more: LISTEN starts it (a run too short to plan, which would end at once but
    // for the held pool).
    captureNoise(fiveSeconds + 1);
    PoolHold hold(processor);
    ASSERT_TRUE(hold.allRunning());
    processor.stopListening();
    EXPECT_EQ(stateOf(processor), State::running);
    hold.release();
    ASSERT_TRUE(waitForMasterIt(processor));
    EXPECT_NE(stateOf(processor), State::running);
}

TEST_F(MasterItOrchestrationTest, TheTimerEndsACompleteCaptureAndConsumesLateCompletions)
{
    captureNoise(static_cast<std::int64_t>(5 * rate) + 1);
    PoolHold hold(processor); // the run, too short to plan, stays in progress until released
    ASSERT_TRUE(hold.allRunning());
    processor.capture.captureComplete = true;
    processor.timerCallback();
    EXPECT_FALSE(processor.capture.listening.load());
    EXPECT_EQ(stateOf(processor), State::running);
    hold.release();
    ASSERT_TRUE(waitForMasterIt(processor));

    // A completion seen after listening was stopped by hand is simply consumed.
    const auto state = stateOf(processor);
    processor.capture.captureComplete = true;
    processor.timerCallback();
    EXPECT_FALSE(processor.capture.captureComplete.load());
    EXPECT_EQ(stateOf(processor), state);
}

TEST_F(MasterItOrchestrationTest, SongOrCaptureIsChosenByModeAndCaptureLength)
{
    // The loaded song throws inside the job, so its plan is told apart from the capture's
    // by the status text, without a full planner run.
    struct Case
    {
        bool songLoaded, songMode, longCapture;
        bool starts, plansSong;
    };
    const Case cases[] {
        { false, false, false, false, false }, { false, true, false, false, false },
        { false, false, true, true, false },   { true, false, true, true, false },
        { true, true, true, true, true },      { true, false, false, true, true },
        { true, true, false, true, true },
    };
    for (const auto& c : cases)
    {
        DravonAudioProcessor fresh;
        fresh.prepareToPlay(8000.0, block);
        // A capture of 5 s (too short) or 6 s of a low tone at 8 kHz.
        fresh.startListening(static_cast<std::size_t>(8000 * 10));
        const int seconds = c.longCapture ? 6 : 5;
        juce::AudioBuffer<float> buffer(2, 8000);
        for (int i = 0; i < 8000; ++i)
            buffer.setSample(0, i, 0.3f * static_cast<float>(std::sin(0.1 * i)));
        buffer.copyFrom(1, 0, buffer, 0, 0, 8000);
        for (int s = 0; s < seconds; ++s)
        {
            juce::AudioBuffer<float> copy(buffer);
            fresh.processBlock(copy, midi);
        }
        fresh.capture.listening = false;
        if (c.songLoaded)
            fresh.getTrackLibrary().install(makeBrokenSong(), TrackLibrary::Kind::song);
        fresh.transport.songMode = c.songMode;

        fresh.startMasterIt();
        const auto trace = ::testing::Message()
                           << "song " << c.songLoaded << " mode " << c.songMode << " long " << c.longCapture;
        if (!c.starts)
        {
            EXPECT_EQ(stateOf(fresh), State::idle) << trace;
            continue;
        }
        ASSERT_TRUE(waitForMasterIt(fresh)) << trace;
        EXPECT_EQ(fresh.getMasterItStatus() == MasterItJob::errorText(), c.plansSong) << trace;
    }
}

TEST_F(MasterItOrchestrationTest, ASecondMasterItWhileRunningIsIgnored)
{
    processor.getTrackLibrary().install(makeSong(makeProgrammeSong(20.0, rate, 0.8)), TrackLibrary::Kind::song);
    // The run waits behind the held pool, so it is certainly in progress at the second press.
    PoolHold hold(processor);
    ASSERT_TRUE(hold.allRunning());
    processor.startMasterIt();
    ASSERT_EQ(stateOf(processor), State::running);
    processor.startMasterIt();
    processor.startMasterIt();
    // One run queued behind the held jobs; a press that was not ignored would queue another.
    EXPECT_EQ(processor.getNumBackgroundJobs(), hold.count() + 1);

    hold.release();
    EXPECT_EQ(applyNextReport().gestureStarts.size(), 59u);
    EXPECT_EQ(stateOf(processor), State::finished);
    // The one result was applied once: nothing is left pending.
    EXPECT_TRUE(applyPendingResult().gestureStarts.empty());
    EXPECT_EQ(processor.jobs.masterItReports.load(), 1u);
}

TEST_F(MasterItOrchestrationTest, AThrowingRunFailsWithAStatusAndMasterItStaysUsable)
{
    processor.getTrackLibrary().install(makeBrokenSong(), TrackLibrary::Kind::song);
    processor.transport.songMode = true;
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        SCOPED_TRACE(attempt);
        processor.startMasterIt();
        EXPECT_TRUE(applyNextReport().gestureStarts.empty());
        EXPECT_EQ(stateOf(processor), State::failed);
        EXPECT_EQ(processor.getMasterItStatus(), MasterItJob::errorText());
        EXPECT_EQ(processor.getMasterItFailure(), MasterItJob::errorText());
        const auto failed = report();
        EXPECT_FALSE(failed.valid);
        ASSERT_EQ(failed.warnings.size(), 1u);
        EXPECT_EQ(failed.warnings[0], MasterItJob::errorText());
        EXPECT_FALSE(processor.canRevertMasterIt());
    }
}

TEST_F(MasterItOrchestrationTest, UndoBeforeAnyValidRunDoesNothing)
{
    set("in_trim", 4.0f);
    HostRecorder host;
    processor.addListener(&host);
    processor.revertMasterIt();
    processor.removeListener(&host);
    EXPECT_TRUE(host.gestureStarts.empty());
    EXPECT_EQ(plain("in_trim"), 4.0f);
}

TEST_F(MasterItOrchestrationTest, ACancelledRunAppliesNothing)
{
    processor.getTrackLibrary().install(makeSong(makeProgrammeSong(20.0, rate, 0.8)), TrackLibrary::Kind::song);
    const auto before = parameterValues(processor);
    PoolHold hold(processor); // the run cannot end before it is cancelled
    ASSERT_TRUE(hold.allRunning());
    processor.startMasterIt();
    processor.jobs.shuttingDown = true; // what the destructor raises
    hold.release();
    ASSERT_TRUE(waitForMasterIt(processor));
    EXPECT_EQ(stateOf(processor), State::failed);
    EXPECT_EQ(processor.getMasterItFailure(), ""); // no reason to give: the editor says its own
    EXPECT_TRUE(applyPendingResult().gestureStarts.empty());
    expectSameValues(parameterValues(processor), before, "after a cancelled run");
    EXPECT_FALSE(processor.canRevertMasterIt());
}

TEST(MasterItShutdown, DestroyingTheProcessorDuringARunCancelsItAndAppliesNothing)
{
    HostRecorder host;
    {
        auto processor = std::make_unique<DravonAudioProcessor>();
        processor->prepareToPlay(rate, block);
        processor->getTrackLibrary().install(makeSong(makeProgrammeSong(60.0, rate, 0.8)), TrackLibrary::Kind::song);
        processor->startMasterIt();
        // Let the planner get going before the processor goes.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (processor->getMasterItStatus() == "Analysing" && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(stateOf(*processor), State::running);
        processor->addListener(&host);
    }
    // Any update the job might have posted would run here.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_TRUE(host.changes.empty());
    EXPECT_TRUE(host.gestureStarts.empty());
}

TEST_F(MasterItOrchestrationTest, CoachFixesSetTheirParameterAndResetTheMeters)
{
    struct Case
    {
        CoachFixKind kind;
        std::int32_t band;
        double value;
        const char* id;
        float expected;
    };
    const Case cases[] {
        { CoachFixKind::push, 0, 2.5, "lim_push", 2.5f },   { CoachFixKind::toneBand, 7, -1.5, "tb_7", -1.5f },
        { CoachFixKind::toneBand, 0, 2.0, "tb_0", 2.0f },   { CoachFixKind::bassMono, 0, 120.0, "st_mono", 120.0f },
        { CoachFixKind::width, 0, 0.8, "st_width", 80.0f }, { CoachFixKind::none, 0, 5.0, nullptr, 0.0f },
        { CoachFixKind::toneBand, 10, 3.0, nullptr, 0.0f }, // names no band: nothing changes
    };
    for (const auto& c : cases)
    {
        processSilence(); // the audio thread takes the previous fix's request
        ASSERT_FALSE(processor.getMetering().isResetPending());
        HostRecorder host;
        processor.addListener(&host);
        processor.applyCoachFix({ c.kind, c.band, c.value, "Fix" });
        processor.removeListener(&host);

        EXPECT_TRUE(processor.getMetering().isResetPending()) << static_cast<int>(c.kind);
        if (c.id == nullptr)
        {
            EXPECT_TRUE(host.gestureStarts.empty()) << static_cast<int>(c.kind);
            continue;
        }
        EXPECT_EQ(host.gestureStarts.size(), 1u) << c.id;
        EXPECT_NEAR(plain(c.id), c.expected, 1e-4f) << c.id;
    }
}

TEST_F(MasterItOrchestrationTest, ListeningTakesTheTransportFromTheAudioThread)
{
    // The play head says playing, but no block has run yet: the audio thread's last view
    // (stopped) is what counts, and the play head is not asked off the audio thread.
    playHead.playing = true;
    processor.startListening(1000);
    EXPECT_FALSE(processor.capture.hostWasPlaying.load());
    processSilence();
    EXPECT_TRUE(processor.capture.hostWasPlaying.load());
}

TEST_F(MasterItOrchestrationTest, ARateChangeEndsListeningAndTheCaptureKeepsItsRate)
{
    // 4.8 s at 48 kHz: too short at its own rate, although more than 5 s at 44.1 kHz.
    processor.prepareToPlay(48000.0, block);
    processor.startListening(48000 * 10);
    std::vector<float> loud(block, 0.25f);
    for (int b = 0; b < 450; ++b)
        processBlockOf(loud.data(), loud.data(), block);
    ASSERT_EQ(processor.capture.capturedSamples.load(), 450 * block);

    processor.prepareToPlay(44100.0, block);
    EXPECT_FALSE(processor.capture.listening.load());
    EXPECT_EQ(processor.capture.captureSampleRate.load(), 48000.0);
    EXPECT_EQ(processor.capture.capturedSamples.load(), 450 * block);
    EXPECT_FALSE(processor.captureIsLongEnough());
    processor.startMasterIt();
    EXPECT_EQ(stateOf(processor), State::idle);

    // The same rate again keeps a running capture going.
    processor.startListening(48000 * 10);
    processor.prepareToPlay(44100.0, 256);
    EXPECT_TRUE(processor.capture.listening.load());
    EXPECT_EQ(processor.capture.captureSampleRate.load(), 44100.0);
}

TEST_F(MasterItOrchestrationTest, ListenWaitsForABlockStillInsideTheCapture)
{
    // A host that is slow to answer keeps the audio thread inside its capture step.
    HoldingPlayHead slowHost;
    processor.setPlayHead(&slowHost);
    processor.startListening(1000);
    slowHost.hold = true;
    std::thread audio([this] {
        std::vector<float> loud(block, 0.3f);
        processBlockOf(loud.data(), loud.data(), block);
    });
    while (!slowHost.entered.load())
        std::this_thread::yield();

    // LISTEN twice within that block: the buffers are not touched while it writes.
    processor.stopListening();
    processor.startListening(2000);
    EXPECT_FALSE(processor.capture.listening.load());
    EXPECT_EQ(processor.getListenCapture().getLeft().size(), 1000u);

    // Once the block leaves, within the wait, the new capture starts from zero.
    std::thread release([&slowHost] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        slowHost.hold = false;
    });
    const auto pressed = std::chrono::steady_clock::now();
    processor.startListening(2000);
    const auto waited = std::chrono::steady_clock::now() - pressed;
    release.join();
    audio.join();
    if (!processor.capture.listening.load())
    {
        // Only a machine too busy to let the block finish within the whole wait gets here:
        // LISTEN must then have waited, and the next press starts the capture.
        EXPECT_GE(waited, std::chrono::milliseconds(200));
        processor.startListening(2000);
    }
    EXPECT_TRUE(processor.capture.listening.load());
    EXPECT_EQ(processor.getListenCapture().getLeft().size(), 2000u);
    EXPECT_EQ(processor.capture.capturedSamples.load(), 0);
    processor.setPlayHead(&playHead);
}

TEST_F(MasterItOrchestrationTest, ListenToggledWhileTheAudioThreadRuns)
{
    // LISTEN pressed again and again, with buffer sizes that force reallocation, while the
    // audio thread keeps capturing (a smoke test for the thread sanitizer build): every
    // count stays within its buffer and no plan starts.
    std::atomic<bool> stop { false };
    std::thread audio([this, &stop] {
        std::vector<float> loud(64, 0.3f);
        juce::AudioBuffer<float> buffer(2, 64);
        while (!stop.load())
        {
            buffer.copyFrom(0, 0, loud.data(), 64);
            buffer.copyFrom(1, 0, loud.data(), 64);
            processor.processBlock(buffer, midi);
        }
    });
    for (int round = 0; round < 300; ++round)
    {
        const auto capacity = static_cast<std::size_t>(1000 + 37 * (round % 5));
        processor.startListening(capacity);
        std::this_thread::yield();
        processor.stopListening(); // far below five seconds: no plan starts
        EXPECT_LE(processor.capture.capturedSamples.load(), static_cast<std::int64_t>(capacity));
    }
    stop = true;
    audio.join();
    EXPECT_EQ(stateOf(processor), State::idle);
}

TEST(MasterItJob, AFailedAllocationEndsTheRunWithItsText)
{
    const auto job = captureJob(makeProgrammeSong(3.0, rate, 0.8));
    const MasterItProgress throwing = [](double, const char*) { throw std::bad_alloc(); };
    juce::String failure;
    const auto result = job.run(throwing, nullptr, failure);
    EXPECT_FALSE(result.valid);
    EXPECT_EQ(failure, MasterItJob::outOfMemoryText());
    ASSERT_EQ(result.warnings.size(), 1u);
    EXPECT_EQ(result.warnings[0], MasterItJob::outOfMemoryText());
}

TEST(MasterItJob, TooShortACaptureGivesThePlannersWarningWithoutAFailure)
{
    const auto job = captureJob(makeProgrammeSong(0.5, rate, 0.8));
    juce::String failure;
    const auto result = job.run({}, nullptr, failure);
    EXPECT_FALSE(result.valid);
    EXPECT_TRUE(failure.isEmpty());
    ASSERT_EQ(result.warnings.size(), 1u);
    EXPECT_EQ(result.warnings[0], notEnoughAudio);
}

TEST(MasterItJob, ACancelledRunStopsBeforeAnyPlanning)
{
    // The shut-down flag is raised before the job gets going: it must neither measure a
    // long capture (minutes of work at twelve minutes) nor start the planner.
    const auto programme = makeProgrammeSong(3.0, rate, 0.8);
    for (const bool useSong : { false, true })
    {
        auto job = captureJob(programme);
        job.useSong = useSong;
        job.song = makeSong(programme);
        std::vector<std::string> stages;
        const MasterItProgress progress = [&stages](double, const char* text) { stages.emplace_back(text); };
        const std::atomic<bool> cancel { true };
        juce::String failure;
        const auto result = job.run(progress, &cancel, failure);
        EXPECT_FALSE(result.valid) << (useSong ? "song" : "capture");
        EXPECT_TRUE(stages.empty()) << (useSong ? "song: " : "capture: ") << stages.front();
        EXPECT_TRUE(result.steps.empty()) << (useSong ? "song" : "capture");
        EXPECT_TRUE(result.warnings.empty()) << (useSong ? "song" : "capture");
        EXPECT_TRUE(failure.isEmpty());
    }
}

TEST_F(MasterItOrchestrationTest, LISTENMakesItsBuffersInTheBackgroundAndCanBeCancelledMeanwhile)
{
    // 8 kHz keeps twelve minutes small here (5,760,000 samples a channel).
    processor.prepareToPlay(8000.0, block);
    const std::size_t twelveMinutes = 8000 * 60 * 12;
    captureNoise(static_cast<std::int64_t>(5 * 8000) + 1); // a capture long enough at 8 kHz
    processor.capture.listening = false;
    ASSERT_TRUE(processor.captureIsLongEnough());

    // LISTEN returns before the buffers are made; MASTER IT's capture is still the last one.
    processor.startListening();
    EXPECT_TRUE(processor.capture.preparing.load());
    EXPECT_FALSE(processor.capture.listening.load());
    EXPECT_TRUE(processor.captureIsLongEnough());
    processor.startListening(); // pressed twice: still the one preparation
    EXPECT_TRUE(processor.capture.preparing.load());

    // LISTEN again while preparing drops it: nothing is captured, nothing is planned.
    processor.stopListening();
    EXPECT_FALSE(processor.capture.preparing.load());
    EXPECT_EQ(stateOf(processor), State::idle);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    processor.timerCallback();
    EXPECT_FALSE(processor.capture.listening.load());
    EXPECT_TRUE(processor.captureIsLongEnough());
    EXPECT_NE(processor.getListenCapture().getLeft().size(), twelveMinutes);

    // Once made, the next update puts them in place and listening begins with fresh meters.
    processor.startListening();
    ASSERT_TRUE(finishListenPreparation(processor));
    EXPECT_EQ(processor.getListenCapture().getLeft().size(), twelveMinutes);
    EXPECT_EQ(processor.capture.capturedSamples.load(), 0);
    EXPECT_EQ(processor.capture.captureSampleRate.load(), 8000.0);
    EXPECT_TRUE(processor.getMetering().isResetPending());
    processor.stopListening();

    // The next LISTEN at the same rate finds its buffers and starts at once.
    processor.startListening();
    EXPECT_TRUE(processor.capture.listening.load());
    EXPECT_FALSE(processor.capture.preparing.load());
    processor.stopListening();
}

TEST_F(MasterItOrchestrationTest, TheTimerPutsPreparedBuffersInPlaceToo)
{
    processor.prepareToPlay(8000.0, block);
    processor.startListening();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (!processor.capture.listening.load() && std::chrono::steady_clock::now() < limit)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        processor.timerCallback();
    }
    EXPECT_TRUE(processor.capture.listening.load());
    EXPECT_FALSE(processor.capture.preparing.load());
}

TEST(ListenShutdown, DestroyingTheProcessorWhileLISTENPreparesIsSafe)
{
    // At 96 kHz (twelve minutes are 276 MB a channel) the processor goes while the buffers
    // are being made, before and after the job has started.
    for (const int waitMs : { 0, 30 })
    {
        auto processor = std::make_unique<DravonAudioProcessor>();
        processor->prepareToPlay(96000.0, block);
        processor->startListening();
        EXPECT_TRUE(processor->capture.preparing.load());
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        processor.reset();
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20); // no update left to run
}
