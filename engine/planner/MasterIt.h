#pragma once

#include "engine/measure/SongAnalysis.h"
#include "engine/planner/AssistChoices.h"
#include "engine/planner/MasterItProgress.h"
#include "engine/planner/MasterItStats.h"
#include "engine/planner/MasterResult.h"
#include "engine/planner/StyleProfile.h"
#include "engine/support/ParallelWork.h"

#include <atomic>
#include <string>
#include <vector>

// Plans a complete master for a song: input trim, tone, low cut, stereo, multiband, glue,
// Warmth, clipper and limiter, measuring as it goes by rendering the song offline through
// private copies of the chain's stages, and explains every move in the result's report.
// Runs on the calling thread; the caller keeps the audio, analysis and choices alive and
// unchanged for the whole run. A raised cancel flag ends the run promptly with valid false.
MasterResult runMasterIt(const std::vector<float>& left, const std::vector<float>& right, double sampleRate,
                         const SongAnalysis& analysis, const AssistChoices& choices, const MasterItProgress& progress,
                         const std::atomic<bool>* cancel);

// The same run with its renders and measurements spread over the given workers (the plan is
// the same whatever their number), also counting and timing its whole-song passes into stats
// when stats is not null.
MasterResult runMasterIt(const std::vector<float>& left, const std::vector<float>& right, double sampleRate,
                         const SongAnalysis& analysis, const AssistChoices& choices, const MasterItProgress& progress,
                         const std::atomic<bool>* cancel, const ParallelWork& parallel, MasterItStats* stats = nullptr);

// The warnings of a finished plan, from the song's analysis, the chosen style and the
// figures of the planned master.
std::vector<std::string> masterItWarnings(const SongAnalysis& analysis, const StyleProfile& style,
                                          const MasterResult& result);
