#include "engine/chain/MasteringChain.h"
#include "tests/engine/chain/RandomChainSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace
{
// Far above anything the legal gains can make of the test noise (all gains at their tops with
// the limiter, clipper and Space off come to about 1e8), far below a filter that has run away.
constexpr double runawayLevel = 1e10;

// Blocks of 1 to 512 samples of noise, each with new settings: most blocks move a few settings
// of the equalisers and the push (so glides and redesigns meet half-way), some change all.
void runMovingSettings(MasteringChain& chain, RandomChainSettings& random, double fs, double seconds)
{
    ChainSettings settings = random.next();
    const auto total = static_cast<std::int64_t>(fs * seconds);
    std::int64_t done = 0;
    while (done < total)
    {
        const ChainSettings fresh = random.next();
        if (random.unit() < 0.3)
            settings = fresh;
        else
        {
            settings.toneGainDb[random.below(10)] = fresh.toneGainDb[0];
            settings.toneAmount = fresh.toneAmount;
            settings.eq.bellHz[random.below(3)] = fresh.eq.bellHz[0];
            settings.eq.bellQ[random.below(3)] = fresh.eq.bellQ[0];
            settings.eq.bellDb[random.below(3)] = fresh.eq.bellDb[0];
            settings.eq.highShelfHz = fresh.eq.highShelfHz;
            settings.eq.highShelfDb = fresh.eq.highShelfDb;
            settings.pushDb = fresh.pushDb;
        }
        chain.setSettings(settings);
        const auto length = static_cast<std::int64_t>(1 + random.below(512));
        const double level = random.unit() < 0.2 ? 1.0 : 0.3;
        for (std::int64_t n = 0; n < length; ++n)
        {
            double l = level * (2.0 * random.unit() - 1.0);
            double r = level * (2.0 * random.unit() - 1.0);
            chain.processSample(l, r);
            ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << "at sample " << done + n;
            ASSERT_LT(std::fabs(l) + std::fabs(r), runawayLevel) << "at sample " << done + n;
        }
        done += length;
    }
}
} // namespace

// Whatever a host automates at whatever rate the chain supports, the output stays a finite
// number and no filter runs away (a bell set far above half a low rate once did).
TEST(MasteringChainFinite, RandomSettingsMovingAtEveryRate)
{
    struct RateCase
    {
        double fs;
        double seconds;
        int runs;
    };
    // The low rates, where designs meet half the rate, get the longest runs.
    const RateCase cases[] = { { 8000.0, 3.0, 4 },   { 11025.0, 3.0, 4 },  { 16000.0, 2.0, 3 },  { 22050.0, 2.0, 2 },
                               { 32000.0, 1.0, 2 },  { 44100.0, 1.0, 2 },  { 48000.0, 1.0, 2 },  { 88200.0, 0.3, 1 },
                               { 96000.0, 0.3, 1 },  { 176400.0, 0.2, 1 }, { 192000.0, 0.2, 1 }, { 352800.0, 0.1, 1 },
                               { 384000.0, 0.1, 1 }, { 705600.0, 0.1, 1 }, { 768000.0, 0.1, 1 } };
    RandomChainSettings random(0x5eed0013u);
    for (const RateCase& c : cases)
        for (int run = 0; run < c.runs; ++run)
        {
            SCOPED_TRACE("rate " + std::to_string(c.fs) + " run " + std::to_string(run));
            MasteringChain chain;
            chain.setSettings(random.next(), true);
            ASSERT_TRUE(chain.prepare(c.fs));
            runMovingSettings(chain, random, c.fs, c.seconds);
            if (HasFatalFailure())
                return;
        }
}
