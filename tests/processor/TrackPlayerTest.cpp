#include "processor/TrackPlayer.h"
#include "tests/common/AllocationCounter.h"
#include "tests/processor/MallocCount.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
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
        offer(TrackPlayer::Role::song, song, hostRate);
        left.assign(static_cast<std::size_t>(n), 9.0f);
        right.assign(static_cast<std::size_t>(n), 9.0f);
        player.playSong(song, 1, transport.view(), hostRate, left.data(), right.data(), n);
    }

    // What the processor does when a track is installed: readies its conversion to the host
    // rate (once per track and rate here).
    void offer(TrackPlayer::Role role, const TrackSlot& track, double hostRate)
    {
        auto& last = offered[role == TrackPlayer::Role::song ? 0 : 1];
        if (last.track == &track && last.hostRate == hostRate)
            return;
        last = { &track, hostRate };
        player.prepareConversion(role, track.sampleRate, hostRate);
    }

    struct Offer
    {
        const TrackSlot* track = nullptr;
        double hostRate = 0.0;
    };
    Offer offered[2];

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
    // Neither through operator new nor through the C allocator the resampler uses, over enough
    // blocks for its buffers to have grown to their working size, with seeks and loops.
    const auto song = makeSine(48000 * 2, 44100.0, 440.0);
    left.assign(blockSize, 0.0f);
    right.assign(blockSize, 0.0f);
    std::atomic<double> referencePosition { 0.0 };
    offer(TrackPlayer::Role::song, *song, 48000.0);
    offer(TrackPlayer::Role::reference, *song, 96000.0);
    transport.loop = true;
    const ScopedAllocationCount allocations;
    const ScopedMallocCount mallocs;
    for (int b = 0; b < 600; ++b)
    {
        if (b % 150 == 149)
            transport.seekRequest = 0.3 * (b / 150);
        player.playSong(*song, 1, transport.view(), 48000.0, left.data(), right.data(), blockSize);
        player.playReference(*song, 1, referencePosition, 96000.0, left.data(), right.data(), blockSize);
    }
    EXPECT_EQ(allocations.count(), 0u);
    EXPECT_EQ(mallocs.count(), 0u);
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
    offer(TrackPlayer::Role::reference, *first, 48000.0);
    for (int b = 0; b < 20; ++b)
        player.playReference(*first, 1, position, 48000.0, left.data(), right.data(), blockSize);
    const std::vector<float> afterOld = left;

    // Installed while the reader was in the middle of the first: the position a stale
    // writer left behind does not matter.
    position = 12345.0;
    offer(TrackPlayer::Role::reference, *second, 48000.0);
    player.playReference(*second, 2, position, 48000.0, left.data(), right.data(), blockSize);

    TrackPlayer fresh;
    fresh.prepare(blockSize);
    fresh.prepareConversion(TrackPlayer::Role::reference, second->sampleRate, 48000.0);
    std::atomic<double> freshPosition { 0.0 };
    std::vector<float> expectedLeft(blockSize), expectedRight(blockSize);
    fresh.playReference(*second, 1, freshPosition, 48000.0, expectedLeft.data(), expectedRight.data(), blockSize);
    EXPECT_EQ(left, expectedLeft);
    EXPECT_EQ(position.load(), freshPosition.load());
    EXPECT_NE(afterOld, expectedLeft);
}

namespace
{
// The amplitude of one frequency in x, by a Hann-windowed direct DFT (a pure tone reads as its
// own amplitude; other tones leak far below what is measured here).
double windowedAmplitudeAt(const std::vector<float>& x, double hz, double rate)
{
    std::complex<double> sum;
    double weights = 0.0;
    const auto n = static_cast<double>(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        const double w = 0.5 - 0.5 * std::cos(2.0 * pi * (static_cast<double>(i) + 0.5) / n);
        weights += w;
        sum += w * static_cast<double>(x[i]) * std::polar(1.0, -2.0 * pi * hz * static_cast<double>(i) / rate);
    }
    return 2.0 * std::abs(sum) / weights;
}

struct RatePair
{
    double trackRate, hostRate;
};
const RatePair conversions[] = { { 44100.0, 48000.0 }, { 48000.0, 44100.0 }, { 96000.0, 44100.0 } };

// Plays a whole second of the song from its start (after a quarter second to settle) and
// returns the host-rate output.
std::vector<float> playSecond(const TrackSlot& song, double hostRate)
{
    TrackPlayer player;
    player.prepare(512);
    player.prepareConversion(TrackPlayer::Role::song, song.sampleRate, hostRate);
    Transport t;
    std::vector<float> l(512), r(512), heard;
    const int blocks = static_cast<int>(1.25 * hostRate) / 512;
    for (int b = 0; b < blocks; ++b)
    {
        player.playSong(song, 1, t.view(), hostRate, l.data(), r.data(), 512);
        if (b >= blocks - static_cast<int>(hostRate) / 512)
            heard.insert(heard.end(), l.begin(), l.end());
    }
    return heard;
}
} // namespace

TEST(MallocCount, SeesTheCAllocator)
{
    const ScopedMallocCount count;
    void* volatile p = std::malloc(24);
    std::free(p);
    EXPECT_EQ(count.count(), ScopedMallocCount::isCounting() ? 2u : 0u);
}

// A tone anywhere from 20 Hz to 20 kHz keeps its level within 0.01 dB through the conversion.
TEST(TrackPlayerConversion, LevelIsFlatFrom20HzTo20kHz)
{
    for (const RatePair& c : conversions)
        for (const double hz : { 20.0, 63.0, 250.0, 1000.0, 4000.0, 10000.0, 16000.0, 19000.0, 20000.0 })
        {
            const auto song = makeSine(static_cast<int>(c.trackRate * 1.5), c.trackRate, hz);
            const std::vector<float> heard = playSecond(*song, c.hostRate);
            const double db = 20.0 * std::log10(windowedAmplitudeAt(heard, hz, c.hostRate) / 0.5);
            if (std::getenv("VESK_PRINT_CLICKS") != nullptr)
                std::printf("%.0f -> %.0f at %.0f Hz: %+.5f dB\n", c.trackRate, c.hostRate, hz, db);
            EXPECT_LT(std::abs(db), 0.01) << c.trackRate << " -> " << c.hostRate << " at " << hz << " Hz";
        }
}

// Upsampling leaves no image of a high tone above the old Nyquist frequency, and downsampling
// folds nothing from above the new one back into the band.
TEST(TrackPlayerConversion, ImagesAndAliasesStayFarDown)
{
    struct Case
    {
        RatePair rates;
        double toneHz, strayHz;
    };
    const Case cases[] = {
        { { 44100.0, 48000.0 }, 21000.0, 44100.0 - 21000.0 }, // image at 23.1 kHz
        { { 48000.0, 44100.0 }, 23000.0, 44100.0 - 23000.0 }, // alias at 21.1 kHz
        { { 96000.0, 44100.0 }, 30000.0, 44100.0 - 30000.0 }, // alias at 14.1 kHz
    };
    for (const Case& c : cases)
    {
        const auto song = makeSine(static_cast<int>(c.rates.trackRate * 1.5), c.rates.trackRate, c.toneHz);
        const std::vector<float> heard = playSecond(*song, c.rates.hostRate);
        const double strayDb = 20.0 * std::log10(windowedAmplitudeAt(heard, c.strayHz, c.rates.hostRate) / 0.5);
        EXPECT_LT(strayDb, -110.0) << c.rates.trackRate << " -> " << c.rates.hostRate;
        if (std::getenv("VESK_PRINT_CLICKS") != nullptr)
            std::printf("%.0f -> %.0f: stray %.1f dB\n", c.rates.trackRate, c.rates.hostRate, strayDb);
    }
}

// A click in the song is heard where the reported position says, to the sample: from the
// start, after a seek and after a loop back to the start.
TEST(TrackPlayerConversion, AClickLandsWhereThePositionSays)
{
    for (const RatePair& c : conversions)
    {
        SCOPED_TRACE(std::to_string(c.trackRate) + " -> " + std::to_string(c.hostRate));
        const int length = static_cast<int>(c.trackRate * 2.0);
        const int click = static_cast<int>(c.trackRate * 1.3) + 7;
        auto song = std::make_shared<TrackSlot>();
        song->sampleRate = c.trackRate;
        song->audio.setSize(2, length);
        song->audio.clear();
        song->audio.setSample(0, click, 1.0f);
        song->audio.setSample(1, click, 1.0f);

        TrackPlayer player;
        player.prepare(512);
        player.prepareConversion(TrackPlayer::Role::song, c.trackRate, c.hostRate);
        Transport t;
        t.loop = true;
        const double ratio = c.trackRate / c.hostRate;
        std::vector<float> l(512), r(512);
        // Where the click is heard against where the position said it would be: from the
        // start, after a seek to 1 s, and twice after looping.
        int heard = 0;
        for (int b = 0; b < 4 * static_cast<int>(c.hostRate) / 512 && heard < 4; ++b)
        {
            if (b == static_cast<int>(1.5 * c.hostRate) / 512)
                t.seekRequest = 1.0; // back before the click
            const double before = t.position.load();
            player.playSong(*song, 1, t.view(), c.hostRate, l.data(), r.data(), 512);
            const auto peak =
                std::max_element(l.begin(), l.end(), [](float a, float b2) { return std::abs(a) < std::abs(b2); });
            if (std::abs(*peak) < 0.3f)
                continue;
            // Half-way between two output samples the resampled click is two equal peaks; the
            // parabola through the peak and its neighbours finds its place between them.
            const auto k = static_cast<std::size_t>(peak - l.begin());
            if (k == 0 || k + 1 >= l.size())
                continue;
            const double a = l[k - 1], m = l[k], z = l[k + 1];
            const double where = static_cast<double>(k) + 0.5 * (a - z) / (a - 2.0 * m + z);
            EXPECT_NEAR(where, (click - before) / ratio, 1.0) << "click " << heard;
            if (std::getenv("VESK_PRINT_CLICKS") != nullptr)
                std::printf("click %d heard %.3f, position says %.3f\n", heard, where, (click - before) / ratio);
            ++heard;
        }
        EXPECT_GE(heard, 3);
    }
}
