/*
 * Exercises TrackDecoder::decode, which turns an audio file into a shared TrackSlot holding two
 * channels of float audio, the sample rate, the path and an analysis, or returns null and writes a
 * load message naming the file. Files come from the fixtures helpers in several formats and are
 * often patched in place so their headers claim lengths, channel counts or chunk sizes the content
 * does not hold. Decodes of such files run under ScopedAddressSpaceLimit, so a decoder that
 * allocated what a header claims would fail. A cancel flag must end a decode with null and leave
 * the message untouched.
 */
#include "processor/TrackDecoder.h"
#include "tests/processor/AddressSpaceLimit.h"
#include "tests/processor/AudioFileFixtures.h"
#include "tests/processor/Watchdog.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace
{
class TrackDecoderTest : public ::testing::Test
{
protected:
    // Registers the framework's basic formats once per test, so each decode made through this
    // manager can read WAV, AIFF, FLAC, Ogg and MP3 files.
    TrackDecoderTest() { formats.registerBasicFormats(); }

    std::shared_ptr<TrackSlot> decode(const juce::File& file)
    {
        // A sentinel value, so a test can tell a decode that left the message alone from one that
        // wrote it. Each call makes a fresh TrackDecoder over the shared format manager.
        message = "untouched";
        return TrackDecoder(formats).decode(file, message);
    }

    juce::AudioFormatManager formats;
    fixtures::TemporaryFolder folder;
    juce::String message;
};

// The first `frames` samples (all of them when -1), and with -1 also the same length.
void expectChannelEquals(const TrackSlot& slot, int channel, const juce::AudioBuffer<float>& expected,
                         int expectedChannel, float tolerance = 0.0f, int frames = -1)
{
    // With frames at -1 the lengths must match exactly and the whole buffer is compared. A given
    // count compares only a prefix, which the lying-length cases need because their load may keep
    // a little extra.
    if (frames < 0)
    {
        ASSERT_EQ(slot.audio.getNumSamples(), expected.getNumSamples());
        frames = expected.getNumSamples();
    }
    // An ASSERT inside a void helper returns from the helper only: a failure stops the comparison,
    // but the calling test goes on.
    ASSERT_GE(slot.audio.getNumSamples(), frames);
    for (int i = 0; i < frames; ++i)
        ASSERT_NEAR(slot.audio.getSample(channel, i), expected.getSample(expectedChannel, i), tolerance)
            << "channel " << channel << " sample " << i;
}

// Overwrites four little-endian bytes of a file.
void patchUint32(const juce::File& file, std::int64_t offset, std::uint32_t value)
{
    // Opening for both reading and writing does not truncate, so only the bytes at offset change.
    std::fstream stream(file.getFullPathName().toStdString(), std::ios::in | std::ios::out | std::ios::binary);
    stream.seekp(offset);
    // Byte b holds bits 8b to 8b+7, lowest first, so 0x12345678 is written as 78 56 34 12.
    for (int b = 0; b < 4; ++b)
        stream.put(static_cast<char>((value >> (8 * b)) & 0xff));
}

void patchBytes(const juce::File& file, std::int64_t offset, const std::vector<unsigned char>& bytes)
{
    std::fstream stream(file.getFullPathName().toStdString(), std::ios::in | std::ios::out | std::ios::binary);
    stream.seekp(offset);
    for (const auto b : bytes)
        stream.put(static_cast<char>(b));
}

void patchUint16(const juce::File& file, std::int64_t offset, std::uint16_t value)
{
    // Low byte first, as RIFF's WAV fields are stored: 0x0102 is written as 02 01.
    patchBytes(file, offset, { static_cast<unsigned char>(value & 0xff), static_cast<unsigned char>(value >> 8) });
}

void patchBigEndian32(const juce::File& file, std::int64_t offset, std::uint32_t value)
{
    // High byte first, as AIFF and FLAC header fields are stored: 0x12345678 is written as 12 34
    // 56 78.
    patchBytes(file, offset,
               { static_cast<unsigned char>(value >> 24), static_cast<unsigned char>((value >> 16) & 0xff),
                 static_cast<unsigned char>((value >> 8) & 0xff), static_cast<unsigned char>(value & 0xff) });
}

// Returns the offset of the first place the four-character id occurs at or after byte 12, past the
// RIFF or FORM header, or -1 if it is absent. Any byte position can match, including one inside
// another chunk's data.
std::int64_t findChunk(const juce::File& file, const char* id)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData(bytes);
    const auto* data = static_cast<const char*>(bytes.getData());
    // The bound i + 4 <= size keeps the four-byte comparison inside the buffer, so a file shorter
    // than 16 bytes gives -1.
    for (std::size_t i = 12; i + 4 <= bytes.getSize(); ++i)
        if (std::string(data + i, 4) == id)
            return static_cast<std::int64_t>(i);
    return -1;
}
} // namespace

TEST_F(TrackDecoderTest, StereoWavLoadsBitExactWithItsRateAndPath)
{
    // The tones are quantised before the 24-bit write, so the file and the float buffer are meant
    // to carry the same values and the comparison below allows no tolerance.
    const auto audio = fixtures::quantiseTo16Bits(fixtures::makeTones(2, 96000, 48000.0));
    const auto file = folder.file("song.wav");
    ASSERT_TRUE(fixtures::writeWav(file, audio, 48000.0, 24));

    const auto slot = decode(file);
    ASSERT_NE(slot, nullptr) << message;
    EXPECT_EQ(message, "untouched");
    EXPECT_EQ(slot->path, file.getFullPathName());
    EXPECT_EQ(slot->sampleRate, 48000.0);
    ASSERT_EQ(slot->audio.getNumChannels(), 2);
    expectChannelEquals(*slot, 0, audio, 0);
    expectChannelEquals(*slot, 1, audio, 1);
    EXPECT_TRUE(slot->analysis.valid);
    // 96000 frames at 48 kHz make 2.0 s.
    EXPECT_NEAR(slot->analysis.seconds, 2.0, 1e-12);
}

TEST_F(TrackDecoderTest, EveryWritableFormatLoads)
{
    const auto audio = fixtures::quantiseTo16Bits(fixtures::makeTones(2, 88200, 44100.0));
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    struct Case
    {
        const char* name;
        juce::AudioFormat* format;
        int bits;
        int quality;
        float tolerance; // lossless formats give the samples back exactly
    };
    // AIFF takes quality 0, FLAC 5 and Ogg 8. Only Ogg is lossy, so only it has a nonzero
    // tolerance, and that tolerance picks which branch below checks the result.
    const Case cases[] = { { "song.aiff", &aiff, 16, 0, 0.0f },
                           { "song.flac", &flac, 16, 5, 0.0f },
                           { "song.ogg", &ogg, 16, 8, 0.05f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto file = folder.file(c.name);
        ASSERT_TRUE(fixtures::writeAudioFile(file, *c.format, audio, 44100.0, c.bits, c.quality));
        const auto slot = decode(file);
        ASSERT_NE(slot, nullptr) << message;
        EXPECT_EQ(slot->sampleRate, 44100.0);
        if (c.tolerance == 0.0f)
        {
            expectChannelEquals(*slot, 0, audio, 0);
            expectChannelEquals(*slot, 1, audio, 1);
        }
        else
        {
            // Lossy: the length may differ by an encoder block, the level stays.
            EXPECT_NEAR(slot->audio.getNumSamples(), audio.getNumSamples(), 2048);
            // 0.25 is the peak the test expects of the tones. The lossy branch checks only that
            // peak, within 0.05 per channel.
            EXPECT_NEAR(slot->audio.getMagnitude(0, 0, slot->audio.getNumSamples()), 0.25f, c.tolerance);
            EXPECT_NEAR(slot->audio.getMagnitude(1, 0, slot->audio.getNumSamples()), 0.25f, c.tolerance);
        }
    }
}

TEST_F(TrackDecoderTest, CommittedMp3Loads)
{
    // A 2 s, 440 Hz sine encoded at 64 kbit/s (plain stereo) with ffmpeg's lame encoder. The
    // source sine of 1/8 full scale was spread from mono to stereo at -3 dB before encoding,
    // so the file peaks at 0.0853 in both channels (as ffmpeg's own decoder also reads it).
    const juce::File file(juce::String(VESK_TEST_FIXTURES) + "/tone-2s-44k1.mp3");
    // The MP3 is a file kept under VESK_TEST_FIXTURES. If it is missing, the test fails here
    // rather than as a decode error.
    ASSERT_TRUE(file.existsAsFile());
    const auto slot = decode(file);
    ASSERT_NE(slot, nullptr) << message;
    EXPECT_EQ(slot->sampleRate, 44100.0);
    // The length is checked in seconds with 0.1 s of slack, since an MP3 decode can differ from
    // the source by encoder padding.
    EXPECT_NEAR(slot->audio.getNumSamples() / 44100.0, 2.0, 0.1);
    for (int channel = 0; channel < 2; ++channel)
        EXPECT_NEAR(slot->audio.getMagnitude(channel, 0, slot->audio.getNumSamples()), 0.0853f, 0.002f);
    EXPECT_TRUE(slot->analysis.valid);
}

// A mono source must appear unchanged in both slot channels rather than leaving the second one
// silent.
TEST_F(TrackDecoderTest, MonoFileFillsBothChannels)
{
    const auto audio = fixtures::quantiseTo16Bits(fixtures::makeTones(1, 48000, 48000.0));
    const auto file = folder.file("mono.wav");
    ASSERT_TRUE(fixtures::writeWav(file, audio, 48000.0));
    const auto slot = decode(file);
    ASSERT_NE(slot, nullptr) << message;
    expectChannelEquals(*slot, 0, audio, 0);
    expectChannelEquals(*slot, 1, audio, 0);
}

TEST_F(TrackDecoderTest, MoreThanTwoChannelsGiveTheFirstTwo)
{
    // Four source channels go in, and only channels 0 and 1 may come out.
    const auto audio = fixtures::quantiseTo16Bits(fixtures::makeTones(4, 48000, 48000.0, 200.0));
    const auto file = folder.file("quad.wav");
    ASSERT_TRUE(fixtures::writeWav(file, audio, 48000.0));
    const auto slot = decode(file);
    ASSERT_NE(slot, nullptr) << message;
    ASSERT_EQ(slot->audio.getNumChannels(), 2);
    expectChannelEquals(*slot, 0, audio, 0);
    expectChannelEquals(*slot, 1, audio, 1);
}

// NaN and infinities survive only in a floating-point file, which the 32-bit write is expected to
// give. The decoder must zero each such sample and leave its neighbours as they are.
TEST_F(TrackDecoderTest, NonFiniteSamplesDecodeAsSilence)
{
    auto audio = fixtures::makeTones(2, 48000, 48000.0);
    audio.setSample(0, 100, std::numeric_limits<float>::quiet_NaN());
    audio.setSample(1, 200, std::numeric_limits<float>::infinity());
    audio.setSample(0, 300, -std::numeric_limits<float>::infinity());
    const auto file = folder.file("float.wav");
    ASSERT_TRUE(fixtures::writeWav(file, audio, 48000.0, 32));

    const auto slot = decode(file);
    ASSERT_NE(slot, nullptr) << message;
    EXPECT_EQ(slot->audio.getSample(0, 100), 0.0f);
    EXPECT_EQ(slot->audio.getSample(1, 200), 0.0f);
    EXPECT_EQ(slot->audio.getSample(0, 300), 0.0f);
    EXPECT_EQ(slot->audio.getSample(0, 101), audio.getSample(0, 101));
    // Integrated loudness must stay finite, which holds only if the analysis also sees the zeroed
    // samples.
    EXPECT_TRUE(std::isfinite(slot->analysis.integratedLufs));
}

// +60 dBFS is a factor of 1000 in amplitude (20·log10 1000 = 60), so 1000 and -1000 load while
// 1000.1 is refused. A file that loads then peaks at exactly 60 dB from that one sample.
TEST_F(TrackDecoderTest, FloatSamplesBeyondAnyRecordingAreRefused)
{
    // Garbage read as floats reaches 3e38: kept, it overflows the analysis (and a
    // reference's level match) into infinities. Up to +60 dBFS loads; beyond, nothing does.
    const float largest = std::numeric_limits<float>::max();
    struct Case
    {
        float value;
        bool loads;
    };
    for (const auto& c : { Case { 1000.0f, true }, Case { -1000.0f, true }, Case { 1000.1f, false },
                           Case { 1e30f, false }, Case { largest, false }, Case { -largest, false } })
    {
        SCOPED_TRACE(c.value);
        auto audio = fixtures::makeTones(2, 48000, 48000.0);
        audio.setSample(1, 30000, c.value);
        const auto file = folder.file("floats.wav");
        ASSERT_TRUE(fixtures::writeWav(file, audio, 48000.0, 32));
        const auto slot = decode(file);
        EXPECT_EQ(slot != nullptr, c.loads) << message;
        if (slot == nullptr)
        {
            // A refused value gets the generic read message, not one of its own.
            EXPECT_EQ(message, "Couldn't read floats.wav");
            continue;
        }
        // A sample that loads at the extreme is kept as it is, not clipped.
        EXPECT_EQ(slot->audio.getSample(1, 30000), c.value);
        EXPECT_TRUE(std::isfinite(slot->analysis.integratedLufs));
        EXPECT_NEAR(slot->analysis.samplePeakDbfs, 60.0, 1e-3);
    }
}

TEST_F(TrackDecoderTest, LoadMessagesNameTheFile)
{
    const auto tones = fixtures::makeTones(2, 48000, 48000.0);
    struct Case
    {
        const char* name;
        std::function<void(const juce::File&)> make;
        juce::String expected;
    };
    // Each case builds a file that fails one check and expects that check's message, naming the
    // file without its folder. The first case is a valid WAV with an extension no registered
    // format claims, and it is refused.
    const Case cases[] = {
        { "notes.xyz", [&](const juce::File& f) { ASSERT_TRUE(fixtures::writeWav(f, tones, 48000.0)); },
          "Couldn't read notes.xyz" },
        { "garbage.wav", [](const juce::File& f) { f.replaceWithText("RIFF? not really a wave file"); },
          "Couldn't read garbage.wav" },
        { "missing.wav", [](const juce::File&) {}, "Couldn't read missing.wav" },
        { "short.wav",
          [](const juce::File& f) {
              // 47000 frames at 48 kHz is about 0.98 s and is refused as too short, while the
              // 48000-frame tones used elsewhere load.
              ASSERT_TRUE(fixtures::writeWav(f, fixtures::makeTones(2, 47000, 48000.0), 48000.0));
          },
          "short.wav is too short or silent" },
        { "silent.wav",
          [](const juce::File& f) {
              // Three seconds of zeros is long enough, so only its silence makes it fail, and it
              // shares the too-short message.
              juce::AudioBuffer<float> silence(2, 3 * 48000);
              silence.clear();
              ASSERT_TRUE(fixtures::writeWav(f, silence, 48000.0));
          },
          "silent.wav is too short or silent" },
        { "slow.wav", [&](const juce::File& f) { ASSERT_TRUE(fixtures::writeWav(f, tones, 7999.0)); },
          "slow.wav has an unsupported sample rate" },
        { "fast.wav", [&](const juce::File& f) { ASSERT_TRUE(fixtures::writeWav(f, tones, 384001.0)); },
          "fast.wav has an unsupported sample rate" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto file = folder.file(c.name);
        c.make(file);
        EXPECT_EQ(decode(file), nullptr);
        EXPECT_EQ(message, c.expected);
    }
}

TEST_F(TrackDecoderTest, RateLimitsAreInclusive)
{
    // The cases above refuse 7999 and 384001 Hz. Here the bounds themselves, 8000 and 384000 Hz,
    // must load with two seconds of tones.
    for (const double rate : { 8000.0, 384000.0 })
    {
        SCOPED_TRACE(rate);
        const auto file = folder.file("edge.wav");
        ASSERT_TRUE(fixtures::writeWav(file, fixtures::makeTones(2, static_cast<int>(rate) * 2, rate, 100.0), rate));
        const auto slot = decode(file);
        ASSERT_NE(slot, nullptr) << message;
        EXPECT_EQ(slot->sampleRate, rate);
    }
}

TEST_F(TrackDecoderTest, TwentyMinutesLoadAndOneSampleMoreIsRefused)
{
    const double rate = 8000.0;
    // 8000 × 60 × 20 = 9,600,000 frames, exactly twenty minutes at 8 kHz. That length still loads.
    const std::int64_t twentyMinutes = 8000 * 60 * 20;

    const auto exact = folder.file("exact.wav");
    ASSERT_TRUE(fixtures::writeLongMonoWav(exact, twentyMinutes, rate));
    const auto slot = decode(exact);
    ASSERT_NE(slot, nullptr) << message;
    EXPECT_EQ(slot->audio.getNumSamples(), twentyMinutes);

    const auto longer = folder.file("longer.wav");
    ASSERT_TRUE(fixtures::writeLongMonoWav(longer, twentyMinutes + 1, rate));
    // One frame more is refused by its length alone.
    EXPECT_EQ(decode(longer), nullptr);
    EXPECT_EQ(message, "longer.wav is longer than 20 minutes");
}

TEST_F(TrackDecoderTest, LengthLimitHoldsAtTheHighestRateWithoutOverflow)
{
    // 384000 × 1200 = 460,800,000 and 44100 × 1200 = 52,920,000, which are twenty minutes of
    // frames. Rates of NaN, infinity and zero give -1 instead of a count.
    EXPECT_EQ(TrackDecoder::maxFramesFor(384000.0), std::int64_t { 460800000 });
    EXPECT_EQ(TrackDecoder::maxFramesFor(44100.0), std::int64_t { 52920000 });
    EXPECT_EQ(TrackDecoder::maxFramesFor(std::numeric_limits<double>::quiet_NaN()), -1);
    EXPECT_EQ(TrackDecoder::maxFramesFor(std::numeric_limits<double>::infinity()), -1);
    EXPECT_EQ(TrackDecoder::maxFramesFor(0.0), -1);

    // A header that claims 4 GB of data at 8 kHz: refused from the header, nothing read.
    const auto file = folder.file("liar.wav");
    ASSERT_TRUE(fixtures::writeWav(file, fixtures::makeTones(2, 48000, 8000.0), 8000.0));
    const auto data = findChunk(file, "data");
    ASSERT_GT(data, 0);
    // Overwrites the data chunk's byte count, which sits four bytes after its id. At 8 kHz this
    // count is far past twenty minutes, so the header alone must produce the length message.
    patchUint32(file, data + 4, 0xfffffff0u);
    EXPECT_EQ(decode(file), nullptr);
    EXPECT_EQ(message, "liar.wav is longer than 20 minutes");
}

TEST_F(TrackDecoderTest, FailedAllocationBecomesTheLoadMessage)
{
    // Honest audio that needs 92 MB of floats (more than a long test run keeps free in its
    // heap) while the address space has room for far less: the allocation fails and the
    // decoder reports it.
    const auto file = folder.file("huge.wav");
    // 30 s at 384 kHz is 11,520,000 frames. As 4-byte floats that is about 46 MB per channel, and
    // with the mono source copied to both channels it makes the 92 MB named above.
    ASSERT_TRUE(fixtures::writeLongMonoWav(file, 30 * 384000, 384000.0));

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    // A sanitizer maps terabytes of shadow memory: a limited address space stops it, not
    // the decoder.
    GTEST_SKIP() << "address space cannot be limited under a sanitizer";
#endif
    // Declared outside the block so the result outlives the limit, which is lifted when the block
    // ends and before the expectations run.
    std::shared_ptr<TrackSlot> slot;
    {
        // 8u << 20 is 8 MiB of address space. If the limit is not active, the decode would run
        // unlimited, so the test is skipped instead.
        const ScopedAddressSpaceLimit limit(8u << 20);
        if (!limit.isActive())
            GTEST_SKIP() << "address space already limited";
        slot = decode(file);
    }
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(message, "Not enough memory to load huge.wav");
}

TEST_F(TrackDecoderTest, CancelStopsTheDecodeWithoutAMessage)
{
    const auto file = folder.file("song.wav");
    ASSERT_TRUE(fixtures::writeWav(file, fixtures::makeTones(2, 96000, 48000.0), 48000.0));
    // The flag is already set before decode starts, so the decoder must return null without
    // reading the audio into a slot or writing a message.
    std::atomic<bool> cancel { true };
    // Set by hand because this call bypasses the fixture's decode helper in order to pass the
    // cancel flag.
    message = "untouched";
    EXPECT_EQ(TrackDecoder(formats).decode(file, message, &cancel), nullptr);
    EXPECT_EQ(message, "untouched");
}

TEST_F(TrackDecoderTest, LyingLengthsCostOnlyWhatTheFileHolds)
{
    // Each file holds a few seconds but its header claims twenty minutes: the load keeps
    // what the file holds, in an address space with no room for what the header claims
    // (423 MB of floats at 44.1 kHz, 3.7 GB at 384 kHz).
    const std::int64_t claimed441 = 44100LL * 60 * 20, claimed384 = 384000LL * 60 * 20;
    struct Case
    {
        const char* name;
        double rate;
        int channels, frames;
        std::function<void(const juce::File&)> lie;
        std::int64_t allowance; // frames beyond the true content the load may keep
    };
    // WAV and AIFF may keep 64 frames past the content. FLAC may keep 1 << 16 = 65536 frames plus
    // maxTrailingSilenceSeconds of frames at 44.1 kHz.
    const Case cases[] = {
        { "stereo.wav", 44100.0, 2, 262144,
          [&](const juce::File& f) {
              // The WAV data size counts bytes: 16-bit stereo takes 4 bytes a frame, hence
              // claimed441 * 4.
              patchUint32(f, findChunk(f, "data") + 4, static_cast<std::uint32_t>(claimed441 * 4));
          },
          64 },
        { "mono384k.wav", 384000.0, 1, 524288,
          [&](const juce::File& f) {
              // 16-bit mono takes 2 bytes a frame.
              patchUint32(f, findChunk(f, "data") + 4, static_cast<std::uint32_t>(claimed384 * 2));
          },
          64 },
        { "stereo.aiff", 44100.0, 2, 262144,
          [&](const juce::File& f) {
              // COMM's frame count sits 10 bytes after its id (past the id, size and channel
              // count). SSND's size adds 8 for its offset and block-size words.
              patchBigEndian32(f, findChunk(f, "COMM") + 10, static_cast<std::uint32_t>(claimed441));
              patchBigEndian32(f, findChunk(f, "SSND") + 4, static_cast<std::uint32_t>(claimed441 * 4 + 8));
          },
          64 },
        { "stereo.flac", 44100.0, 2, 5 * 44100,
          [&](const juce::File& f) {
              // STREAMINFO's 36-bit total sample count: the low nibble of byte 21 and bytes 22-25.
              juce::MemoryBlock bytes;
              f.loadFileAsData(bytes);
              // Keeps the high nibble of byte 21, which belongs to the field before the count, and
              // clears the count's top four bits. The 32-bit write at 22 then sets the rest.
              const auto nibble =
                  static_cast<unsigned char>(static_cast<const unsigned char*>(bytes.getData())[21] & 0xf0);
              patchBytes(f, 21, { nibble, 0 });
              patchBigEndian32(f, 22, static_cast<std::uint32_t>(claimed441));
          },
          (1 << 16) + static_cast<std::int64_t>(44100 * TrackDecoder::maxTrailingSilenceSeconds) },
    };
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto file = folder.file(c.name);
        const auto audio = fixtures::quantiseTo16Bits(fixtures::makeTones(c.channels, c.frames, c.rate, 300.0));
        // Picks the writer by extension so that each case's patch fits the container it edits.
        juce::AudioFormat& format = file.hasFileExtension("wav")    ? static_cast<juce::AudioFormat&>(wav)
                                    : file.hasFileExtension("aiff") ? static_cast<juce::AudioFormat&>(aiff)
                                                                    : static_cast<juce::AudioFormat&>(flac);
        ASSERT_TRUE(fixtures::writeAudioFile(file, format, audio, c.rate, 16, 5));
        c.lie(file);
        {
            std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
            ASSERT_NE(reader, nullptr);
            // 60 * 60 * rate / 4 is fifteen minutes of frames. The framework's reader must report
            // more than that, which shows the patch took hold before the decode is tried.
            ASSERT_GT(reader->lengthInSamples, 60 * 60 * c.rate / 4) << "the header does not lie as meant";
        }

        std::shared_ptr<TrackSlot> slot;
        {
            // 160 MiB is well below the 423 MB and 3.7 GB claimed, so a decoder that allocated the
            // header's length would fail here.
            const ScopedAddressSpaceLimit limit(160u << 20);
            slot = decode(file);
        }
        ASSERT_NE(slot, nullptr) << message;
        EXPECT_GE(slot->audio.getNumSamples(), c.frames);
        EXPECT_LE(slot->audio.getNumSamples(), c.frames + c.allowance);
        expectChannelEquals(*slot, 0, audio, 0, 0.0f, c.frames);
        // Channel 1 is compared with the last source channel, which for the mono file is channel
        // 0.
        expectChannelEquals(*slot, 1, audio, c.channels - 1, 0.0f, c.frames);
    }
}

TEST_F(TrackDecoderTest, AbsurdChannelCountsAreRefusedBeforeReading)
{
    // 64 channels is the most a song may have; the first two are used.
    const auto wide = fixtures::quantiseTo16Bits(fixtures::makeTones(64, 48000, 48000.0, 20.0, 0.01f));
    const auto wideFile = folder.file("wide.wav");
    ASSERT_TRUE(fixtures::writeWav(wideFile, wide, 48000.0));
    const auto slot = decode(wideFile);
    ASSERT_NE(slot, nullptr) << message;
    expectChannelEquals(*slot, 0, wide, 0);
    expectChannelEquals(*slot, 1, wide, 1);

    // Headers that claim more: the framework's reader crawls through 2000 channels and
    // stops advancing at all beyond 2880 of 16 bits. Refused from the header, at once.
    Watchdog watchdog(std::chrono::seconds(60), "a file of many channels");
    for (const int channels : { 65, 2000, 3000, 65535 })
    {
        SCOPED_TRACE(channels);
        watchdog.describe("a file of " + std::to_string(channels) + " channels");
        const auto file = folder.file("many.wav");
        // Written as ordinary stereo first; 262144 frames at 44.1 kHz is about 5.9 s.
        ASSERT_TRUE(fixtures::writeWav(file, fixtures::makeTones(2, 262144, 44100.0), 44100.0));
        const auto format = findChunk(file, "fmt ");
        // The fmt chunk's channel count sits 10 bytes after its id and its block align sits at 20.
        // Block align is set to channels × 2 for 16-bit samples, so the two fields agree. For
        // 65535 channels the product exceeds 16 bits and the cast keeps 65534.
        patchUint16(file, format + 10, static_cast<std::uint16_t>(channels));
        patchUint16(file, format + 20, static_cast<std::uint16_t>(channels * 2));
        EXPECT_EQ(decode(file), nullptr);
        EXPECT_EQ(message, "Couldn't read many.wav");
    }
}

TEST_F(TrackDecoderTest, MetadataClaimingMoreThanTheFileIsRefusedBeforeItIsAllocated)
{
    // The framework's WAV reader allocates these chunks at their claimed size; when that
    // fails it goes on with a null pointer.
    for (const char* id : { "bext", "smpl", "inst", "cue " })
    {
        SCOPED_TRACE(id);
        const auto honest = folder.file("honest.wav");
        ASSERT_TRUE(fixtures::writeWav(honest, fixtures::makeTones(2, 48000, 48000.0), 48000.0));
        juce::MemoryBlock bytes;
        honest.loadFileAsData(bytes);
        const auto data = static_cast<std::size_t>(findChunk(honest, "data"));
        // The chunk goes in before the data and claims 2 GB, of which the file holds 16 bytes.
        juce::MemoryBlock hostile;
        // Copies everything before the data chunk's id, then the invented chunk with its size and
        // 16-byte body, then the data chunk and the rest of the file.
        hostile.append(bytes.getData(), data);
        hostile.append(id, 4);
        const unsigned char size[4] = { 0xf0, 0xff, 0xff, 0x7f };
        hostile.append(size, 4);
        const char body[16] = {};
        hostile.append(body, sizeof(body));
        hostile.append(static_cast<const char*>(bytes.getData()) + data, bytes.getSize() - data);
        const auto file = folder.file("liar.wav");
        ASSERT_TRUE(file.replaceWithData(hostile.getData(), hostile.getSize()));

        std::shared_ptr<TrackSlot> slot;
        {
            // 160 MiB cannot hold the claimed 2 GB, so a reader that allocated the claimed size
            // would fail under this limit.
            const ScopedAddressSpaceLimit limit(160u << 20);
            slot = decode(file);
        }
        EXPECT_EQ(slot, nullptr);
        EXPECT_EQ(message, "Couldn't read liar.wav");
    }
}

TEST_F(TrackDecoderTest, TrailingSilenceOfACompressedFileIsKept)
{
    // Digital silence at the end of a FLAC file decodes after the file's last byte was
    // read; the silence the file really holds stays, up to the limit.
    auto audio = fixtures::quantiseTo16Bits(fixtures::makeTones(2, 8 * 44100, 44100.0));
    // Each clear zeroes 6 × 44100 frames starting at 2 s, so the last six seconds of the eight are
    // true digital silence.
    for (int c = 0; c < 2; ++c)
        audio.clear(c, 2 * 44100, 6 * 44100);
    const auto file = folder.file("fade.flac");
    juce::FlacAudioFormat flac;
    ASSERT_TRUE(fixtures::writeAudioFile(file, flac, audio, 44100.0, 16, 5));
    const auto slot = decode(file);
    ASSERT_NE(slot, nullptr) << message;
    // Full-length equality means the trailing silence is neither trimmed nor extended.
    expectChannelEquals(*slot, 0, audio, 0);
    expectChannelEquals(*slot, 1, audio, 1);
}

TEST_F(TrackDecoderTest, CancelDuringADecodeEndsItPromptly)
{
    const auto file = folder.file("long.flac");
    juce::FlacAudioFormat flac;
    // 120 s of FLAC, so the decode is expected to still be running 20 ms after it starts.
    ASSERT_TRUE(fixtures::writeAudioFile(file, flac, fixtures::makeTones(2, 120 * 44100, 44100.0), 44100.0, 16, 5));
    std::atomic<bool> cancel { false };
    message = "untouched";
    // slot starts non-null, so the null check below shows the thread really stored the decode's
    // result.
    std::shared_ptr<TrackSlot> slot = std::make_shared<TrackSlot>();
    // The thread writes slot and message by reference, and the join orders those writes before the
    // checks below.
    std::thread decoder([&] { slot = TrackDecoder(formats).decode(file, message, &cancel); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    {
        // Only the cancel and the join are watched, allowing 10 s for the decode to notice the
        // flag and return.
        Watchdog watchdog(std::chrono::seconds(10), "a cancelled decode");
        cancel = true;
        decoder.join();
    }
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(message, "untouched");
}
