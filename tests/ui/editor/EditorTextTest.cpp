/*
 * Tests two editor text helpers. formatMinutesSeconds turns seconds into whole minutes and
 * two-digit seconds. isAudioFileName judges a path only by a trailing audio extension, in any
 * case. Input tables cover truncation, negative and non-finite numbers, and names that merely
 * contain an audio extension.
 */
#include "ui/editor/AudioFileName.h"
#include "ui/editor/MinutesSeconds.h"

#include <gtest/gtest.h>

#include <limits>

TEST(MinutesSeconds, TruncatesBothPartsAndPadsTheSeconds)
{
    const struct
    {
        double seconds;
        const char* text;
    } cases[] {
        { -3.0, "0:00" },    { 0.0, "0:00" },       { 0.999, "0:00" }, { 9.5, "0:09" },
        { 59.99, "0:59" },   { 60.0, "1:00" },      { 75.9, "1:15" },  { 200.5, "3:20" },
        { 3725.0, "62:05" }, { 36000.0, "600:00" }, // minutes are not limited to two digits
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatMinutesSeconds(c.seconds), c.text) << c.seconds;
}

TEST(MinutesSeconds, NumbersThatAreNotTimesShowZero)
{
    EXPECT_EQ(formatMinutesSeconds(std::numeric_limits<double>::quiet_NaN()), "0:00");
    EXPECT_EQ(formatMinutesSeconds(std::numeric_limits<double>::infinity()), "0:00");
    EXPECT_EQ(formatMinutesSeconds(-std::numeric_limits<double>::infinity()), "0:00");
    // Absurdly long but finite: a text, not undefined arithmetic.
    EXPECT_TRUE(formatMinutesSeconds(1.0e300).endsWith(":00"));
}

TEST(AudioFileName, TheSixExtensionsInAnyCase)
{
    for (const char* path : { "Mix.wav", "Mix.WAV", "/music/a.aif", "a.AIFF", "song.flac", "x.Mp3", "y.ogg",
                              "/weird/name.with.dots.wav", ".wav" })
        EXPECT_TRUE(isAudioFileName(path)) << path;
    // Rejected: an extension not at the end, ".wave", no dot, a trailing space, a trailing slash
    // and an empty path. Accepted above: a bare ".wav".
    for (const char* path :
         { "notes.txt", "Mix.wav.txt", "Mix.wave", "Mixwav", "/music/wav", "Mix.wav ", "a.m4a", "", "folder.flac/" })
        EXPECT_FALSE(isAudioFileName(path)) << path;
}
