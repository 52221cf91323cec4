/*
 * Tests the WAV export writer: how float samples become integers (rounding and limits), that a
 * written file reads back through JUCE's WAV reader with exactly the expected integer steps, and
 * what happens to existing, long-named, refused and size-limited destinations. readBack decodes a
 * file into integers at its own bit depth, so each test can compare against whole steps. The
 * size-limit test changes the process's file-size limit and its SIGXFSZ handling around one write
 * call, and restores both right after that call, before checking anything.
 */
#include "processor/WavExportWriter.h"
#include "tests/processor/AudioFileFixtures.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <limits>
#include <vector>

namespace
{
struct ReadBack
{
    int channels = 0, bits = 0;
    double rate = 0.0;
    std::int64_t frames = 0;
    std::vector<int> left, right; // integer samples at the file's depth
};

// A stream that is not a readable WAV gives the default ReadBack (zero channels, bits, rate and
// frames), so the header expectations fail instead of the test crashing.
ReadBack readBack(const juce::File& file)
{
    ReadBack result;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(file.createInputStream().release(), true));
    if (reader == nullptr)
        return result;
    result.channels = static_cast<int>(reader->numChannels);
    result.bits = static_cast<int>(reader->bitsPerSample);
    result.rate = reader->sampleRate;
    result.frames = reader->lengthInSamples;
    const auto n = static_cast<int>(reader->lengthInSamples);
    result.left.resize(static_cast<std::size_t>(n));
    result.right.resize(static_cast<std::size_t>(n));
    int* channels[] = { result.left.data(), result.right.data() };
    // Two destination channels are always read; the last argument asks the reader not to fill any
    // leftover channels with copies.
    reader->read(channels, 2, 0, n, false);
    // The reader gives 32-bit integers with the file's bits at the top.
    for (auto* channel : { &result.left, &result.right })
        for (auto& v : *channel)
            v >>= (32 - result.bits);
    return result;
}

} // namespace

TEST(WavExportWriter, IntegerConversionRoundsAndLimits)
{
    struct Case
    {
        float sample;
        int bits;
        std::int32_t expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Positive full scale gives 32767, not 32768, because the result is limited to the top of the
    // range. Negative values go down to the bottom step, and -1.5 is held there. NaN gives 0, and
    // the infinities give the two ends of the range.
    const Case cases[] = {
        { 0.0f, 16, 0 },
        { 1.0f / 32768.0f, 16, 1 },
        { -12345.0f / 32768.0f, 16, -12345 },
        { 0.49f / 32768.0f, 16, 0 },
        { 0.51f / 32768.0f, 16, 1 },   // truncation would give 0
        { -0.51f / 32768.0f, 16, -1 }, // truncation would give 0 too
        { 1.0f, 16, 32767 },
        { -1.0f, 16, -32768 },
        { -1.5f, 16, -32768 },
        { 0.1f, 24, 838861 }, // 0.1 x 2^23 = 838860.8...
        { 1.0f, 24, 8388607 },
        { -1.0f, 24, -8388608 },
        { nan, 16, 0 },
        { inf, 24, 8388607 },
        { -inf, 16, -32768 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.sample << " at " << c.bits);
        EXPECT_EQ(WavExportWriter::toInteger(c.sample, c.bits), c.expected);
    }
}

TEST(WavExportWriter, FileHoldsExactlyTheRenderedSteps)
{
    fixtures::TemporaryFolder folder;
    const int frames = 20001; // odd, so no piece boundary lines up
    std::vector<float> left(frames), right(frames);
    for (int i = 0; i < frames; ++i)
    {
        // Dithered values: whole 16-bit steps, the full range included.
        left[i] = static_cast<float>((i * 7919) % 65536 - 32768) / 32768.0f;
        right[i] = static_cast<float>(32767 - (i * 104729) % 65536) / 32768.0f;
    }
    for (const int bits : { 16, 24 })
    {
        SCOPED_TRACE(bits);
        const auto file = folder.file("master.wav");
        ASSERT_TRUE(WavExportWriter::write(file, left.data(), right.data(), frames, 44100.0, bits));
        const auto back = readBack(file);
        EXPECT_EQ(back.channels, 2);
        EXPECT_EQ(back.bits, bits);
        EXPECT_EQ(back.rate, 44100.0);
        EXPECT_EQ(back.frames, frames);
        // A 24-bit file holds the same 16-bit steps shifted up 8 bits, so each value read back is
        // 256 times the step.
        const int scale = bits == 16 ? 1 : 256;
        for (int i = 0; i < frames; ++i)
        {
            ASSERT_EQ(back.left[i], ((i * 7919) % 65536 - 32768) * scale);
            ASSERT_EQ(back.right[i], (32767 - (i * 104729) % 65536) * scale);
        }
        // The expected data size is frames x 2 channels x bytes per sample: 20001 x 2 x 2 = 80004
        // bytes at 16 bits. The int64 keeps that product from overflowing.
        EXPECT_TRUE(WavExportWriter::hasExpectedLayout(file, std::int64_t { frames } * 2 * bits / 8));
    }
}

TEST(WavExportWriter, OverwritesAnExistingFileAndLeavesNoTemporaryFile)
{
    fixtures::TemporaryFolder folder;
    const auto file = folder.file("master.wav");
    file.replaceWithText("an older master");
    std::vector<float> samples(1000, 0.25f);
    ASSERT_TRUE(WavExportWriter::write(file, samples.data(), samples.data(), 1000, 48000.0, 24));
    EXPECT_EQ(readBack(file).frames, 1000);
    // The first count includes hidden entries and the second leaves them out, so a leftover
    // temporary file fails one of the two checks, whether or not it is hidden.
    EXPECT_EQ(folder.path().getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 1);
    EXPECT_EQ(folder.path().findChildFiles(juce::File::findFiles | juce::File::ignoreHiddenFiles, false).size(), 1);
}

TEST(WavExportWriter, NamesUpToTheFileSystemsLimitAreWritten)
{
    // The temporary file beside the destination has a short name of its own, so a name that
    // the file system just allows (255 bytes, also in multi-byte characters) can be written.
    fixtures::TemporaryFolder folder;
    std::vector<float> samples(1000, 0.25f);
    juce::String longest;
    // 251 letters plus ".wav" make exactly 255 bytes. The 125 two-byte characters plus ".wav" make
    // 254 bytes.
    for (int i = 0; i < 251; ++i)
        longest += "m";
    juce::String wide;
    for (int i = 0; i < 125; ++i)
        wide += juce::String(juce::CharPointer_UTF8("\xc3\xa9")); // 2 bytes each
    for (const auto& name : { longest + ".wav", wide + ".wav", juce::String("short.wav") })
    {
        SCOPED_TRACE(name.toStdString());
        ASSERT_LE(name.getNumBytesAsUTF8(), 255u);
        const auto file = folder.file(name);
        ASSERT_TRUE(WavExportWriter::write(file, samples.data(), samples.data(), 1000, 48000.0, 16));
        EXPECT_EQ(readBack(file).frames, 1000);
    }
    EXPECT_EQ(folder.path().getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 3);
}

TEST(WavExportWriter, RefusedDestinationsWriteNothing)
{
    fixtures::TemporaryFolder folder;
    std::vector<float> samples(100, 0.0f);
    // Each call is refused: the target is a directory, its parent folder is missing, it lies under
    // /proc, or 20 bits is asked for. The last check shows that none of them left anything in the
    // folder.
    EXPECT_FALSE(WavExportWriter::write(folder.path(), samples.data(), samples.data(), 100, 48000.0, 16));
    EXPECT_FALSE(
        WavExportWriter::write(folder.file("missing/master.wav"), samples.data(), samples.data(), 100, 48000.0, 16));
    EXPECT_FALSE(
        WavExportWriter::write(juce::File("/proc/vesk-master.wav"), samples.data(), samples.data(), 100, 48000.0, 16));
    EXPECT_FALSE(WavExportWriter::write(folder.file("master.wav"), samples.data(), samples.data(), 100, 48000.0, 20));
    EXPECT_EQ(folder.path().findChildFiles(juce::File::findFilesAndDirectories, false).size(), 0);
}

TEST(WavExportWriter, FailedWriteKeepsTheExistingFile)
{
    // The file-size limit makes the writes fail part-way, as a full disk would.
    fixtures::TemporaryFolder folder;
    const auto file = folder.file("master.wav");
    file.replaceWithText("the master from yesterday");
    std::vector<float> samples(48000, 0.1f);

    // With SIGXFSZ ignored, going past the limit makes the write fail with an error instead of
    // ending the process. The data needs 48000 x 2 x 3 = 288000 bytes, far over the 50000-byte
    // limit.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit original {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &original), 0);
    rlimit limited = original;
    limited.rlim_cur = 50000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool written = WavExportWriter::write(file, samples.data(), samples.data(), 48000, 48000.0, 24);
    setrlimit(RLIMIT_FSIZE, &original);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(file.loadFileAsString(), "the master from yesterday");
    // Only the original file is left: the partial write was not kept beside it.
    EXPECT_EQ(folder.path().findChildFiles(juce::File::findFiles, false).size(), 1);
}

TEST(WavExportWriter, SameFileIsRecognisedThroughALink)
{
    fixtures::TemporaryFolder folder;
    const auto song = folder.file("song.wav");
    song.replaceWithText("x");
    const auto link = folder.file("link.wav");
    ASSERT_TRUE(song.createSymbolicLink(link, true));
    EXPECT_TRUE(WavExportWriter::isSameFile(song, link));
    // A path through "/./" names the same file, so it must be recognised like the link.
    EXPECT_TRUE(WavExportWriter::isSameFile(song, juce::File(folder.path().getFullPathName() + "/./song.wav")));
    EXPECT_FALSE(WavExportWriter::isSameFile(song, folder.file("other.wav")));
}
