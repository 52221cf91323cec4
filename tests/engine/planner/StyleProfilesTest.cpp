/*
 * Tests the style table and the target rules built on it. It checks named profiles against values
 * written out by hand, the Neutral profile under concurrent first use, and clamping of
 * out-of-range style, character and band indices. It also checks the tone tolerances, the
 * character tilt of the target curve, and the target loudness for every loudness choice.
 * expectProfile compares a profile field by field. The TargetLufs suite runs one named case per
 * choice.
 */
#include "engine/planner/StyleProfiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
// The argument order is style, character, loudness.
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
    // Style 7 (Trap), character 0 (Warm), loudness 6, the reference-matching choice. Band 5 of
    // this curve is 6 dB, while every style curve has 0 there, so a replaced target is easy to
    // recognise.
    AssistChoices c = choices(7, 0, 6);
    c.hasReference = true;
    c.reference.valid = valid;
    c.reference.integratedLufs = lufs;
    c.reference.bandDb = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    return c;
}

// Warmth types as the profiles number them.
constexpr std::int32_t tape = 0;
constexpr std::int32_t tube = 1;
constexpr std::int32_t console = 2;

// Pairs a table index with the profile expected there, so rows can be spot-checked without listing
// all 18.
struct DocumentedRow
{
    int index;
    StyleProfile profile;
};

// Written from the product's style table, not taken from the code's: the names in index order
// (the Style parameter, and so every saved project, holds the index), a few rows in full with
// each Warmth type among them, and the "Neutral" profile with its listed values (the table's
// mean per band, rounded to 0.1 dB). A profile's members in order: name, curve (31.5 Hz ..
// 16 kHz), target LUFS, typical PLR, glue ratio, glue GR, glue attack, glue release, multiband
// ratio, multiband GR, Warmth type, drive, mono Hz, clipper, limiter release.
// clang-format off
const char* const documentedNames[18] {
    "Pop", "Rock", "Metal", "Punk / Post-Punk", "Synthwave / 80s", "Darkwave / Goth", "Hip-Hop", "Trap",
    "EDM / House", "Techno", "Drum & Bass", "Lo-fi", "Ambient / Cinematic", "Acoustic / Folk", "Jazz", "Country",
    "R&B / Soul", "Instrumental / Post-Rock"
};

// The fields follow the order given in the comment above, and the name is checked together with
// the index.
const DocumentedRow documentedRows[] {
    { 0,  { "Pop", { -4, 3, 4, 2, 1, 0, -2, -4, -7, -14 }, -9, 7, 2, 2, 30, 150, 2, 2.5, tape, 2.5, 100, 0.5, 100 } },
    { 2,  { "Metal", { -9, -1, 2, 1.5, 1, 0, 0, -2.5, -7.5, -15.5 }, -8, 6, 3, 2.5, 20, 120, 2.5, 3, tube, 2, 110, 0.6, 80 } },
    { 7,  { "Trap", { 4, 8, 5, 1, -0.5, 0, -1.5, -3.5, -6, -11 }, -7.5, 5.5, 2, 2, 30, 120, 2, 3, console, 2, 130, 0.8, 60 } },
    { 10, { "Drum & Bass", { 2, 6, 3, 0, -0.5, 0, -1, -2.5, -5, -11 }, -7.5, 6, 2, 2, 10, 80, 2, 3, console, 2, 130, 0.8, 50 } },
    { 12, { "Ambient / Cinematic", { -2, 3, 3, 2, 1, 0, -2, -4, -7, -13 }, -14, 11, 1.5, 1, 30, 400, 1.5, 1.5, tape, 1.5, 0, 0, 300 } },
    { 17, { "Instrumental / Post-Rock", { -6, 1, 3, 2, 1, 0, -1.5, -4, -8.5, -15.5 }, -11, 9, 2, 1.5, 30, 250, 2, 2, tape, 2, 90, 0.2, 150 } },
};

// getStyleProfile(18) must return exactly this profile.
const StyleProfile documentedNeutral {
    "Neutral", { -3.8, 2.8, 3.3, 1.8, 0.8, 0, -1.5, -3.8, -7.3, -14 }, -10, 8, 2, 1.5, 30, 200, 2, 2, tape, 2, 0, 0.3, 120
};
// clang-format on

void expectProfile(const StyleProfile& actual, const StyleProfile& expected)
{
    EXPECT_STREQ(actual.name, expected.name);
    for (std::size_t b = 0; b < expected.curveDb.size(); ++b)
        EXPECT_DOUBLE_EQ(actual.curveDb[b], expected.curveDb[b]) << "band " << b;
    // Pointers to members let one loop check every double field and name the failing field.
    const std::pair<const char*, double StyleProfile::*> numbers[] {
        { "targetLufs", &StyleProfile::targetLufs },
        { "typicalPlr", &StyleProfile::typicalPlr },
        { "glueRatio", &StyleProfile::glueRatio },
        { "glueGrDb", &StyleProfile::glueGrDb },
        { "glueAttackMs", &StyleProfile::glueAttackMs },
        { "glueReleaseMs", &StyleProfile::glueReleaseMs },
        { "mbRatio", &StyleProfile::mbRatio },
        { "mbGrDb", &StyleProfile::mbGrDb },
        { "warmthDriveDb", &StyleProfile::warmthDriveDb },
        { "monoHz", &StyleProfile::monoHz },
        { "clipperAmount", &StyleProfile::clipperAmount },
        { "limiterReleaseMs", &StyleProfile::limiterReleaseMs },
    };
    for (const auto& [name, member] : numbers)
        EXPECT_DOUBLE_EQ(actual.*member, expected.*member) << name;
    // warmthType is an integer, so it is compared outside the double loop.
    EXPECT_EQ(actual.warmthType, expected.warmthType);
}
} // namespace

// Runs first in its own process under CTest, so the threads race to build Neutral at its first
// use: a one-time build that was not thread-safe would hand some of them a profile still being
// built. Each thread keeps a copy of what it was given.
TEST(StyleProfiles, NeutralIsTheDocumentedProfileForEveryThreadThatAsksFirst)
{
    // Eight threads count down a shared counter and spin until it reaches zero, so they all call
    // getStyleProfile(18) as close together as possible.
    constexpr int threadCount = 8;
    std::atomic<int> waiting { threadCount };
    std::vector<StyleProfile> seen(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([&, t] {
            waiting.fetch_sub(1);
            while (waiting.load() > 0)
            {
            }
            // Each thread writes only its own slot, so no two threads write the same element.
            seen[static_cast<std::size_t>(t)] = getStyleProfile(18);
        });
    for (auto& thread : threads)
        thread.join();

    for (int t = 0; t < threadCount; ++t)
    {
        SCOPED_TRACE(t);
        expectProfile(seen[static_cast<std::size_t>(t)], documentedNeutral);
    }
}

TEST(StyleProfiles, RowsAreTheDocumentedOnes)
{
    for (const auto& row : documentedRows)
    {
        SCOPED_TRACE(row.profile.name);
        expectProfile(getStyleProfile(row.index), row.profile);
    }
}

TEST(StyleProfiles, TableIsCompleteInIndexOrderAndPivotsOnOneKilohertz)
{
    // Indices 0 to 17 are the named styles. Band 5 of each curve is 0 dB, the 1 kHz pivot.
    for (int s = 0; s < 18; ++s)
    {
        const StyleProfile& p = getStyleProfile(s);
        EXPECT_STREQ(p.name, documentedNames[s]) << "index " << s;
        EXPECT_EQ(p.curveDb[5], 0.0) << p.name;
        EXPECT_GE(p.warmthType, tape);
        EXPECT_LE(p.warmthType, console);
        // Every style's target is quieter than -5 LUFS, and its typical PLR is positive.
        EXPECT_LT(p.targetLufs, -5.0);
        EXPECT_GT(p.typicalPlr, 0.0);
    }
}

TEST(StyleProfiles, IndicesOutsideTheTableAreClamped)
{
    // Indices above the table clamp to 17, so even 19 gives the last named style rather than
    // Neutral at 18.
    EXPECT_STREQ(getStyleProfile(19).name, "Instrumental / Post-Rock");
    EXPECT_STREQ(getStyleProfile(1000).name, "Instrumental / Post-Rock");
    EXPECT_STREQ(getStyleProfile(-1).name, "Pop");
    // Character names clamp to Warm below 0 and to Bright above 2. Band names clamp to sub below 0
    // and to air above 9.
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
    // The tolerances widen toward the ends: 3.5 dB at 31 Hz and 16 kHz, 2.5 dB one band in, and
    // 1.5 dB at 1 kHz.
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

    // Warm raises the lowest band 1.75 dB above Pop's -4 and lowers the top band 1.4 dB below
    // Pop's -14. Bright does the reverse, so each Warm and Bright pair sums to twice Pop.
    EXPECT_DOUBLE_EQ(warm[0], -2.25);
    EXPECT_DOUBLE_EQ(warm[9], -15.4);
    EXPECT_DOUBLE_EQ(bright[0], -5.75);
    EXPECT_DOUBLE_EQ(bright[9], -12.6);
    for (std::size_t b = 0; b < 10; ++b)
    {
        // Balanced leaves the style curve exactly as it is.
        EXPECT_EQ(balanced[b], pop[b]);
        EXPECT_NEAR(warm[b] + bright[b], 2.0 * pop[b], 1e-12); // opposite tilts
    }
    EXPECT_EQ(warm[5], pop[5]);
    EXPECT_EQ(bright[5], pop[5]);
}

TEST(StyleTargets, ValidReferenceReplacesStyleAndCharacter)
{
    // A valid, loaded reference gives its own curve of 1 to 10 dB.
    const AssistChoices valid = withReference(-9.0, true);
    EXPECT_EQ(computeTargetCurve(valid), valid.reference.bandDb);

    // An invalid reference, or a valid one with hasReference false, falls back to the Trap, Warm
    // curve.
    const AssistChoices invalid = withReference(-9.0, false);
    EXPECT_EQ(computeTargetCurve(invalid), computeTargetCurve(choices(7, 0, 6)));

    AssistChoices notLoaded = valid;
    notLoaded.hasReference = false;
    EXPECT_EQ(computeTargetCurve(notLoaded), computeTargetCurve(choices(7, 0, 6)));
}

// One case: a label, the choices, and the LUFS that computeTargetLufs must return.
struct LufsCase
{
    const char* what;
    AssistChoices choices;
    double expected;
};

// googletest calls PrintTo to show a parameter in failure output, so a case appears by its label
// instead of as raw bytes.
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

// Worked figures: Loud gives Pop's own -9, and Gentle gives Trap's -7.5 less 4, which is -11.5.
// Balanced with no style gives Neutral's -10 less 2, which is -12. Matching with no reference, an
// invalid one or a NaN one gives Trap less 2, which is -9.5. Reference and custom values are held
// within -30 to -5. A NaN custom value or an unknown choice gives -11.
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
        // googletest accepts only letters, digits and underscores in parameter names, so every
        // other character of the label is dropped: "Gentle, Trap" becomes GentleTrap.
        std::string name;
        for (const char* c = testCase.param.what; *c != '\0'; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c)))
                name += *c;
        return name;
    });
