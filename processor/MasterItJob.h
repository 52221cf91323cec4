#pragma once

#include "engine/planner/AssistChoices.h"
#include "engine/planner/MasterItProgress.h"
#include "engine/planner/MasterResult.h"
#include "processor/TrackSlot.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <vector>

// One Master It run: the loaded song, or a copy of the listen capture, with the choices read
// when the run was started. Copied by value into the pool job; the audio it refers to is
// shared and never changed, so a new capture can start while the plan is computed.
struct MasterItJob
{
    bool useSong = false;                     // plan the loaded song rather than the capture
    std::shared_ptr<TrackSlot> song;          // taken even when the capture is planned
    std::shared_ptr<std::vector<float>> left; // the captured samples; empty for the song
    std::shared_ptr<std::vector<float>> right;
    double sampleRate = 48000.0; // the song's rate, or the rate the capture was made at
    AssistChoices choices;

    // Analyses the capture (a song keeps the analysis made when it was loaded) and plans it.
    // Never throws: a failed allocation or any other exception ends the run with an invalid
    // result carrying the failure as its warning, and sets failure to a status text. failure
    // stays untouched when the planner ran (a cancelled or too-short run included).
    MasterResult run(const MasterItProgress& progress, const std::atomic<bool>* cancel,
                     juce::String& failure) const noexcept;

    // The status texts of a run that could not finish.
    static const char* outOfMemoryText() noexcept { return "Not enough memory to master this song."; }
    static const char* errorText() noexcept { return "Master It stopped on an unexpected error."; }

private:
    MasterResult plan(const MasterItProgress& progress, const std::atomic<bool>* cancel) const;
};
