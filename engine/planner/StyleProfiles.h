#pragma once

#include "engine/chain/BandCurve.h"
#include "engine/planner/AssistChoices.h"
#include "engine/planner/StyleProfile.h"

#include <array>

// Number of built-in styles; index styleCount selects the computed "Neutral" (no style).
inline constexpr int styleCount = 18;
inline constexpr int neutralStyleIndex = styleCount;

// The built-in styles in index order.
extern const std::array<StyleProfile, styleCount> styleTable;

// The profile of a style: 18 gives "Neutral" (the mean of the table), any other index is
// clamped to the table. The reference stays valid for the whole run.
const StyleProfile& getStyleProfile(int index);

// "Warm", "Balanced" or "Bright" (index clamped to 0..2).
const char* getCharacterName(int index);

// The plain-language name of a tone band, e.g. "presence (4 kHz)" (band clamped to 0..9).
const char* getBandName(int band);

// How far each band may stray from its target before the balance view calls it off, dB.
const BandCurve& getToneTolerances();

// Target octave-band balance for the user's choices: a loaded reference's own balance, or
// the style's curve tilted by the character around the 1 kHz band.
BandCurve computeTargetCurve(const AssistChoices& choices);

// Target integrated loudness in LUFS for the user's choices.
double computeTargetLufs(const AssistChoices& choices);
