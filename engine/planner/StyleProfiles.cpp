/*
 * Holds the style table, builds from it a neutral profile and per-band tolerances and names, and
 * turns a user's assist choices into a tone target curve and a loudness target. The neutral
 * profile is the table's per-band average, built once on first request. computeTargetCurve and
 * computeTargetLufs both go through getStyleProfile, so an out-of-range style index falls back to
 * a table row instead of reading past the array.
 */
#include "engine/planner/StyleProfiles.h"

#include "engine/chain/WarmthType.h"

#include <algorithm>
#include <cmath>

namespace
{
// Row values are stored as plain int32 in StyleProfile::warmthType, so the enum values are cast
// once here for use in the table.
constexpr auto tape = static_cast<std::int32_t>(WarmthType::tape);
constexpr auto tube = static_cast<std::int32_t>(WarmthType::tube);
constexpr auto console = static_cast<std::int32_t>(WarmthType::console);

// Columns: name, curve (31.5 Hz .. 16 kHz), target LUFS, typical PLR, glue ratio, glue GR,
// glue attack, glue release, multiband ratio, multiband GR, Warmth type, drive, mono Hz,
// clipper, limiter release.
StyleProfile row(const char* name, BandCurve curve, double lufs, double plr, double glueRatio, double glueGr,
                 double glueAttack, double glueRelease, double mbRatio, double mbGr, std::int32_t warmth, double drive,
                 double monoHz, double clipper, double limiterRelease)
{
    // Aggregate initialisation is positional: the arguments must keep StyleProfile's field order,
    // and reordering those fields would silently shift numbers into the wrong settings, since most
    // of them are doubles.
    return StyleProfile { name,    curve, lufs,   plr,   glueRatio, glueGr,  glueAttack,    glueRelease,
                          mbRatio, mbGr,  warmth, drive, monoHz,    clipper, limiterRelease };
}
} // namespace

// clang-format off
const std::array<StyleProfile, styleCount> styleTable {
    row("Pop",                      { -4,   3,   4,   2,   1,   0, -2,   -4,   -7,   -14   }, -9,   7,    2,   2,   30, 150, 2,   2.5, tape,    2.5, 100, 0.5, 100),
    row("Rock",                     { -7,   1,   3,   2,   1.5, 0, -1,   -3.5, -8,   -15.5 }, -9,   7,    2,   2,   30, 200, 2,   2.5, tube,    3,   90,  0.4, 120),
    row("Metal",                    { -9,  -1,   2,   1.5, 1,   0,  0,   -2.5, -7.5, -15.5 }, -8,   6,    3,   2.5, 20, 120, 2.5, 3,   tube,    2,   110, 0.6, 80),
    row("Punk / Post-Punk",         { -8,   0,   2,   2,   1.5, 0, -0.5, -3.5, -8.5, -16.5 }, -9,   7,    3,   3,   10, 120, 2,   2,   tube,    3.5, 90,  0.5, 100),
    row("Synthwave / 80s",          { -5,   2.5, 3,   1.5, 0.5, 0, -1.5, -3.5, -6,   -12   }, -10,  8,    2,   2,   30, 250, 2,   2,   tape,    3,   100, 0.3, 150),
    row("Darkwave / Goth",          { -5,   2,   3,   2,   1,   0, -1,   -3,   -6.5, -13   }, -10,  8,    2,   2,   30, 250, 2,   2,   tape,    3,   100, 0.3, 150),
    row("Hip-Hop",                  {  1,   6,   5,   1.5, 0,   0, -2,   -4,   -7,   -13   }, -8,   6,    2,   2.5, 30, 150, 2,   3,   console, 2,   120, 0.6, 80),
    row("Trap",                     {  4,   8,   5,   1,  -0.5, 0, -1.5, -3.5, -6,   -11   }, -7.5, 5.5,  2,   2,   30, 120, 2,   3,   console, 2,   130, 0.8, 60),
    row("EDM / House",              {  0,   6,   4,   1,   0,   0, -1.5, -3,   -5.5, -11   }, -7.5, 6,    2,   2.5, 10, 100, 2,   3,   console, 2,   130, 0.7, 60),
    row("Techno",                   {  1,   6,   4,   1,   0,   0, -2,   -4,   -6.5, -12   }, -8,   6,    2,   2,   10, 100, 2,   3,   tape,    2,   140, 0.6, 70),
    row("Drum & Bass",              {  2,   6,   3,   0,  -0.5, 0, -1,   -2.5, -5,   -11   }, -7.5, 6,    2,   2,   10, 80,  2,   3,   console, 2,   130, 0.8, 50),
    row("Lo-fi",                    { -3,   3,   4,   3,   2,   0, -3,   -7,   -12,  -22   }, -12,  9,    2,   2.5, 30, 300, 2,   2,   tape,    5,   100, 0,   200),
    row("Ambient / Cinematic",      { -2,   3,   3,   2,   1,   0, -2,   -4,   -7,   -13   }, -14,  11,   1.5, 1,   30, 400, 1.5, 1.5, tape,    1.5, 0,   0,   300),
    row("Acoustic / Folk",          { -10, -2,   2,   2.5, 1.5, 0, -1.5, -4,   -7.5, -14   }, -12,  10,   1.5, 1.5, 30, 300, 1.5, 2,   tube,    1.5, 60,  0,   200),
    row("Jazz",                     { -9,   0,   3,   3,   2,   0, -2.5, -5,   -9,   -16   }, -14,  12,   1.5, 1,   30, 400, 1.5, 1.5, tube,    1.5, 0,   0,   300),
    row("Country",                  { -7,   1,   3,   2,   1,   0, -1,   -3.5, -7.5, -14.5 }, -10,  8,    2,   2,   30, 200, 2,   2,   tube,    2,   90,  0.3, 120),
    row("R&B / Soul",               { -2,   5,   4,   2,   0.5, 0, -2,   -4,   -7,   -13   }, -9.5, 7,    2,   2,   30, 200, 2,   2.5, tape,    2.5, 110, 0.4, 100),
    row("Instrumental / Post-Rock", { -6,   1,   3,   2,   1,   0, -1.5, -4,   -8.5, -15.5 }, -11,  9,    2,   1.5, 30, 250, 2,   2,   tape,    2,   90,  0.2, 150),
};
// clang-format on

namespace
{
// Rounds to 0.1 with halves away from zero.
double roundToTenth(double x) { return std::round(x * 10.0) / 10.0; }

// "No style": the average balance of every style, with middle-of-the-road dynamics.
StyleProfile makeNeutral()
{
    BandCurve mean {};
    for (std::size_t b = 0; b < mean.size(); ++b)
    {
        double sum = 0.0;
        for (const StyleProfile& s : styleTable)
            sum += s.curveDb[b];
        // Each band is averaged over all styles separately; band 5 is 0 in every row, so the
        // neutral curve stays 0 dB at 1 kHz.
        mean[b] = roundToTenth(sum / static_cast<double>(styleTable.size()));
    }
    // Only the curve is derived; every other value of the neutral profile is fixed here.
    return row("Neutral", mean, -10, 8, 2, 1.5, 30, 200, 2, 2, tape, 2, 0, 0.3, 120);
}

// Indexed by getCharacterName, which clamps to 0..2.
constexpr std::array<const char*, 3> characterNames { "Warm", "Balanced", "Bright" };

// One name per octave band, in the order of the curve columns, 31 Hz to 16 kHz.
constexpr std::array<const char*, 10> bandNames { "sub (31 Hz)",        "low bass (63 Hz)", "bass (125 Hz)",
                                                  "low mids (250 Hz)",  "mids (500 Hz)",    "centre (1 kHz)",
                                                  "upper mids (2 kHz)", "presence (4 kHz)", "brilliance (8 kHz)",
                                                  "air (16 kHz)" };

// Wider at the extremes (3.5 dB at 31 Hz and 16 kHz) than the 1.5 dB of the middle bands.
const BandCurve toneTolerances { 3.5, 2.5, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 2.5, 3.5 };

// dB per band of the character tilt around the 1 kHz band (band 5).
constexpr double characterTiltDb = 0.35;
constexpr int pivotBand = 5;

// User targets outside this range are taken as its nearest end.
constexpr double lowestTargetLufs = -30.0;
constexpr double highestTargetLufs = -5.0;

// For example a custom -40 becomes -30 and -3 becomes -5.
double limitTarget(double lufs) { return std::clamp(lufs, lowestTargetLufs, highestTargetLufs); }
} // namespace

const StyleProfile& getStyleProfile(int index)
{
    // The neutral index is checked before the clamp below, so it is answered here rather than
    // mapped to a table row.
    if (index == neutralStyleIndex)
    {
        // Built on first use; the editor and a planning job may both ask first, and the
        // initialisation of a local static is guaranteed to run exactly once.
        static const StyleProfile neutral = makeNeutral();
        return neutral;
    }
    // Any other index outside 0..styleCount-1 is taken as the nearest end, so -5 gives the first
    // row, "Pop".
    return styleTable[static_cast<std::size_t>(std::clamp(index, 0, styleCount - 1))];
}

// Out-of-range indices clamp to the nearest end, so 7 gives "Bright".
const char* getCharacterName(int index) { return characterNames[static_cast<std::size_t>(std::clamp(index, 0, 2))]; }

// A band of 12 gives "air (16 kHz)"; -1 gives the sub band.
const char* getBandName(int band) { return bandNames[static_cast<std::size_t>(std::clamp(band, 0, 9))]; }

const BandCurve& getToneTolerances() { return toneTolerances; }

BandCurve computeTargetCurve(const AssistChoices& choices)
{
    // A valid reference wins outright: neither the style curve nor the character tilt is applied
    // to it.
    if (choices.hasReference && choices.reference.valid)
        return choices.reference.bandDb;

    const StyleProfile& profile = getStyleProfile(choices.style);
    double tilt = 0.0;
    if (choices.characterChoice() == CharacterChoice::warm)
        tilt = -characterTiltDb;
    else if (choices.characterChoice() == CharacterChoice::bright)
        tilt = characterTiltDb;

    // Worked case: Pop with Bright lifts 16 kHz from -14 to -12.6 dB and lowers 31 Hz from -4 to
    // -5.75 dB; the 1 kHz band is unchanged.
    BandCurve curve = profile.curveDb;
    for (std::size_t i = 0; i < curve.size(); ++i)
        curve[i] += static_cast<double>(static_cast<int>(i) - pivotBand) * tilt;
    return curve;
}

double computeTargetLufs(const AssistChoices& choices)
{
    const StyleProfile& profile = getStyleProfile(choices.style);
    // The style's targetLufs is its "Loud" level; Balanced sits 2 dB below and Gentle 4 dB below,
    // so Pop (-9) gives -11 and -13.
    const double balanced = profile.targetLufs - 2.0;

    switch (choices.loudness())
    {
        case LoudnessChoice::gentle:
            return profile.targetLufs - 4.0;
        case LoudnessChoice::balanced:
            return balanced;
        case LoudnessChoice::loud:
            return profile.targetLufs;
        // These three targets are fixed and ignore the style.
        case LoudnessChoice::streaming:
            return -14.0;
        case LoudnessChoice::apple:
            return -16.0;
        case LoudnessChoice::broadcast:
            return -23.0;
        // Without a valid, finite reference this choice falls back to the style's balanced target.
        case LoudnessChoice::matchReference:
            // A reference restored from saved state may carry anything: only a finite
            // measurement is a target.
            if (choices.reference.valid && std::isfinite(choices.reference.integratedLufs))
                return limitTarget(choices.reference.integratedLufs);
            return balanced;
        case LoudnessChoice::custom:
            // A NaN or infinite custom value falls back to the balanced target instead of passing
            // through the clamp.
            return std::isfinite(choices.customLufs) ? limitTarget(choices.customLufs) : balanced;
    }
    // Reached only for a value outside the listed choices, which then gets the balanced target.
    return balanced;
}
