#include "engine/chain/MasteringChain.h"
#include "engine/support/VectorLevel.h"
#include "tests/common/EveryStageOn.h"
#include "tests/common/SyntheticSong.h"
#include "tests/engine/AtEveryVectorLevel.h"
#include "tests/engine/chain/RandomChainSettings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Two chains fed the same song and the same settings block by block: one sample at a time and
// one block call per host block. Returns the first sample where they differ, or -1.
struct Comparison
{
    std::int64_t firstDifference = -1;
    std::string what;
};

Comparison compare(const SyntheticSong& song, const std::vector<ChainSettings>& perBlock,
                   const std::vector<int>& blockSizes, bool tonePassOnly, bool outputStageOnly = false)
{
    auto perSample = std::make_unique<MasteringChain>();
    auto blocked = std::make_unique<MasteringChain>();
    for (MasteringChain* c : { perSample.get(), blocked.get() })
    {
        c->setSettings(perBlock.front(), true);
        c->prepare(song.sampleRate);
    }
    std::vector<double> left(8192), right(8192), gains(8192);
    std::size_t at = 0;
    std::size_t block = 0;
    while (at < song.left.size())
    {
        const auto n = std::min<std::size_t>(static_cast<std::size_t>(blockSizes[block % blockSizes.size()]),
                                             song.left.size() - at);
        const ChainSettings& s = perBlock[block % perBlock.size()];
        perSample->setSettings(s);
        blocked->setSettings(s);
        for (std::size_t k = 0; k < n; ++k)
        {
            left[k] = song.left[at + k];
            right[k] = song.right[at + k];
        }
        if (outputStageOnly)
            blocked->processOutputStageBlock(left.data(), right.data(), static_cast<int>(n), gains.data());
        else
            blocked->processBlock(left.data(), right.data(), static_cast<int>(n), tonePassOnly, gains.data());
        for (std::size_t k = 0; k < n; ++k)
        {
            double l = song.left[at + k], r = song.right[at + k];
            if (outputStageOnly)
                perSample->processOutputStage(l, r);
            else
                perSample->processSample(l, r, tonePassOnly);
            const bool sameGain = tonePassOnly || gains[k] == perSample->limiter.outputGain;
            if (std::memcmp(&l, &left[k], sizeof l) != 0 || std::memcmp(&r, &right[k], sizeof r) != 0 || !sameGain)
                return { static_cast<std::int64_t>(at + k), sameGain ? "audio" : "limiter gain" };
        }
        if (!tonePassOnly
            && (perSample->glueCompressor.gainReductionDb != blocked->glueCompressor.gainReductionDb
                || perSample->multibandCompressor.bandCompressors[1].gainReductionDb
                       != blocked->multibandCompressor.bandCompressors[1].gainReductionDb))
            return { static_cast<std::int64_t>(at + n), "reductions" };
        at += n;
        ++block;
    }
    return {};
}

class EveryVectorLevel : public AtEveryVectorLevel
{
};

const std::vector<int> hostBlocks { 512, 1, 37, 256, 257, 1024, 13, 4096 };
} // namespace

// The block call gives exactly the per-sample call's output and meter values, with every
// stage on, with each Space place, with the defaults, in odd and large host blocks.
TEST_P(EveryVectorLevel, BlockCallEqualsPerSampleCall)
{
    const SyntheticSong song = makeProgrammeSong(1.5, 44100.0, 0.9);
    std::vector<ChainSettings> cases { ChainSettings {}, everyStageOn() };
    for (int mode = 1; mode <= 17; ++mode)
    {
        ChainSettings s = everyStageOn();
        s.spaceMode = mode;
        s.warmthType = mode % 3;
        s.limiterAutoRelease = mode % 2 == 0;
        s.multiband.band[mode % 3].autoRelease = true;
        cases.push_back(s);
    }
    for (std::size_t c = 0; c < cases.size(); ++c)
    {
        const Comparison result = compare(song, { cases[c] }, hostBlocks, false);
        EXPECT_EQ(result.firstDifference, -1) << "case " << c << ": " << result.what;
    }
}

// The same while every setting moves block by block (glides, crossfades, stages switching in and
// out of the path, redesigns), for the whole chain, the tone pass and the output stage alone.
TEST_P(EveryVectorLevel, BlockCallEqualsPerSampleCallWhileSettingsMove)
{
    for (const double rate : { 44100.0, 96000.0 })
    {
        const SyntheticSong song = makeProgrammeSong(2.0, rate, 0.9);
        RandomChainSettings random(0xb10c0000u + static_cast<std::uint64_t>(rate));
        std::vector<ChainSettings> moving;
        for (int b = 0; b < 40; ++b)
            moving.push_back(random.next());
        for (const bool tonePassOnly : { false, true })
        {
            const Comparison result = compare(song, moving, hostBlocks, tonePassOnly);
            EXPECT_EQ(result.firstDifference, -1) << rate << (tonePassOnly ? " tone pass " : " ") << result.what;
        }
        const Comparison outputStage = compare(song, moving, hostBlocks, false, true);
        EXPECT_EQ(outputStage.firstDifference, -1) << rate << " output stage " << outputStage.what;
    }
}

// A step of the input trim and the push, then steady settings for long enough that both gains
// glide all the way to their targets and stay there.
TEST_P(EveryVectorLevel, BlockCallEqualsPerSampleCallAsGainsArrive)
{
    const SyntheticSong song = makeProgrammeSong(3.0, 44100.0, 0.9);
    ChainSettings before = everyStageOn();
    ChainSettings after = before;
    after.inputTrimDb = -3.5;
    after.pushDb = 7.25;
    std::vector<ChainSettings> perBlock(1000, after); // more blocks than the song has
    perBlock.front() = before;
    const Comparison result = compare(song, perBlock, hostBlocks, false);
    EXPECT_EQ(result.firstDifference, -1) << result.what;
}

INSTANTIATE_TEST_SUITE_P(MasteringChainBlock, EveryVectorLevel, AtEveryVectorLevel::levels(),
                         AtEveryVectorLevel::levelName);
