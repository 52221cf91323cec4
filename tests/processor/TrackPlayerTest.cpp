#include "processor/TrackPlayer.h"
#include "tests/common/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

// A track whose left channel counts samples and whose right one is a sine, so that what
// was read from where can be told from the output.
std::shared_ptr<TrackSlot> makeTrack(int frames, double rate, double sineHz = 1000.0, int channels = 2)
{
    auto slot = std::make_shared<TrackSlot>();
    slot->sampleRate = rate;
    slot->audio.setSize(channels, frames);
    for (int i = 0; i < frames; ++i)
    {
        slot->audio.setSample(0, i, static_cast<float>(i % 4096) / 4096.0f - 0.5f);
        if (channels > 1)
            slot->audio.setSample(1, i, static_cast<float>(0.5 * std::sin(2.0 * pi * sineHz * i / rate)));
    }
    return slot;
}

std::shared_ptr<TrackSlot> makeSine(int frames, double rate, double hz)
{
    auto slot = std::make_shared<TrackSlot>();
    slot->sampleRate = rate;
    slot->audio.setSize(2, frames);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
            slot->audio.setSample(c, i, static_cast<float>(0.5 * std::sin(2.0 * pi * hz * i / rate)));
    return slot;
}

// Magnitude of one frequency in a block, by a direct DFT sum.
double amplitudeAt(const std::vector<float>& x, double hz, double rate)
{
    std::complex<double> sum;
    for (std::size_t i = 0; i < x.size(); ++i)
        sum += static_cast<double>(x[i]) * std::polar(1.0, -2.0 * pi * hz * static_cast<double>(i) / rate);
    return 2.0 * std::abs(sum) / static_cast<double>(x.size());
}

struct Transport
{
    std::atomic<bool> playing { true }, loop { false };
    std::atomic<double> position { 0.0 }, seekRequest { -1.0 };
    TrackPlayer::SongTransport view() { return { playing, loop, position, seekRequest }; }
};

class TrackPlayerTest : public ::testing::Test
{
protected:
    void SetUp() override { player.prepare(blockSize); }

    void playSong(const TrackSlot& song, double hostRate, int n = blockSize)
    {
        left.assign(static_cast<std::size_t>(n), 9.0f);
        right.assign(static_cast<std::size_t>(n), 9.0f);
        player.playSong(song, 1, transport.view(), hostRate, left.data(), right.data(), n);
    }

    static constexpr int blockSize = 512;
    TrackPlayer player;
    Transport transport;
    std::vector<float> left, right;
};
} // namespace

TEST_F(TrackPlayerTest, EqualRatesPlayTheFileBitExact)
{
    const auto song = makeTrack(48000, 48000.0);
    for (int block = 0; block < 10; ++block)
    {
        playSong(*song, 48000.0);
        EXPECT_EQ(transport.position.load(), (block + 1) * blockSize);
        for (int i = 0; i < blockSize; ++i)
        {
            ASSERT_EQ(left[i], song->audio.getSample(0, block * blockSize + i));
            ASSERT_EQ(right[i], song->audio.getSample(1, block * blockSize + i));
        }
    }
}

TEST_F(TrackPlayerTest, SongAt44k1PlaysInRealTimeAt48k)
{
    const auto song = makeSine(44100 * 70, 44100.0, 1000.0);
    const int blocks = 48000 * 60 / blockSize; // one minute of host time (5625 blocks)
    std::vector<float> lastSecond;
    for (int b = 0; b < blocks; ++b)
    {
        playSong(*song, 48000.0);
        if (b >= blocks - 48000 / blockSize)
            lastSecond.insert(lastSecond.end(), left.begin(), left.end());
    }
    // One minute of song in one minute; the position is whole samples, the fraction lives
    // in the resampler.
    EXPECT_NEAR(transport.position.load(), 44100.0 * 60.0, 2.0);
    // The 1 kHz tone is still 1 kHz at the host rate, at its level.
    const double rate = 48000.0;
    EXPECT_NEAR(amplitudeAt(lastSecond, 1000.0, rate), 0.5, 0.01);
    EXPECT_LT(amplitudeAt(lastSecond, 1000.0 * 48000.0 / 44100.0, rate), 0.02);
}

TEST_F(TrackPlayerTest, PausedSongGivesSilenceAndTakesSeeks)
{
    const auto song = makeTrack(44100 * 20, 44100.0);
    transport.playing = false;
    transport.seekRequest = 12.5;
    playSong(*song, 48000.0);
    EXPECT_EQ(transport.position.load(), 551250.0);
    EXPECT_EQ(transport.seekRequest.load(), -1.0);
    for (int i = 0; i < blockSize; ++i)
        ASSERT_EQ(left[i], 0.0f);
}

TEST_F(TrackPlayerTest, SeeksPastEitherEndAreSafe)
{
    const auto song = makeTrack(48000, 48000.0);
    transport.seekRequest = 1e300;
    playSong(*song, 48000.0);
    EXPECT_EQ(transport.position.load(), 48000.0);
    EXPECT_FALSE(transport.playing.load());

    transport.playing = true;
    transport.position = std::nan("");
    playSong(*song, 48000.0);
    EXPECT_EQ(left[0], song->audio.getSample(0, 0));
}

TEST_F(TrackPlayerTest, EndStopsOrLoops)
{
    const int length = 10 * blockSize + 100;
    const auto song = makeTrack(length, 48000.0);

    for (const bool loop : { false, true })
    {
        SCOPED_TRACE(loop);
        transport.loop = loop;
        transport.playing = true;
        transport.position = 10.0 * blockSize;
        playSong(*song, 48000.0);
        // The block that reaches the end is output whole: the last 100 samples, then zeros.
        EXPECT_EQ(left[99], song->audio.getSample(0, length - 1));
        EXPECT_EQ(left[100], 0.0f);
        EXPECT_EQ(transport.playing.load(), loop);
        EXPECT_EQ(transport.position.load(), loop ? 0.0 : static_cast<double>(length));
    }
    playSong(*song, 48000.0);
    EXPECT_EQ(left[0], song->audio.getSample(0, 0));
}

TEST_F(TrackPlayerTest, SingleChannelTrackFeedsBothSides)
{
    const auto song = makeTrack(48000, 48000.0, 1000.0, 1);
    playSong(*song, 48000.0);
    for (int i = 0; i < blockSize; ++i)
        ASSERT_EQ(left[i], right[i]);
}

TEST_F(TrackPlayerTest, AnyRatioStaysInsideTheScratch)
{
    // A 384 kHz track at an 8 kHz host (ratio 48), and a 8 kHz track at 384 kHz: each
    // block is produced in pieces that fit the scratch of a 512-sample block.
    struct Case
    {
        double trackRate, hostRate;
    };
    for (const auto& c : { Case { 384000.0, 8000.0 }, Case { 8000.0, 384000.0 }, Case { 96000.0, 11025.0 } })
    {
        SCOPED_TRACE(c.trackRate / c.hostRate);
        const auto song = makeSine(static_cast<int>(c.trackRate) * 4, c.trackRate, 100.0);
        transport.seekRequest = 0.0;
        transport.playing = true;
        std::vector<float> heard;
        for (int b = 0; b < 8; ++b)
        {
            playSong(*song, c.hostRate);
            heard.insert(heard.end(), left.begin(), left.end());
        }
        // The position counts whole source samples handed to the resampler, which may hold
        // back up to one output's worth of them.
        const double ratio = c.trackRate / c.hostRate;
        EXPECT_NEAR(transport.position.load(), 8.0 * blockSize * ratio, ratio + 1.0);
        for (const float x : heard)
            ASSERT_LE(std::abs(x), 0.7f);
    }
}

TEST_F(TrackPlayerTest, PlayingAllocatesNothing)
{
    const auto song = makeSine(48000 * 2, 44100.0, 440.0);
    left.assign(blockSize, 0.0f);
    right.assign(blockSize, 0.0f);
    std::atomic<double> referencePosition { 0.0 };
    const ScopedAllocationCount allocations;
    for (int b = 0; b < 50; ++b)
    {
        player.playSong(*song, 1, transport.view(), 48000.0, left.data(), right.data(), blockSize);
        player.playReference(*song, 1, referencePosition, 96000.0, left.data(), right.data(), blockSize);
    }
    EXPECT_EQ(allocations.count(), 0u);
}

TEST_F(TrackPlayerTest, ReferenceWrapsBeforeItsEnd)
{
    const int length = 48000;
    const auto reference = makeTrack(length, 48000.0);
    std::atomic<double> position { 0.0 };
    const int need = blockSize + 8;
    // Park the reader one sample before the wrap point: this block still plays, the next
    // one starts from the top.
    left.assign(blockSize, 0.0f);
    right.assign(blockSize, 0.0f);
    player.playReference(*reference, 1, position, 48000.0, left.data(), right.data(), blockSize);
    position = static_cast<double>(length - need - 1);
    player.playReference(*reference, 1, position, 48000.0, left.data(), right.data(), blockSize);
    EXPECT_EQ(left[0], reference->audio.getSample(0, length - need - 1));
    EXPECT_EQ(position.load(), static_cast<double>(length - need - 1 + blockSize));
    player.playReference(*reference, 1, position, 48000.0, left.data(), right.data(), blockSize);
    EXPECT_EQ(left[0], reference->audio.getSample(0, 0));
    EXPECT_EQ(position.load(), static_cast<double>(blockSize));
}

TEST_F(TrackPlayerTest, NewReferenceStartsFromItsBeginningWithFreshResamplers)
{
    const auto first = makeSine(48000 * 3, 44100.0, 300.0);
    const auto second = makeSine(48000 * 3, 44100.0, 300.0);
    std::atomic<double> position { 0.0 };
    left.assign(blockSize, 0.0f);
    right.assign(blockSize, 0.0f);
    for (int b = 0; b < 20; ++b)
        player.playReference(*first, 1, position, 48000.0, left.data(), right.data(), blockSize);
    const std::vector<float> afterOld = left;

    // Installed while the reader was in the middle of the first: the position a stale
    // writer left behind does not matter.
    position = 12345.0;
    player.playReference(*second, 2, position, 48000.0, left.data(), right.data(), blockSize);

    TrackPlayer fresh;
    fresh.prepare(blockSize);
    std::atomic<double> freshPosition { 0.0 };
    std::vector<float> expectedLeft(blockSize), expectedRight(blockSize);
    fresh.playReference(*second, 1, freshPosition, 48000.0, expectedLeft.data(), expectedRight.data(), blockSize);
    EXPECT_EQ(left, expectedLeft);
    EXPECT_EQ(position.load(), freshPosition.load());
    EXPECT_NE(afterOld, expectedLeft);
}
