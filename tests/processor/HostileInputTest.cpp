// Outside input as an attacker makes it: audio files edited at random from valid ones, and
// files whose headers lie, against the decoder and the processor. Every call must return
// promptly with a usable track or a message; the sanitizer build of these tests turns any
// memory fault on the way into a failure.
#include "processor/DravonAudioProcessor.h"
#include "processor/TrackDecoder.h"
#include "tests/processor/AddressSpaceLimit.h"
#include "tests/processor/AudioFileFixtures.h"
#include "tests/processor/ByteMutator.h"
#include "tests/processor/Watchdog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace
{
struct Sample
{
    juce::String name; // the extension chooses the format
    std::string bytes;
    std::size_t headerBytes;
};

std::string readBytes(const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData(block);
    return std::string(static_cast<const char*>(block.getData()), block.getSize());
}

// One small valid file of every readable format and sample layout.
std::vector<Sample> makeSamples(const fixtures::TemporaryFolder& folder)
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    struct Spec
    {
        const char* name;
        juce::AudioFormat* format;
        int channels, bits, quality;
        double rate;
    };
    const Spec specs[] = { { "pcm16.wav", &wav, 2, 16, 0, 11025.0 },  { "pcm24.wav", &wav, 1, 24, 0, 8000.0 },
                           { "float.wav", &wav, 2, 32, 0, 8000.0 },   { "pcm16.aiff", &aiff, 2, 16, 0, 8000.0 },
                           { "pcm16.flac", &flac, 2, 16, 5, 8000.0 }, { "q3.ogg", &ogg, 2, 16, 3, 11025.0 } };
    std::vector<Sample> samples;
    for (const auto& spec : specs)
    {
        const auto file = folder.file(spec.name);
        const auto audio = fixtures::makeTones(spec.channels, static_cast<int>(1.2 * spec.rate), spec.rate, 200.0);
        if (fixtures::writeAudioFile(file, *spec.format, audio, spec.rate, spec.bits, spec.quality))
            samples.push_back({ spec.name, readBytes(file), 256 });
    }
    const juce::File mp3(juce::String(VESK_TEST_FIXTURES) + "/tone-2s-44k1.mp3");
    samples.push_back({ "tone.mp3", readBytes(mp3), 1024 });
    return samples;
}

class HostileInputTest : public ::testing::Test
{
protected:
    HostileInputTest() { formats.registerBasicFormats(); }

    juce::AudioFormatManager formats;
    fixtures::TemporaryFolder folder;
};
} // namespace

TEST_F(HostileInputTest, MutatedAudioFilesLoadOrAreRefusedAndNeverHang)
{
    const auto samples = makeSamples(folder);
    ASSERT_EQ(samples.size(), 7u);
    const auto seed = ByteMutator::seedFromEnvironment(0x5eed0002u);
    ByteMutator mutator(seed, { "RIFF", "RF64", "WAVE", "fmt ", "data", "ds64", "bext", "LIST", "FORM", "AIFF", "COMM",
                                "SSND", "fLaC", "OggS", "\x01vorbis", "ID3", "\xff\xfb" });
    const auto budget = ByteMutator::budgetFromEnvironment(6.0);
    const auto start = std::chrono::steady_clock::now();
    Watchdog watchdog(std::chrono::seconds(60), "a mutated file");
    int rounds = 0, loaded = 0;
    for (; std::chrono::steady_clock::now() - start < budget; ++rounds)
    {
        const auto& sample = samples[static_cast<std::size_t>(rounds) % samples.size()];
        const std::string context =
            sample.name.toStdString() + " with seed " + std::to_string(seed) + " round " + std::to_string(rounds);
        watchdog.describe(context);
        const auto file = folder.file("mutated-" + sample.name);
        const auto bytes = mutator.mutateHeaderMostly(sample.bytes, sample.headerBytes);
        ASSERT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));

        juce::String message;
        std::shared_ptr<TrackSlot> slot;
        {
            // However long a header says the file is, the load stays near its true size.
            const ScopedAddressSpaceLimit limit(256u << 20);
            slot = TrackDecoder(formats).decode(file, message);
        }
        if (slot == nullptr)
        {
            ASSERT_TRUE(message.isNotEmpty()) << context;
            continue;
        }
        ++loaded;
        ASSERT_EQ(slot->audio.getNumChannels(), 2) << context;
        ASSERT_LE(slot->audio.getNumSamples(), TrackDecoder::maxFramesFor(slot->sampleRate)) << context;
        ASSERT_TRUE(std::isfinite(slot->analysis.integratedLufs)) << context;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < slot->audio.getNumSamples(); ++i)
                ASSERT_TRUE(std::isfinite(slot->audio.getSample(c, i))) << context << " sample " << i;
    }
    RecordProperty("rounds", rounds);
    RecordProperty("loaded", loaded);
    EXPECT_GE(rounds, 50) << "too few rounds in the time budget to mean anything";
    EXPECT_GT(loaded, 0) << "no mutation was still loadable: the edits are too coarse";
}

TEST_F(HostileInputTest, ClosingThePluginNeverWaitsOnADecode)
{
    // A file whose frames are too wide for the framework's reader to advance, and a long
    // honest one: closing while both load returns at once.
    const auto wide = folder.file("wide.wav");
    ASSERT_TRUE(fixtures::writeWav(wide, fixtures::makeTones(2, 262144, 44100.0), 44100.0));
    {
        juce::MemoryBlock bytes;
        wide.loadFileAsData(bytes);
        auto* data = static_cast<unsigned char*>(bytes.getData());
        const auto text = std::string(static_cast<const char*>(bytes.getData()), bytes.getSize());
        const auto format = text.find("fmt ");
        ASSERT_NE(format, std::string::npos);
        const std::uint16_t channels = 3000;
        data[format + 10] = static_cast<unsigned char>(channels & 0xff); // the channel count
        data[format + 11] = static_cast<unsigned char>(channels >> 8);
        ASSERT_TRUE(wide.replaceWithData(bytes.getData(), bytes.getSize()));
    }
    const auto longSong = folder.file("long.flac");
    juce::FlacAudioFormat flac;
    ASSERT_TRUE(fixtures::writeAudioFile(longSong, flac, fixtures::makeTones(2, 180 * 44100, 44100.0), 44100.0, 16, 5));

    Watchdog watchdog(std::chrono::seconds(60), "closing the plug-in while files load");
    {
        DravonAudioProcessor p;
        p.loadSong(wide);
        p.loadReference(longSong);
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // both decodes under way
    }
}
