#include "engine/planner/StyleProfiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cmath>
#include <limits>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
AssistChoices choices(int style, int character, int loudness)
{
    AssistChoices c;
    c.style = style;
    c.character = character;
    c.loudnessChoice = loudness;
    return c;
}

AssistChoices withReference(double lufs, bool valid)
{
    AssistChoices c = choices(7, 0, 6);
    c.hasReference = true;
    c.reference.valid = valid;
    c.reference.integratedLufs = lufs;
    c.reference.bandDb = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    return c;
}
} // namespace

// Runs first in its own process under CTest, so the threads race to build Neutral.
TEST(StyleProfiles, NeutralIsBuiltOnceWhenThreadsAskTogether)
{
    constexpr int threadCount = 8;
    std::atomic<int> waiting { threadCount };
    std::vector<const StyleProfile*> seen(threadCount, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([&, t] {
            waiting.fetch_sub(1);
            while (waiting.load() > 0)
            {
            }
            seen[static_cast<std::size_t>(t)] = &getStyleProfile(18);
        });
    for (auto& thread : threads)
        thread.join();

    for (const StyleProfile* p : seen)
    {
        ASSERT_EQ(p, seen[0]);
        EXPECT_STREQ(p->name, "Neutral");
    }
    const BandCurve expected { -3.8, 2.8, 3.3, 1.8, 0.8, 0.0, -1.5, -3.8, -7.3, -14.0 };
    for (std::size_t b = 0; b < 10; ++b)
        EXPECT_DOUBLE_EQ(seen[0]->curveDb[b], expected[b]) << "band " << b;
}

TEST(StyleProfiles, NeutralCurveIsTheRoundedMeanOfTheTable)
{
    const StyleProfile& neutral = getStyleProfile(18);
    for (std::size_t b = 0; b < 10; ++b)
    {
        double sum = 0.0;
        for (int s = 0; s < 18; ++s)
            sum += getStyleProfile(s).curveDb[b];
        EXPECT_NEAR(neutral.curveDb[b], sum / 18.0, 0.05 + 1e-12) << "band " << b;
    }
    EXPECT_EQ(neutral.targetLufs, -10.0);
    EXPECT_EQ(neutral.monoHz, 0.0);
    EXPECT_EQ(neutral.warmthType, 0);
}

TEST(StyleProfiles, TableIsCompleteAndPivotsOnOneKilohertz)
{
    std::set<std::string> names;
    for (int s = 0; s < 18; ++s)
    {
        const StyleProfile& p = getStyleProfile(s);
        names.insert(p.name);
        EXPECT_EQ(p.curveDb[5], 0.0) << p.name;
        EXPECT_GE(p.warmthType, 0);
        EXPECT_LE(p.warmthType, 2);
        EXPECT_LT(p.targetLufs, -5.0);
        EXPECT_GT(p.typicalPlr, 0.0);
    }
    EXPECT_EQ(names.size(), 18u);
    EXPECT_STREQ(getStyleProfile(0).name, "Pop");
    EXPECT_STREQ(getStyleProfile(7).name, "Trap");
    EXPECT_STREQ(getStyleProfile(17).name, "Instrumental / Post-Rock");
}

TEST(StyleProfiles, IndicesOutsideTheTableAreClamped)
{
    EXPECT_STREQ(getStyleProfile(19).name, "Instrumental / Post-Rock");
    EXPECT_STREQ(getStyleProfile(1000).name, "Instrumental / Post-Rock");
    EXPECT_STREQ(getStyleProfile(-1).name, "Pop");
    EXPECT_STREQ(getCharacterName(-5), "Warm");
    EXPECT_STREQ(getCharacterName(1), "Balanced");
    EXPECT_STREQ(getCharacterName(9), "Bright");
    EXPECT_STREQ(getBandName(-1), "sub (31 Hz)");
    EXPECT_STREQ(getBandName(7), "presence (4 kHz)");
    EXPECT_STREQ(getBandName(10), "air (16 kHz)");
}

TEST(StyleProfiles, ToneTolerancesAreWiderAtTheExtremes)
{
    const BandCurve& t = getToneTolerances();
    EXPECT_EQ(t[0], 3.5);
    EXPECT_EQ(t[1], 2.5);
    EXPECT_EQ(t[5], 1.5);
    EXPECT_EQ(t[8], 2.5);
    EXPECT_EQ(t[9], 3.5);
}

TEST(StyleTargets, CharacterTiltsAroundOneKilohertz)
{
    const BandCurve pop = getStyleProfile(0).curveDb;
    const BandCurve warm = computeTargetCurve(choices(0, 0, 1));
    const BandCurve balanced = computeTargetCurve(choices(0, 1, 1));
    const BandCurve bright = computeTargetCurve(choices(0, 2, 1));

    EXPECT_DOUBLE_EQ(warm[0], -2.25);
    EXPECT_DOUBLE_EQ(warm[9], -15.4);
    EXPECT_DOUBLE_EQ(bright[0], -5.75);
    EXPECT_DOUBLE_EQ(bright[9], -12.6);
    for (std::size_t b = 0; b < 10; ++b)
    {
        EXPECT_EQ(balanced[b], pop[b]);
        EXPECT_NEAR(warm[b] + bright[b], 2.0 * pop[b], 1e-12); // opposite tilts
    }
    EXPECT_EQ(warm[5], pop[5]);
    EXPECT_EQ(bright[5], pop[5]);
}

TEST(StyleTargets, ValidReferenceReplacesStyleAndCharacter)
{
    const AssistChoices valid = withReference(-9.0, true);
    EXPECT_EQ(computeTargetCurve(valid), valid.reference.bandDb);

    const AssistChoices invalid = withReference(-9.0, false);
    EXPECT_EQ(computeTargetCurve(invalid), computeTargetCurve(choices(7, 0, 6)));

    AssistChoices notLoaded = valid;
    notLoaded.hasReference = false;
    EXPECT_EQ(computeTargetCurve(notLoaded), computeTargetCurve(choices(7, 0, 6)));
}

struct LufsCase
{
    const char* what;
    AssistChoices choices;
    double expected;
};

void PrintTo(const LufsCase& c, std::ostream* os) { *os << c.what; }

class TargetLufs : public ::testing::TestWithParam<LufsCase>
{
};

TEST_P(TargetLufs, FollowsTheChoice)
{
    EXPECT_DOUBLE_EQ(computeTargetLufs(GetParam().choices), GetParam().expected) << GetParam().what;
}

namespace
{
AssistChoices custom(double lufs)
{
    AssistChoices c = choices(0, 1, 7);
    c.customLufs = lufs;
    return c;
}
} // namespace

INSTANTIATE_TEST_SUITE_P(
    Choices, TargetLufs,
    ::testing::Values(
        LufsCase { "Gentle, Trap", choices(7, 1, 0), -11.5 },
        LufsCase { "Balanced, no style", choices(18, 1, 1), -12.0 }, LufsCase { "Loud, Pop", choices(0, 1, 2), -9.0 },
        LufsCase { "Streaming", choices(11, 1, 3), -14.0 }, LufsCase { "Apple", choices(11, 1, 4), -16.0 },
        LufsCase { "Broadcast", choices(2, 1, 5), -23.0 },
        LufsCase { "Match without a reference", choices(7, 1, 6), -9.5 },
        LufsCase { "Match an invalid reference", withReference(-9.0, false), -9.5 },
        LufsCase { "Match a reference", withReference(-9.0, true), -9.0 },
        LufsCase { "Match a very loud reference", withReference(-3.2, true), -5.0 },
        LufsCase { "Match a very quiet reference", withReference(-45.0, true), -30.0 },
        LufsCase { "Match a corrupt reference", withReference(std::numeric_limits<double>::quiet_NaN(), true), -9.5 },
        LufsCase { "Custom", custom(-12.5), -12.5 }, LufsCase { "Custom too quiet", custom(-40.0), -30.0 },
        LufsCase { "Custom too loud", custom(0.0), -5.0 },
        LufsCase { "Custom not a number", custom(std::numeric_limits<double>::quiet_NaN()), -11.0 },
        LufsCase { "Unknown choice", choices(0, 1, 42), -11.0 },
        LufsCase { "Negative choice", choices(0, 1, -1), -11.0 }),
    [](const ::testing::TestParamInfo<LufsCase>& testCase) {
        std::string name;
        for (const char* c = testCase.param.what; *c != '\0'; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c)))
                name += *c;
        return name;
    });
