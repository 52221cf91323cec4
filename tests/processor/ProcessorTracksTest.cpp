// Songs and references in the processor: loading in the background, playback through the
// audio road, the reference audition, the saved state and the export.
#include "engine/chain/MasteringChain.h"
#include "processor/DravonAudioProcessor.h"
#include "processor/MasterRender.h"
#include "processor/WavExportWriter.h"
#include "tests/common/AllocationCounter.h"
#include "tests/common/WaitFor.h"
#include "tests/processor/AddressSpaceLimit.h"
#include "tests/processor/AudioFileFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
constexpr int blockSize = 512;

bool waitForJobs(DravonAudioProcessor& p)
{
    return waitFor([&] { return p.getNumBackgroundJobs() == 0 && !p.jobs.songLoading && !p.jobs.referenceLoading; });
}

bool exportEnded(DravonAudioProcessor& p)
{
    return waitFor([&] { return p.jobs.exportState.load() != static_cast<std::int32_t>(BackgroundJobState::running); });
}

// A song file of 16-bit values (exact in every format), a tone over soft noise.
juce::File writeSong(const fixtures::TemporaryFolder& folder, const juce::String& name, double seconds,
                     double rate = 48000.0, float amplitude = 0.25f)
{
    const auto file = folder.file(name);
    auto audio = fixtures::makeTones(2, static_cast<int>(seconds * rate), rate, 220.0, amplitude);
    std::uint32_t seed = 0x9e3779b9u;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            audio.addSample(c, i, amplitude * 0.1f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f));
        }
    fixtures::writeWav(file, fixtures::quantiseTo16Bits(audio), rate, 16);
    return file;
}

std::vector<float> process(DravonAudioProcessor& p, int blocks, std::vector<float>* rightOut = nullptr)
{
    std::vector<float> left;
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        p.processBlock(buffer, midi);
        left.insert(left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + blockSize);
        if (rightOut != nullptr)
            rightOut->insert(rightOut->end(), buffer.getReadPointer(1), buffer.getReadPointer(1) + blockSize);
    }
    return left;
}

void setPlain(DravonAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.parameters.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

class ProcessorTracksTest : public ::testing::Test
{
protected:
    fixtures::TemporaryFolder folder;
};
} // namespace

TEST_F(ProcessorTracksTest, LoadedSongIsInstalledStoppedAndInSongMode)
{
    const auto file = writeSong(folder, "song.wav", 3.0);
    DravonAudioProcessor p;
    p.transport.songPlaying = true;
    p.loadSong(file);
    EXPECT_TRUE(p.jobs.songLoading.load());
    ASSERT_TRUE(waitForJobs(p));
    const auto song = p.getSong();
    ASSERT_NE(song, nullptr) << p.getLoadMessage();
    EXPECT_EQ(song->path, file.getFullPathName());
    EXPECT_TRUE(p.transport.songMode.load());
    EXPECT_FALSE(p.transport.songPlaying.load());
    EXPECT_EQ(p.transport.seekRequest.load(), 0.0);
    EXPECT_EQ(p.transport.songSampleRate.load(), 48000.0);
    EXPECT_EQ(p.getLoadMessage(), "");
}

TEST_F(ProcessorTracksTest, FailedLoadKeepsTheSongAndALaterSuccessClearsTheMessage)
{
    const auto good = writeSong(folder, "good.wav", 2.0);
    const auto shortFile = writeSong(folder, "short.wav", 0.5);
    DravonAudioProcessor p;
    p.loadSong(good);
    ASSERT_TRUE(waitForJobs(p));
    p.transport.songMode = false;

    p.loadSong(shortFile);
    ASSERT_TRUE(waitForJobs(p));
    EXPECT_EQ(p.getLoadMessage(), "short.wav is too short or silent");
    ASSERT_NE(p.getSong(), nullptr);
    EXPECT_EQ(p.getSong()->path, good.getFullPathName());
    EXPECT_FALSE(p.transport.songMode.load()); // a failed load changes nothing else

    p.loadSong(good);
    ASSERT_TRUE(waitForJobs(p));
    EXPECT_EQ(p.getLoadMessage(), "");
}

TEST_F(ProcessorTracksTest, TheSongChosenLastIsInstalledWhicheverFinishesLast)
{
    const auto slow = writeSong(folder, "slow.wav", 40.0);
    const auto quick = writeSong(folder, "quick.wav", 2.0);
    for (const bool slowFirst : { true, false })
    {
        SCOPED_TRACE(slowFirst);
        DravonAudioProcessor p;
        p.loadSong(slowFirst ? slow : quick);
        p.loadSong(slowFirst ? quick : slow);
        ASSERT_TRUE(waitForJobs(p));
        ASSERT_NE(p.getSong(), nullptr);
        EXPECT_EQ(p.getSong()->path, (slowFirst ? quick : slow).getFullPathName());
        EXPECT_FALSE(p.jobs.songLoading.load());
    }
}

TEST_F(ProcessorTracksTest, ReplacedSongIsFreedOnlyByTheSweepOnceNobodyHoldsIt)
{
    DravonAudioProcessor p;
    p.loadSong(writeSong(folder, "first.wav", 2.0));
    ASSERT_TRUE(waitForJobs(p));
    auto heldByAudioThread = p.getSong(); // as a block holds it while it plays
    const std::weak_ptr<TrackSlot> first = heldByAudioThread;

    p.loadSong(writeSong(folder, "second.wav", 2.0));
    ASSERT_TRUE(waitForJobs(p));
    EXPECT_EQ(p.getTrackLibrary().getNumRetiredTracks(), 1u);
    p.timerCallback();
    EXPECT_FALSE(first.expired()); // still in use: waits in the retire list

    heldByAudioThread.reset(); // the block ends: dropping its copy frees nothing
    EXPECT_FALSE(first.expired());
    p.timerCallback(); // the message thread's sweep frees it
    EXPECT_TRUE(first.expired());
    EXPECT_EQ(p.getTrackLibrary().getNumRetiredTracks(), 0u);
}

TEST_F(ProcessorTracksTest, SongPlaysBitExactThroughTransparentSettingsAndSeeks)
{
    const auto file = writeSong(folder, "song.wav", 13.0, 44100.0);
    DravonAudioProcessor p;
    p.loadSong(file);
    ASSERT_TRUE(waitForJobs(p));
    const auto song = p.getSong();
    ASSERT_NE(song, nullptr);

    // A seek while paused in song mode is taken by the next block.
    p.prepareToPlay(48000.0, blockSize);
    p.seekSong(12.5);
    process(p, 1);
    EXPECT_EQ(p.transport.songPosition.load(), 551250.0);

    // At the song's own rate the chain input is the file itself; default settings pass
    // it through delayed by the reported latency.
    p.prepareToPlay(44100.0, blockSize);
    p.seekSong(0.0);
    p.setPlaying(true);
    std::vector<float> right;
    const auto left = process(p, 40, &right);
    EXPECT_EQ(p.transport.songPosition.load(), 40.0 * blockSize);
    const int latency = p.getLatencySamples();
    ASSERT_GT(latency, 0);
    for (int i = latency; i < 40 * blockSize; ++i)
    {
        ASSERT_NEAR(left[static_cast<std::size_t>(i)], song->audio.getSample(0, i - latency), 1e-6f) << i;
        ASSERT_NEAR(right[static_cast<std::size_t>(i)], song->audio.getSample(1, i - latency), 1e-6f) << i;
    }
}

TEST_F(ProcessorTracksTest, PlayWithoutASongChangesNothingAndPlayAtTheEndRestarts)
{
    DravonAudioProcessor p;
    p.setPlaying(true);
    EXPECT_FALSE(p.transport.songMode.load());
    EXPECT_FALSE(p.transport.songPlaying.load());

    p.loadSong(writeSong(folder, "song.wav", 2.0));
    ASSERT_TRUE(waitForJobs(p));
    p.transport.seekRequest = -1.0;
    p.transport.songPosition = 96000.0; // the end
    p.setPlaying(true);
    EXPECT_EQ(p.transport.seekRequest.load(), 0.0);
    EXPECT_TRUE(p.transport.songPlaying.load());
}

TEST_F(ProcessorTracksTest, ReferenceIsHeardLevelMatchedFromItsBeginning)
{
    struct Case
    {
        const char* name;
        float amplitude;
    };
    for (const auto& c : { Case { "ref.wav", 0.25f }, Case { "quiet.wav", 0.0004f } })
    {
        SCOPED_TRACE(c.name);
        DravonAudioProcessor p;
        p.prepareToPlay(48000.0, blockSize);
        p.loadReference(writeSong(folder, c.name, 3.0, 48000.0, c.amplitude));
        ASSERT_TRUE(waitForJobs(p));
        const auto reference = p.getReference();
        ASSERT_NE(reference, nullptr) << p.getLoadMessage();
        p.transport.referenceAudition = true;
        std::vector<float> right;
        const auto left = process(p, 2, &right);

        // Before five seconds of master were measured the reference is levelled to -14 LUFS,
        // by at most 30 dB either way.
        const double gainDb = std::clamp(-14.0 - reference->analysis.integratedLufs, -30.0, 30.0);
        const auto gain = static_cast<float>(std::pow(10.0, gainDb / 20.0));
        for (int i = 0; i < 2 * blockSize; ++i)
            ASSERT_NEAR(left[static_cast<std::size_t>(i)], reference->audio.getSample(0, i) * gain, 1e-6f) << i;
        if (c.amplitude < 0.001f)
        {
            EXPECT_EQ(gainDb, 30.0);
        }
    }
}

TEST_F(ProcessorTracksTest, NewReferenceDuringAnAuditionStartsFromItsBeginning)
{
    DravonAudioProcessor p;
    p.prepareToPlay(48000.0, blockSize);
    p.loadReference(writeSong(folder, "one.wav", 3.0));
    ASSERT_TRUE(waitForJobs(p));
    p.transport.referenceAudition = true;
    process(p, 20);
    EXPECT_GT(p.transport.referencePosition.load(), 0.0);

    p.loadReference(writeSong(folder, "two.wav", 3.0, 48000.0, 0.1f));
    ASSERT_TRUE(waitForJobs(p));
    EXPECT_TRUE(p.transport.referenceAudition.load());
    const auto reference = p.getReference();
    const auto left = process(p, 1);
    const double gainDb = std::clamp(-14.0 - reference->analysis.integratedLufs, -30.0, 30.0);
    EXPECT_NEAR(left[0], reference->audio.getSample(0, 0) * std::pow(10.0, gainDb / 20.0), 1e-6);
    EXPECT_EQ(p.transport.referencePosition.load(), static_cast<double>(blockSize));

    p.clearReference();
    EXPECT_FALSE(p.transport.referenceAudition.load());
    EXPECT_EQ(p.getReference(), nullptr);
}

TEST_F(ProcessorTracksTest, ClearingTheReferenceWhileItLoadsKeepsItCleared)
{
    // Clearing is the user's latest choice: a load still decoding must not bring the
    // reference back when it ends.
    const auto one = writeSong(folder, "one.wav", 3.0);
    const auto two = writeSong(folder, "two.wav", 3.0);
    DravonAudioProcessor p;
    p.loadReference(one);
    ASSERT_TRUE(waitForJobs(p));
    ASSERT_NE(p.getReference(), nullptr) << p.getLoadMessage();

    p.loadReference(two);
    p.clearReference();
    EXPECT_FALSE(p.jobs.referenceLoading.load());
    ASSERT_TRUE(waitForJobs(p));
    EXPECT_EQ(p.getReference(), nullptr);
    EXPECT_TRUE(p.getLoadMessage().isEmpty());

    // A reference chosen after the clear loads as usual.
    p.loadReference(two);
    ASSERT_TRUE(waitForJobs(p));
    ASSERT_NE(p.getReference(), nullptr);
    EXPECT_EQ(p.getReference()->path, two.getFullPathName());
}

TEST_F(ProcessorTracksTest, StateRoundTripRestoresParametersSongAndReportButStaysLive)
{
    const auto songFile = writeSong(folder, "song.wav", 2.0);
    const std::string report =
        "<EXTRA song=\"" + songFile.getFullPathName().toStdString()
        + "\" report=\"Step one&#10;&#10;Step three\" warnings=\"Careful&#10;\" targetLufs=\"-14\""
          " outLufs=\"-13.5\" outTp=\"-1.1\"/>";
    DravonAudioProcessor first;
    setPlain(first, "in_trim", 2.5f);
    juce::MemoryBlock seed;
    first.getStateInformation(seed);
    // Add the song and a report to the saved XML, as an earlier session would have.
    auto xml = juce::AudioProcessor::getXmlFromBinary(seed.getData(), static_cast<int>(seed.getSize()));
    ASSERT_NE(xml, nullptr);
    xml->deleteAllChildElementsWithTagName("EXTRA");
    xml->addChildElement(juce::parseXML(report).release());
    juce::MemoryBlock withExtras;
    juce::AudioProcessor::copyXmlToBinary(*xml, withExtras);
    first.setStateInformation(withExtras.getData(), static_cast<int>(withExtras.getSize()));
    ASSERT_TRUE(waitForJobs(first));
    EXPECT_FALSE(first.transport.songMode.load()); // the host's live input stays

    juce::MemoryBlock saved;
    first.getStateInformation(saved);
    DravonAudioProcessor second;
    second.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    ASSERT_TRUE(waitForJobs(second));
    EXPECT_FLOAT_EQ(second.parameters.getRawParameterValue("in_trim")->load(), 2.5f);
    ASSERT_NE(second.getSong(), nullptr);
    EXPECT_EQ(second.getSong()->path, songFile.getFullPathName());
    EXPECT_FALSE(second.transport.songMode.load());
    MasterResult restored;
    EXPECT_EQ(second.jobs.masterItReports.load(), 1u); // a restored report is a new one to show
    ASSERT_TRUE(second.copyReport(restored));
    EXPECT_EQ(restored.steps, (std::vector<std::string> { "Step one", "", "Step three" }));
    EXPECT_EQ(restored.warnings, (std::vector<std::string> { "Careful" }));
    EXPECT_DOUBLE_EQ(restored.targetLufs, -14.0);
    EXPECT_DOUBLE_EQ(restored.reachedLufs, -13.5);
    EXPECT_DOUBLE_EQ(restored.truePeakDbtp, -1.1);

    // A saved song that is gone restores the rest and loads nothing.
    songFile.deleteFile();
    DravonAudioProcessor third;
    third.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    ASSERT_TRUE(waitForJobs(third));
    EXPECT_EQ(third.getSong(), nullptr);
    EXPECT_TRUE(third.copyReport(restored));
    EXPECT_FLOAT_EQ(third.parameters.getRawParameterValue("in_trim")->load(), 2.5f);
}

//==============================================================================
namespace
{
struct WavContents
{
    int bits = 0;
    double rate = 0.0;
    std::int64_t frames = 0;
    std::vector<int> left, right;
};

WavContents readWav(const juce::File& file)
{
    WavContents contents;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(file.createInputStream().release(), true));
    if (reader == nullptr)
        return contents;
    contents.bits = static_cast<int>(reader->bitsPerSample);
    contents.rate = reader->sampleRate;
    contents.frames = reader->lengthInSamples;
    contents.left.resize(static_cast<std::size_t>(contents.frames));
    contents.right.resize(static_cast<std::size_t>(contents.frames));
    int* channels[] = { contents.left.data(), contents.right.data() };
    reader->read(channels, 2, 0, static_cast<int>(contents.frames), false);
    for (auto* channel : { &contents.left, &contents.right })
        for (auto& v : *channel)
            v >>= 32 - contents.bits;
    return contents;
}

// The master of a song by an independent offline run of a chain: input, then zeros for
// the delay, output aligned to the input.
std::vector<double> renderLeft(const TrackSlot& song, ChainSettings settings)
{
    MasteringChain chain;
    chain.setSettings(settings, true);
    chain.prepare(song.sampleRate);
    const int n = song.audio.getNumSamples();
    const int delay = chain.getLatencySamples() + MasteringChain::oversamplingLatencySamples;
    std::vector<double> out;
    for (int i = 0; i < n + delay; ++i)
    {
        double l = i < n ? song.audio.getSample(0, i) : 0.0;
        double r = i < n ? song.audio.getSample(1, i) : 0.0;
        chain.processSample(l, r);
        if (i >= delay)
            out.push_back(l);
    }
    return out;
}

class ExportTest : public ProcessorTracksTest
{
protected:
    void SetUp() override
    {
        songFile = writeSong(folder, "song.wav", 3.0, 44100.0);
        processor.prepareToPlay(48000.0, blockSize); // the host runs at another rate
        processor.loadSong(songFile);
        ASSERT_TRUE(waitForJobs(processor));
        song = processor.getSong();
        ASSERT_NE(song, nullptr);
    }

    bool exportTo(const juce::File& file, int bits)
    {
        processor.exportSong(file, bits);
        return exportEnded(processor)
               && processor.jobs.exportState.load() == static_cast<std::int32_t>(BackgroundJobState::finished);
    }

    juce::File songFile;
    DravonAudioProcessor processor;
    std::shared_ptr<TrackSlot> song;
};
} // namespace

TEST_F(ExportTest, TwentyFourBitsGiveTheSongBackAtItsRateWithinOneStep)
{
    const auto file = folder.file("song (Vesk master).wav");
    ASSERT_TRUE(exportTo(file, 24)) << processor.getExportMessage();
    EXPECT_TRUE(processor.getExportMessage().startsWith("Exported song (Vesk master).wav: "));
    EXPECT_TRUE(processor.getExportMessage().endsWith(" dBTP, 24-bit"));
    EXPECT_EQ(processor.jobs.exportProgress.load(), 1.0f);

    const auto written = readWav(file);
    EXPECT_EQ(written.bits, 24);
    EXPECT_EQ(written.rate, 44100.0);
    ASSERT_EQ(written.frames, song->audio.getNumSamples());
    for (int i = 0; i < song->audio.getNumSamples(); ++i)
    {
        ASSERT_NEAR(written.left[static_cast<std::size_t>(i)], song->audio.getSample(0, i) * 8388608.0, 1.0) << i;
        ASSERT_NEAR(written.right[static_cast<std::size_t>(i)], song->audio.getSample(1, i) * 8388608.0, 1.0) << i;
    }
}

TEST_F(ExportTest, SixteenBitFileHoldsTheDitheredValuesAndRepeatsByteForByte)
{
    // Dither at "Off" or at "24-bit": a 16-bit export dithers for 16 bits all the same (24-bit
    // dither would be rounded away by the file).
    for (const int parameterBits : { 0, 24 })
    {
        SCOPED_TRACE(parameterBits);
        setPlain(processor, "dither", parameterBits == 0 ? 0.0f : 1.0f); // "Off" or "24-bit"
        ASSERT_EQ(processor.getChainSettings().ditherBits, parameterBits);
        const auto first = folder.file("a.wav");
        const auto second = folder.file("b.wav");
        ASSERT_TRUE(exportTo(first, 16));
        ASSERT_TRUE(exportTo(second, 16));

        auto settings = processor.getChainSettings();
        settings.ditherBits = 16;
        const auto expected = renderLeft(*song, settings);
        const auto written = readWav(first);
        ASSERT_EQ(written.bits, 16);
        ASSERT_EQ(written.left.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(written.left[i], static_cast<int>(std::lround(static_cast<float>(expected[i]) * 32768.0))) << i;

        juce::MemoryBlock a, b;
        first.loadFileAsData(a);
        second.loadFileAsData(b);
        EXPECT_TRUE(a == b);
    }
}

TEST_F(ExportTest, DitherFollowsTheFileDepth)
{
    struct Case
    {
        int parameterBits, fileBits, rendered;
    };
    for (const auto& c : { Case { 0, 16, 16 }, Case { 24, 16, 16 }, Case { 16, 16, 16 }, Case { 0, 24, 0 },
                           Case { 24, 24, 24 }, Case { 16, 24, 16 } })
    {
        ChainSettings settings;
        settings.ditherBits = c.parameterBits;
        EXPECT_EQ(MasterRender::forBitDepth(settings, c.fileBits).ditherBits, c.rendered);
    }
}

TEST_F(ExportTest, OverwritesAnExistingFile)
{
    const auto file = folder.file("master.wav");
    file.replaceWithText("older");
    ASSERT_TRUE(exportTo(file, 24));
    EXPECT_EQ(readWav(file).frames, song->audio.getNumSamples());
}

TEST_F(ExportTest, FailuresAndRefusalsReportCouldNotWriteAndKeepFiles)
{
    juce::MemoryBlock songBytes;
    songFile.loadFileAsData(songBytes);
    const juce::File destinations[] = { folder.file("missing folder/master.wav"), juce::File("/proc/master.wav"),
                                        folder.path(), songFile };
    for (const auto& destination : destinations)
    {
        SCOPED_TRACE(destination.getFullPathName());
        EXPECT_FALSE(exportTo(destination, 24));
        EXPECT_EQ(processor.jobs.exportState.load(), static_cast<std::int32_t>(BackgroundJobState::failed));
        EXPECT_EQ(processor.getExportMessage(), "Couldn't write " + destination.getFullPathName());
    }
    juce::MemoryBlock after;
    songFile.loadFileAsData(after);
    EXPECT_TRUE(after == songBytes);
    EXPECT_EQ(folder.path().findChildFiles(juce::File::findFiles, false).size(), 1);
}

TEST_F(ProcessorTracksTest, DestroyingTheProcessorDuringLongJobsLeavesNoFile)
{
    const auto longSong = writeSong(folder, "long.wav", 120.0);
    const auto destination = folder.file("master.wav");
    {
        DravonAudioProcessor p;
        p.loadSong(longSong);
        ASSERT_TRUE(waitForJobs(p));
        p.exportSong(destination, 24);
        p.loadSong(longSong); // a decode and analysis in flight as well
    }                         // the destructor cancels both and waits for them
    EXPECT_FALSE(destination.exists());
    EXPECT_EQ(folder.path().findChildFiles(juce::File::findFiles, false).size(), 1);
}

TEST_F(ProcessorTracksTest, ExportRunsUndisturbedByASecondExportOrANewSong)
{
    DravonAudioProcessor p;
    p.loadSong(writeSong(folder, "long.wav", 20.0, 44100.0));
    ASSERT_TRUE(waitForJobs(p));
    const auto rendered = p.getSong();

    const auto first = folder.file("first.wav");
    const auto second = folder.file("second.wav");
    p.exportSong(first, 24);
    p.exportSong(second, 16); // ignored while the first runs
    p.loadSong(writeSong(folder, "other.wav", 2.0));
    ASSERT_TRUE(waitForJobs(p));
    ASSERT_TRUE(exportEnded(p));

    EXPECT_EQ(p.jobs.exportState.load(), static_cast<std::int32_t>(BackgroundJobState::finished));
    EXPECT_FALSE(second.exists());
    EXPECT_EQ(readWav(first).frames, rendered->audio.getNumSamples());
    EXPECT_EQ(readWav(first).bits, 24);
    EXPECT_EQ(p.getSong()->path, folder.file("other.wav").getFullPathName());
}

TEST_F(ProcessorTracksTest, JobsThatFindNoThreadEndAtOnceWithTheirMessage)
{
    // A crowded host may have no thread or address space left for the pool: loading, Master
    // It and the export must then end in a defined state, not throw into the host or stay
    // "running" for good.
    const auto songFile = writeSong(folder, "song.wav", 2.0);
    const auto destination = folder.file("master.wav");
    DravonAudioProcessor p;
    auto slot = std::make_shared<TrackSlot>();
    slot->path = folder.file("installed.wav").getFullPathName();
    slot->audio.setSize(2, 48000);
    slot->audio.clear();
    slot->sampleRate = 48000.0;
    slot->analysis.valid = true;
    p.getTrackLibrary().install(slot, TrackLibrary::Kind::song);
    p.transport.songMode = true;

    bool threw = false;
    {
        const ScopedAddressSpaceLimit limit(1u << 20); // no room for a thread's stack
        if (!limit.isActive() || ScopedAddressSpaceLimit::threadCanStart())
            GTEST_SKIP() << "no way here to keep a thread from starting";
        try
        {
            p.loadSong(songFile);
            p.startMasterIt();
            p.exportSong(destination, 24);
        }
        catch (...)
        {
            threw = true;
        }
    }
    EXPECT_FALSE(threw);
    EXPECT_FALSE(p.jobs.songLoading.load());
    EXPECT_EQ(p.getLoadMessage(), "Not enough memory to load song.wav");
    EXPECT_EQ(p.jobs.masterItState.load(), static_cast<std::int32_t>(BackgroundJobState::failed));
    EXPECT_FALSE(p.getMasterItStatus().isEmpty());
    EXPECT_EQ(p.jobs.exportState.load(), static_cast<std::int32_t>(BackgroundJobState::failed));
    EXPECT_EQ(p.getExportMessage(), "Couldn't write " + destination.getFullPathName());
    EXPECT_FALSE(destination.exists());

    // With room again the same operations work.
    p.loadSong(songFile);
    ASSERT_TRUE(waitForJobs(p));
    EXPECT_EQ(p.getSong()->path, songFile.getFullPathName());
}

TEST_F(ProcessorTracksTest, SongPlaybackAndReferenceAuditionAllocateNothing)
{
    // The song at another rate than the host, the reference auditioned at the master's
    // measured loudness (more than five seconds in), a seek, a loop and host blocks longer
    // than announced: the audio road still allocates nothing.
    const auto makeSlot = [](double rate, int samples) {
        auto slot = std::make_shared<TrackSlot>();
        slot->audio = fixtures::makeTones(2, samples, rate, 220.0, 0.25f);
        slot->sampleRate = rate;
        slot->analysis.valid = true;
        slot->analysis.integratedLufs = -18.0;
        return slot;
    };
    DravonAudioProcessor p;
    p.prepareToPlay(48000.0, blockSize);
    p.getTrackLibrary().install(makeSlot(44100.0, 44100 * 8), TrackLibrary::Kind::song);
    p.getTrackLibrary().install(makeSlot(96000.0, 96000 * 3), TrackLibrary::Kind::reference);
    p.transport.loopSong = true;
    p.setPlaying(true);
    p.transport.referenceAudition = true;
    process(p, 48000 * 6 / blockSize); // more than five seconds of master measured

    juce::AudioBuffer<float> buffer(2, 3 * blockSize + 1);
    juce::MidiBuffer midi;
    std::size_t allocations = 0;
    {
        const ScopedAllocationCount counter;
        for (int b = 0; b < 40; ++b)
        {
            if (b == 10)
                p.seekSong(7.9); // the loop comes round within a few blocks
            buffer.clear();
            p.processBlock(buffer, midi);
        }
        allocations = counter.count();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_TRUE(p.transport.songPlaying.load());
}

namespace
{
std::shared_ptr<TrackSlot> makeToneSlot(double rate, int samples, double baseHz = 220.0)
{
    auto slot = std::make_shared<TrackSlot>();
    slot->audio = fixtures::makeTones(2, samples, rate, baseHz, 0.25f);
    slot->sampleRate = rate;
    slot->analysis.valid = true;
    slot->analysis.integratedLufs = -18.0;
    return slot;
}

// Holds the track lock on a thread of its own, as the message thread does while it copies the
// tracks, until released.
class TrackLockHolder
{
public:
    explicit TrackLockHolder(TrackLibrary& library)
        : thread([this, &library] {
              const auto lock = library.lockTracks();
              held = true;
              while (!released.load())
                  std::this_thread::yield();
          })
    {
        while (!held.load())
            std::this_thread::yield();
    }
    ~TrackLockHolder()
    {
        released = true;
        thread.join();
    }

private:
    std::atomic<bool> held { false }, released { false };
    std::thread thread;
};
} // namespace

TEST_F(ProcessorTracksTest, ABusyTrackLockKeepsTheSongPlayingInsteadOfTheLiveInput)
{
    // The same song through two instances, one of them with the track lock busy for a few
    // blocks: the song plays on through those blocks, so both outputs are the same.
    const auto song = makeToneSlot(48000.0, 48000 * 2);
    const auto reference = makeToneSlot(48000.0, 48000 * 2, 330.0);
    std::vector<float> outputs[2];
    for (const bool busy : { false, true })
    {
        DravonAudioProcessor p;
        p.prepareToPlay(48000.0, blockSize);
        p.getTrackLibrary().install(song, TrackLibrary::Kind::song);
        p.getTrackLibrary().install(reference, TrackLibrary::Kind::reference);
        p.setPlaying(true);
        auto& out = outputs[busy ? 1 : 0];
        out = process(p, 4);
        {
            std::unique_ptr<TrackLockHolder> holder;
            if (busy)
                holder = std::make_unique<TrackLockHolder>(p.getTrackLibrary());
            const auto during = process(p, 6);
            out.insert(out.end(), during.begin(), during.end());
        }
        // The reference audition too goes on through a busy lock.
        p.transport.referenceAudition = true;
        {
            std::unique_ptr<TrackLockHolder> holder;
            if (busy)
                holder = std::make_unique<TrackLockHolder>(p.getTrackLibrary());
            const auto during = process(p, 4);
            out.insert(out.end(), during.begin(), during.end());
        }
        EXPECT_EQ(p.transport.songPosition.load(), 14.0 * blockSize);
    }
    ASSERT_EQ(outputs[0].size(), outputs[1].size());
    int different = 0;
    for (std::size_t i = 0; i < outputs[0].size(); ++i)
        different += outputs[0][i] != outputs[1][i] ? 1 : 0;
    EXPECT_EQ(different, 0);
    EXPECT_GT(*std::max_element(outputs[1].begin(), outputs[1].end()), 0.1f);
}

TEST_F(ProcessorTracksTest, TheAudioThreadFreesNoTrackWhileSongsAreReplacedAroundIt)
{
    // Another thread replaces the song and the reference, sweeps the retire list and now and
    // then holds the track lock, while this thread runs the audio road with its heap use
    // counted: it neither allocates nor frees anything, and every replaced track is freed
    // by a sweep once the audio thread has let go of it.
    DravonAudioProcessor p;
    p.prepareToPlay(48000.0, blockSize);
    p.getTrackLibrary().install(makeToneSlot(44100.0, 44100), TrackLibrary::Kind::song);
    p.getTrackLibrary().install(makeToneSlot(48000.0, 48000), TrackLibrary::Kind::reference);
    p.transport.loopSong = true;
    p.setPlaying(true);
    p.transport.referenceAudition = true;
    process(p, 4);

    std::vector<std::weak_ptr<TrackSlot>> replaced;
    std::mutex replacedLock;
    std::atomic<bool> stop { false };
    std::atomic<int> rounds { 0 };
    std::thread messageThread([&] {
        auto& library = p.getTrackLibrary();
        for (int round = 0; !stop.load(); round = ++rounds)
        {
            const auto kind = round % 2 == 0 ? TrackLibrary::Kind::song : TrackLibrary::Kind::reference;
            {
                const auto old = library.getSongAndReference();
                const std::lock_guard<std::mutex> guard(replacedLock);
                replaced.push_back(kind == TrackLibrary::Kind::song ? old.song : old.reference);
            }
            library.install(makeToneSlot(round % 3 == 0 ? 96000.0 : 44100.0, 8192), kind);
            if (round % 5 == 0)
            {
                const auto lock = library.lockTracks();
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
            library.freeRetiredTracks();
            std::this_thread::yield();
        }
    });

    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    std::size_t allocations = 0, frees = 0;
    // However slowly the other thread gets its turns (a busy machine of two cores, the
    // sanitizers), the audio road runs until it has seen a good number of replacements. A
    // thread that has stalled ends that wait after some minutes, with a failure that says so,
    // instead of keeping the test run waiting for good.
    constexpr int minimumRounds = 20;
    const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    int blocks = 0;
    {
        const ScopedAllocationCount counter;
        for (; blocks < 3000 || rounds.load() < minimumRounds; ++blocks)
        {
            if (std::chrono::steady_clock::now() > giveUpAt)
                break;
            buffer.clear();
            p.processBlock(buffer, midi);
        }
        allocations = counter.count();
        frees = counter.frees();
    }
    const int roundsDone = rounds.load();
    // Reported before the join, which a thread stuck for good never gets past.
    if (roundsDone < minimumRounds)
        ADD_FAILURE() << "The thread replacing the tracks made " << roundsDone << " of " << minimumRounds
                      << " rounds in five minutes while the audio thread ran " << blocks << " blocks: it has stalled.";
    stop = true;
    messageThread.join();
    if (roundsDone < minimumRounds)
        return;
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(frees, 0u);

    // Suspended, the audio thread's last copies go; the sweep then frees every replaced track.
    p.releaseResources();
    p.timerCallback();
    const std::lock_guard<std::mutex> guard(replacedLock);
    ASSERT_GT(replaced.size(), 10u);
    int alive = 0;
    for (const auto& track : replaced)
        alive += track.expired() ? 0 : 1;
    EXPECT_EQ(alive, 0);
}
