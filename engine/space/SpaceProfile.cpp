/*
 * Builds the built-in Space places. Each recipe function starts from withStages, which fills the
 * filter chain in the order given, then sets only the effect amounts that place uses; every field
 * left unset keeps its SpaceProfile default, so, for example, a place without reverbMix has no
 * reverb. forMode picks the recipe for a mode through a table of function pointers and returns the
 * profile by value.
 */
#include "engine/space/SpaceProfile.h"

#include <initializer_list>
#include <iterator>

namespace
{
// Shorthands for the five section types; the passes get a gain of 0 dB because only bells and
// shelves use it.
SpaceFilterStage highPass(double hz, double q) { return { BiquadType::highPass, hz, q, 0.0 }; }
SpaceFilterStage lowPass(double hz, double q) { return { BiquadType::lowPass, hz, q, 0.0 }; }
SpaceFilterStage bell(double hz, double q, double db) { return { BiquadType::bell, hz, q, db }; }
SpaceFilterStage lowShelf(double hz, double q, double db) { return { BiquadType::lowShelf, hz, q, db }; }
SpaceFilterStage highShelf(double hz, double q, double db) { return { BiquadType::highShelf, hz, q, db }; }

// Stages are appended in list order, and that order is the processing order. SpaceStageList::add
// refuses anything past its capacity of 8 stages; the longest recipe here uses 6.
SpaceProfile withStages(std::initializer_list<SpaceFilterStage> stages)
{
    SpaceProfile p;
    for (const SpaceFilterStage& s : stages)
        p.stages.add(s);
    return p;
}

// The pair Q 0.54 + Q 1.31 at one corner approximates a fourth-order Butterworth high-pass:
// the steep cut of a small driver.
SpaceProfile boombox()
{
    SpaceProfile p = withStages(
        { highPass(110, 0.8), bell(220, 1.2, 4.5), bell(2600, 1.4, 5), lowPass(7000, 0.9), lowPass(9000, 0.7) });
    // Each channel moves 30% of the way towards the mid signal; 1 makes the place fully mono.
    p.mono = 0.3;
    p.driveDb = 12;
    p.compression = 0.6;
    p.reverbSize = 0.2;
    p.reverbMix = 0.22;
    p.reverbDamping = 0.5;
    p.hiss = 0.002;
    // Corner of the high-pass that shapes this place's white-noise hiss.
    p.hissHighPassHz = 2500;
    return p;
}

SpaceProfile outsideTheClub()
{
    // Two low-passes at different corners (220 and 380 Hz) stack into a steep top cut. The level
    // trim of -4 dB is applied after level matching.
    SpaceProfile p = withStages({ highPass(35, 0.7), bell(60, 1, 6), lowPass(220, 1), lowPass(380, 0.7) });
    p.mono = 0.8;
    p.compression = 0.5;
    p.reverbSize = 0.85;
    p.reverbMix = 0.4;
    p.reverbDamping = 0.9;
    p.levelDb = -4;
    return p;
}

SpaceProfile carStereo()
{
    SpaceProfile p = withStages(
        { bell(45, 0.8, 7), lowShelf(120, 0.7, 2), bell(250, 1, -2), bell(3000, 1, 1.5), highShelf(8000, 0.7, -4) });
    p.mono = 0.1;
    p.driveDb = 3;
    p.reverbSize = 0.05;
    p.reverbMix = 0.12;
    p.reverbDamping = 0.6;
    return p;
}

SpaceProfile phoneSpeaker()
{
    // The Butterworth pair described above, here with its corner at 750 Hz.
    SpaceProfile p = withStages(
        { highPass(750, 0.54), highPass(750, 1.31), bell(1800, 1.4, 5), bell(4000, 1.2, 3), lowPass(9000, 0.7) });
    p.mono = 1;
    p.driveDb = 9;
    p.compression = 0.7;
    return p;
}

SpaceProfile laptop()
{
    SpaceProfile p = withStages(
        { highPass(280, 0.54), highPass(280, 1.31), bell(900, 1.2, 3), bell(3500, 1.2, 4), lowPass(15000, 0.7) });
    p.mono = 0.6;
    p.driveDb = 4;
    p.compression = 0.4;
    return p;
}

SpaceProfile cheapEarbuds()
{
    SpaceProfile p = withStages(
        { highPass(70, 0.7), bell(200, 1, -3), bell(5500, 2, 6), highShelf(10000, 0.7, -6), lowPass(14000, 0.7) });
    p.driveDb = 2;
    return p;
}

SpaceProfile neighboursParty()
{
    // Two low-passes at the same 160 Hz corner, Q 0.9 then 0.7, cut more steeply than one section
    // would.
    SpaceProfile p = withStages({ highPass(30, 0.7), bell(70, 1.2, 5), lowPass(160, 0.9), lowPass(160, 0.7) });
    p.mono = 1;
    p.compression = 0.4;
    p.reverbSize = 0.3;
    p.reverbMix = 0.45;
    p.reverbDamping = 0.9;
    p.levelDb = -8;
    return p;
}

SpaceProfile upstairsApartment()
{
    SpaceProfile p = withStages({ highPass(28, 0.7), bell(55, 1.5, 6), lowPass(120, 0.7), lowPass(120, 0.7) });
    p.mono = 1;
    p.reverbSize = 0.2;
    p.reverbMix = 0.35;
    p.reverbDamping = 0.95;
    p.levelDb = -8;
    return p;
}

SpaceProfile underwater()
{
    SpaceProfile p = withStages({ highPass(40, 0.7), bell(250, 1, 3), lowPass(450, 0.8), lowPass(450, 0.7) });
    p.mono = 0.5;
    // This is the only place that sets sweep, the slow movement of its low-pass stages. Here it
    // combines with a deep 3 ms wow at 0.5 Hz.
    p.sweep = 0.35;
    p.wowDepthMs = 3;
    p.wowRateHz = 0.5;
    p.reverbSize = 0.6;
    p.reverbMix = 0.45;
    p.reverbDamping = 0.97;
    return p;
}

SpaceProfile amRadio()
{
    SpaceProfile p = withStages(
        { highPass(250, 0.54), highPass(250, 1.31), bell(1500, 1, 3), lowPass(4200, 0.8), lowPass(4200, 0.6) });
    p.mono = 1;
    p.driveDb = 8;
    p.compression = 0.9;
    p.hiss = 0.012;
    p.hissHighPassHz = 600;
    p.crackle = 0.25;
    // Mains hum is set only by this place.
    p.hum = 0.004;
    return p;
}

SpaceProfile transistorRadio()
{
    SpaceProfile p = withStages(
        { highPass(450, 0.54), highPass(450, 1.31), bell(1200, 1.8, 5), lowPass(3000, 0.8), lowPass(3000, 0.6) });
    p.mono = 1;
    p.driveDb = 14;
    p.compression = 0.8;
    p.hiss = 0.008;
    p.hissHighPassHz = 800;
    return p;
}

SpaceProfile megaphone()
{
    SpaceProfile p = withStages(
        { highPass(550, 0.54), highPass(550, 1.31), bell(1600, 2, 7), lowPass(3800, 0.8), lowPass(3800, 0.6) });
    p.mono = 1;
    p.driveDb = 20;
    // Any value above 0 turns on the hard clip at ±0.3, and this is the only place that sets it.
    p.hardClip = 1;
    p.compression = 0.8;
    p.reverbSize = 0.7;
    p.reverbMix = 0.25;
    p.reverbDamping = 0.8;
    return p;
}

SpaceProfile oldTv()
{
    SpaceProfile p =
        withStages({ highPass(160, 0.7), bell(1100, 1, 3), bell(3000, 2, 3), lowPass(6500, 0.8), lowPass(6500, 0.6) });
    p.mono = 1;
    p.driveDb = 5;
    p.hiss = 0.004;
    p.hissHighPassHz = 1500;
    // The line whine is set only by this place.
    p.whine = 0.004;
    p.reverbSize = 0.1;
    p.reverbMix = 0.12;
    return p;
}

SpaceProfile wornVinyl()
{
    SpaceProfile p =
        withStages({ highPass(25, 0.7), bell(100, 1, 1.5), highShelf(9000, 0.7, -5), lowPass(15000, 0.7) });
    p.mono = 0.15;
    p.driveDb = 2;
    p.wowDepthMs = 0.6;
    p.wowRateHz = 0.555;
    p.crackle = 0.6;
    p.pops = 0.5;
    p.rumble = 0.02;
    p.hiss = 0.002;
    p.hissHighPassHz = 4000;
    return p;
}

SpaceProfile pocketCassette()
{
    SpaceProfile p = withStages({ highPass(40, 0.7), bell(90, 1, 2.5), highShelf(6000, 0.7, -6), lowPass(11000, 0.7) });
    p.driveDb = 5;
    p.wowDepthMs = 0.8;
    p.wowRateHz = 0.8;
    p.flutterDepthMs = 0.12;
    p.flutterRateHz = 9;
    p.hiss = 0.01;
    p.hissHighPassHz = 3500;
    // Tape dropouts appear only here and in vhsTape, which is denser at 0.8.
    p.dropouts = 0.3;
    return p;
}

SpaceProfile vhsTape()
{
    SpaceProfile p = withStages({ highPass(60, 0.7), bell(3000, 1, -2), lowPass(8500, 0.6), lowPass(8500, 0.6) });
    p.mono = 0.6;
    p.driveDb = 4;
    p.wowDepthMs = 1;
    p.wowRateHz = 0.4;
    p.flutterDepthMs = 0.2;
    p.flutterRateHz = 7;
    p.hiss = 0.012;
    p.hissHighPassHz = 2500;
    p.dropouts = 0.8;
    return p;
}

SpaceProfile seventyEight()
{
    SpaceProfile p = withStages({ highPass(280, 0.54), highPass(280, 1.31), bell(800, 1.3, 4), bell(2200, 2, 3),
                                  lowPass(4500, 0.8), lowPass(4500, 0.6) });
    p.mono = 1;
    p.driveDb = 6;
    p.wowDepthMs = 0.4;
    p.wowRateHz = 1.3;
    p.crackle = 1;
    p.pops = 0.8;
    p.hiss = 0.02;
    p.hissHighPassHz = 1500;
    p.reverbSize = 0.1;
    p.reverbMix = 0.12;
    return p;
}
} // namespace

SpaceProfile SpaceProfile::forMode(std::int32_t mode)
{
    // The places in the order of their modes, from 1.
    using Place = SpaceProfile (*)();
    // The position in this table fixes each place's mode number: mode 1 is boombox and mode 17 is
    // seventyEight. Inserting an entry renumbers every later mode.
    static constexpr Place places[] = { boombox,     outsideTheClub, carStereo,       phoneSpeaker,
                                        laptop,      cheapEarbuds,   neighboursParty, upstairsApartment,
                                        underwater,  amRadio,        transistorRadio, megaphone,
                                        oldTv,       wornVinyl,      pocketCassette,  vhsTape,
                                        seventyEight };
    // Ties the table's length to modeCount, so an extra or missing place fails to compile.
    static_assert(std::size(places) == modeCount);
    // Mode 0 (offMode), negative modes and anything above 17 all give the default profile: no
    // stages and zero amounts.
    if (mode < 1 || mode > modeCount)
        return {};
    // For example, mode 3 indexes places[2], carStereo, which builds a fresh profile on each call.
    return places[mode - 1]();
}
