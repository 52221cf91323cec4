// Outside input as an attacker makes it: audio files edited at random from valid ones, files
// whose headers lie, host blocks of NaN, infinities and absurd values, and impossible host
// rates, against the decoder and the processor. Every call must return promptly with a
// usable track or a message, and audio must come out finite; the sanitizer build of these
// tests turns any memory fault on the way into a failure.
#include "processor/DravonAudioProcessor.h"
#include "processor/LevelMatchedCompare.h"
#include "processor/SampleGuard.h"
#include "processor/TrackDecoder.h"
#include "tests/common/WaitFor.h"
#include "tests/processor/AddressSpaceLimit.h"
#include "tests/processor/AudioFileFixtures.h"
#include "tests/processor/ByteMutator.h"
#include "tests/processor/Watchdog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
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

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float largest = std::numeric_limits<float>::max();

// What a broken host or a broken plug-in before this one sends: ordinary samples mixed
// with NaN, infinities, denormals and values far beyond any signal.
juce::AudioBuffer<float> hostileBlock(int numSamples, unsigned seed)
{
    const float specials[] = { notANumber, inf, -inf, largest, -largest, 1e30f, -1e30f, 1e-40f, 1000.5f, 0.5f };
    juce::AudioBuffer<float> block(2, numSamples);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> music(-0.5f, 0.5f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            block.setSample(c, i, random() % 4 == 0 ? specials[random() % std::size(specials)] : music(random));
    return block;
}

// The host block as the processor must treat it: NaN and infinities as silence, finite
// samples limited to +60 dBFS.
juce::AudioBuffer<float> guarded(juce::AudioBuffer<float> block)
{
    for (int c = 0; c < block.getNumChannels(); ++c)
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            const float x = block.getSample(c, i);
            block.setSample(c, i, std::isfinite(x) ? std::clamp(x, -1000.0f, 1000.0f) : 0.0f);
        }
    return block;
}

bool allFinite(const juce::AudioBuffer<float>& block)
{
    for (int c = 0; c < block.getNumChannels(); ++c)
        for (int i = 0; i < block.getNumSamples(); ++i)
            if (!std::isfinite(block.getSample(c, i)))
                return false;
    return true;
}

bool identical(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample(c, i) != b.getSample(c, i))
                return false;
    return true;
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

TEST(HostileHostTest, OnlyRatesTheChainServesPrepareAndUnpreparedAudioPassesThroughFinite)
{
    struct Case
    {
        const char* what;
        std::vector<double> rates; // prepareToPlay calls in order; none: never prepared
        bool prepared;
    };
    const Case cases[] = {
        { "never prepared", {}, false },
        { "infinite rate", { inf }, false },
        { "NaN rate", { static_cast<double>(notANumber) }, false },
        { "zero rate", { 0.0 }, false },
        { "negative rate", { -48000.0 }, false },
        { "vanishing rate", { 1e-300 }, false },
        { "just below 8 kHz", { 7999.9 }, false },
        { "just above 768 kHz", { 768000.1 }, false },
        { "a gigahertz", { 1e9 }, false },
        { "48 kHz, then a vanishing rate", { 48000.0, 1e-300 }, false },
        { "8 kHz", { 8000.0 }, true },
        { "44.1 kHz", { 44100.0 }, true },
        { "768 kHz", { 768000.0 }, true },
        { "a vanishing rate, then 48 kHz", { 1e-300, 48000.0 }, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (const bool bypassed : { false, true })
        {
            DravonAudioProcessor p;
            for (const double rate : c.rates)
                p.prepareToPlay(rate, 512);
            juce::MidiBuffer midi;
            for (unsigned b = 0; b < 40; ++b)
            {
                auto block = hostileBlock(512, b);
                const auto expected = guarded(block);
                if (bypassed)
                    p.processBlockBypassed(block, midi);
                else
                    p.processBlock(block, midi);
                ASSERT_TRUE(allFinite(block)) << (bypassed ? "bypassed" : "processed") << " block " << b;
                // Unprepared, the guarded input comes straight through; prepared, it is the
                // master (or, bypassed, the delayed input), which differs.
                if (!c.prepared)
                {
                    ASSERT_TRUE(identical(block, expected)) << (bypassed ? "bypassed" : "processed") << " block " << b;
                }
            }
            if (c.prepared && !bypassed)
            {
                EXPECT_GT(p.getLatencySamples(), 0);
                EXPECT_TRUE(std::isfinite(p.meters.outShortTerm.load()));
            }
        }
    }
}

TEST(HostileHostTest, AbsurdInputCostsNoMoreThanAnOverAtSixtyDecibels)
{
    // A burst of NaN, infinities and values up to the largest float in the middle of music,
    // with every stage on: the processor must behave exactly as if the host had sent the
    // burst limited to +60 dBFS (and NaN as silence): the output stays finite and the
    // chain's state comes back from it as from any loud over, not seconds later.
    for (const double rate : { 8000.0, 44100.0 })
    {
        SCOPED_TRACE(rate);
        const int block = 512;
        const int blocks = static_cast<int>(3.0 * rate) / block;
        juce::AudioBuffer<float> hostile(2, blocks * block), fair(2, blocks * block);
        std::mt19937 random(11);
        std::uniform_real_distribution<float> music(-0.25f, 0.25f);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blocks * block; ++i)
                hostile.setSample(c, i, music(random));
        for (int b = blocks / 3; b < blocks / 3 + 8; ++b) // the burst
        {
            const auto burst = hostileBlock(block, static_cast<unsigned>(b));
            for (int c = 0; c < 2; ++c)
                hostile.copyFrom(c, b * block, burst, c, 0, block);
        }
        fair = guarded(hostile);

        juce::AudioBuffer<float> outputs[2];
        float meterReadings[2] = {};
        for (int run = 0; run < 2; ++run)
        {
            DravonAudioProcessor p;
            for (const char* id : { "mb_on", "gl_on", "sat_on" })
                p.setParameterValue(id, 1.0f);
            p.setParameterValue("sp_mode", 3.0f);
            p.prepareToPlay(rate, block);
            outputs[run] = run == 0 ? hostile : fair;
            juce::MidiBuffer midi;
            for (int b = 0; b < blocks; ++b)
            {
                juce::AudioBuffer<float> piece(outputs[run].getArrayOfWritePointers(), 2, b * block, block);
                p.processBlock(piece, midi);
            }
            meterReadings[run] = p.meters.inShortTerm.load();
            EXPECT_TRUE(std::isfinite(p.meters.inShortTerm.load()));
            EXPECT_TRUE(std::isfinite(p.meters.outIntegrated.load()));
            EXPECT_TRUE(std::isfinite(p.meters.correlation.load()));
        }
        EXPECT_TRUE(allFinite(outputs[0]));
        EXPECT_TRUE(identical(outputs[0], outputs[1]));
        EXPECT_EQ(meterReadings[0], meterReadings[1]);
    }
}

TEST_F(HostileInputTest, AReferenceIsRefusedAtLoadOrHeardFiniteWithinTwelveDecibelsOverFullScale)
{
    // References made from hostile files: each is refused at load with a message, or heard
    // level-matched with finite samples that never peak above +12 dBFS, whatever it holds.
    const auto write = [&](const juce::String& name, const std::function<void(juce::MemoryOutputStream&)>& body) {
        juce::MemoryOutputStream bytes;
        body(bytes);
        const auto file = folder.file(name);
        file.replaceWithData(bytes.getData(), bytes.getDataSize());
        return file;
    };
    // A canonical WAV header for `dataBytes` of data.
    const auto wavHeader = [](juce::MemoryOutputStream& out, int format, int channels, int bits, int dataBytes) {
        out.write("RIFF", 4);
        out.writeInt(36 + dataBytes);
        out.write("WAVEfmt ", 8);
        out.writeInt(16);
        out.writeShort(static_cast<short>(format));
        out.writeShort(static_cast<short>(channels));
        out.writeInt(48000);
        out.writeInt(48000 * channels * bits / 8);
        out.writeShort(static_cast<short>(channels * bits / 8));
        out.writeShort(static_cast<short>(bits));
        out.write("data", 4);
        out.writeInt(dataBytes);
    };
    const auto randomBytes = [](juce::MemoryOutputStream& out, int count, unsigned seed) {
        std::mt19937 random(seed);
        for (int i = 0; i < count; ++i)
            out.writeByte(static_cast<char>(random()));
    };
    const auto floats = [&](const juce::String& name, const std::function<float(int)>& sample) {
        juce::AudioBuffer<float> audio(2, 4 * 48000);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                audio.setSample(c, i, sample(i));
        const auto file = folder.file(name);
        fixtures::writeWav(file, audio, 48000.0, 32);
        return file;
    };
    std::mt19937 random(5);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    const juce::File files[] = {
        floats("extremes.wav", [&](int i) { return i % 3 == 0 ? largest : uniform(random) * largest; }),
        floats("loud.wav", [&](int) { return 900.0f * uniform(random); }),
        floats("spikes.wav", [&](int i) { return i % 12000 == 0 ? 900.0f : 1e-4f * uniform(random); }),
        floats("tiny.wav", [&](int) { return 1e-30f * uniform(random); }),
        // Measurable loudness (about -40 LUFS) under clicks at +20 dBFS: raised to the master's
        // loudness, the clicks alone would reach +45 dBFS.
        floats("dynamic.wav", [&](int i) { return i % 12000 == 0 ? 10.0f : 0.02f * uniform(random); }),
        write("random.wav", [&](auto& out) { randomBytes(out, 1 << 18, 1); }),
        write("noise16.wav", [&](auto& out) { wavHeader(out, 1, 2, 16, 1 << 19), randomBytes(out, 1 << 19, 2); }),
        write("float16.wav", [&](auto& out) { wavHeader(out, 3, 2, 16, 1 << 19), randomBytes(out, 1 << 19, 3); }),
        write("floatbytes.wav", [&](auto& out) { wavHeader(out, 3, 2, 32, 1 << 20), randomBytes(out, 1 << 20, 4); }),
        write("unknown.wav", [&](auto& out) { wavHeader(out, 0x1234, 2, 16, 1 << 19), randomBytes(out, 1 << 19, 5); }),
        write("empty.wav", [](auto&) {}),
    };
    for (const auto& file : files)
    {
        SCOPED_TRACE(file.getFileName().toStdString());
        DravonAudioProcessor p;
        p.prepareToPlay(48000.0, 512);
        p.loadReference(file);
        ASSERT_TRUE(waitFor([&] { return p.getNumBackgroundJobs() == 0 && !p.jobs.referenceLoading.load(); }));
        const bool mustLoad = file.getFileName() == "dynamic.wav" || file.getFileName() == "noise16.wav";
        EXPECT_EQ(p.getReference() != nullptr, mustLoad) << p.getLoadMessage();
        if (p.getReference() == nullptr)
        {
            EXPECT_TRUE(p.getLoadMessage().contains(file.getFileName())) << p.getLoadMessage();
            continue;
        }
        p.transport.referenceAudition = true;
        float peak = 0.0f;
        juce::MidiBuffer midi;
        for (int b = 0; b < 8 * 48000 / 512; ++b) // past the five seconds that level it to -14 LUFS
        {
            auto block = hostileBlock(512, static_cast<unsigned>(b));
            p.processBlock(block, midi);
            ASSERT_TRUE(allFinite(block)) << "block " << b;
            peak = std::max(peak, block.getMagnitude(0, 512));
        }
        EXPECT_LE(peak, 3.982f); // +12 dBFS
    }
}

TEST(HostileHostTest, TheReferenceGainIsFiniteAndKeepsItsPeakWithinTwelveDecibelsOverFullScale)
{
    struct Case
    {
        double loudness, truePeak, level, expected;
    };
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        { -20.0, -1.0, -14.0, 6.0 },   // an ordinary reference, levelled up
        { -8.0, -0.3, -14.0, -6.0 },   // and down
        { -60.0, -30.0, -14.0, 30.0 }, // at most 30 dB up
        { -30.0, 5.0, -14.0, 7.0 },    // up only until its true peak reaches +12 dBTP
        { 0.0, 60.0, -14.0, -48.0 },   // down further than 30 dB when its peak demands it
        { nan, -1.0, -14.0, 0.0 },     // no loudness: no level change
        { -inf, -1.0, -14.0, 0.0 },    { inf, -1.0, -14.0, 0.0 },
        { -20.0, nan, -14.0, 6.0 }, // no peak: only the loudness counts
        { -20.0, -1.0, nan, 0.0 },
    };
    for (const auto& c : cases)
    {
        SongAnalysis analysis;
        analysis.integratedLufs = c.loudness;
        analysis.truePeakDbtp = c.truePeak;
        EXPECT_DOUBLE_EQ(LevelMatchedCompare::referenceGainDb(analysis, c.level), c.expected)
            << c.loudness << " LUFS, " << c.truePeak << " dBTP, to " << c.level << " LUFS";
    }
}

TEST(HostileHostTest, AHostsNonFiniteParameterValueLeavesTheLastFiniteOne)
{
    // The host sets each parameter to a value of its own, then to NaN or an infinity, the way
    // a wrapper hands a host's value on (with and without telling the listeners): the
    // parameter reports only finite values back. A NaN leaves the last finite value; an
    // infinity is beyond the range like any value over 1, and the framework takes the end of
    // the range for it (a switch keeps its last value).
    DravonAudioProcessor p;
    const float hostile[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity() };
    for (auto* parameter : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        ASSERT_NE(ranged, nullptr);
        SCOPED_TRACE(ranged->getParameterID().toStdString());
        const bool isChoice = dynamic_cast<juce::AudioParameterChoice*>(parameter) != nullptr;
        // A legal value other than the default, as the host would set it.
        const float chosen = ranged->convertTo0to1(ranged->convertFrom0to1(0.7f));
        parameter->setValueNotifyingHost(chosen);
        const float before = parameter->getValue();
        ASSERT_TRUE(std::isfinite(before));
        for (const float value : hostile)
        {
            parameter->setValue(value);
            const float after = parameter->getValue();
            EXPECT_TRUE(std::isfinite(after)) << value;
            // The framework turns a list parameter's NaN into a list entry by itself.
            if (!isChoice && std::isnan(value))
            {
                EXPECT_EQ(after, before) << value;
            }
            parameter->setValueNotifyingHost(chosen);
            parameter->setValueNotifyingHost(value);
            EXPECT_TRUE(std::isfinite(parameter->getValue())) << value;
            if (!isChoice && std::isnan(value))
            {
                EXPECT_EQ(parameter->getValue(), before) << value;
            }
            EXPECT_TRUE(std::isfinite(p.parameters.getRawParameterValue(ranged->getParameterID())->load()));
        }
    }
}

TEST(HostileHostTest, AHostsNormalisedValueOutsideZeroToOneIsLimitedToIt)
{
    // A normalised value is a fraction of the range: whatever a host hands in, the parameter
    // holds, and reports back for the host to store, a value of 0..1 - the nearer end - and
    // its plain value is the matching end of the range.
    const struct
    {
        float value;
        float limited;
    } cases[] {
        { 2.0f, 1.0f }, { 1.0001f, 1.0f }, { 1e30f, 1.0f }, { -1.0f, 0.0f }, { -1e-6f, 0.0f }, { -1e30f, 0.0f }
    };
    DravonAudioProcessor p;
    for (auto* parameter : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        ASSERT_NE(ranged, nullptr);
        SCOPED_TRACE(ranged->getParameterID().toStdString());
        const auto& range = ranged->getNormalisableRange();
        auto* plain = p.parameters.getRawParameterValue(ranged->getParameterID());
        for (const auto& c : cases)
        {
            // Set as the wrapper hands a value on while processing, and as an editor would.
            parameter->setValueNotifyingHost(0.5f);
            parameter->setValue(c.value);
            EXPECT_EQ(parameter->getValue(), c.limited) << c.value;
            parameter->sendValueChangedMessageToListeners(c.value);
            EXPECT_EQ(plain->load(), c.limited > 0.5f ? range.end : range.start) << c.value;

            parameter->setValueNotifyingHost(0.5f);
            parameter->setValueNotifyingHost(c.value);
            EXPECT_EQ(parameter->getValue(), c.limited) << c.value;
            EXPECT_EQ(plain->load(), c.limited > 0.5f ? range.end : range.start) << c.value;
        }
    }
}

TEST(HostileHostTest, HostileBlocksWithParametersMovingOnAnotherThreadComeOutFinite)
{
    // A host's automation thread sets parameters to random values, now and then NaN or an
    // infinity, while the audio thread gets blocks of hostile samples at random lengths.
    for (const double rate : { 11025.0, 48000.0 })
    {
        SCOPED_TRACE(rate);
        DravonAudioProcessor p;
        p.prepareToPlay(rate, 512);
        std::atomic<bool> done { false };
        std::thread automation([&] {
            std::mt19937 random(3);
            std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
            const auto parameters = p.getParameters();
            const float specials[] = { notANumber, inf, -inf };
            while (!done.load())
            {
                auto* parameter = parameters[static_cast<int>(random() % static_cast<unsigned>(parameters.size()))];
                parameter->setValueNotifyingHost(random() % 16 == 0 ? specials[random() % 3] : uniform(random));
                std::this_thread::yield();
            }
        });
        std::mt19937 random(9);
        juce::MidiBuffer midi;
        int bad = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
        for (unsigned b = 0; std::chrono::steady_clock::now() < deadline; ++b)
        {
            auto block = hostileBlock(1 + static_cast<int>(random() % 1024), b);
            p.processBlock(block, midi);
            bad += allFinite(block) ? 0 : 1;
        }
        done = true;
        automation.join();
        EXPECT_EQ(bad, 0);
    }
}
