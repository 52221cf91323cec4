#pragma once

#include "engine/chain/ChainSettings.h"
#include "engine/planner/OutputMeasurement.h"
#include "engine/support/ParallelWork.h"

#include <atomic>
#include <functional>
#include <vector>

// While Master It's loudness search measures one push, the final check of that push (on the
// push parameter's 0.01 dB grid, with peaks) renders beside it on spare workers; when that push
// turns out to be the best, the final check is already done. It is exactly the render the final
// check would make, so the plan never depends on whether it ran ahead.
//
// Owned by the planner's thread; it reads the two buffers, which must stay alive and unchanged
// while it is used.
class FinalCheckAhead
{
public:
    // cancel is the run's cancel flag (may be null): a raised flag stops a check part-way, and
    // that check is then not kept.
    FinalCheckAhead(const std::vector<float>& left, const std::vector<float>& right, double sampleRate,
                    const std::atomic<bool>* cancel, const ParallelWork& parallel);

    FinalCheckAhead(const FinalCheckAhead&) = delete;
    FinalCheckAhead& operator=(const FinalCheckAhead&) = delete;

    // Runs search, and beside it the final check of settings with the push finalPushDb unless that
    // check is held already; returns when both have ended. search is given the workers it may use:
    // all of them when no check runs beside it.
    void measureBeside(const ChainSettings& settings, double finalPushDb,
                       const std::function<void(const ParallelWork& workers)>& search);

    // Forgets every check but the one for this push and clipper.
    void keepOnly(double pushDb, double clipper);

    // The check for these settings (pushDb and clipperAmount). False when none is held or the
    // cancel flag is raised: the caller renders the check itself, or stops on the cancel.
    bool take(const ChainSettings& settings, OutputMeasurement& measurement) const;

    // Whether checks run ahead at all: only with workers for two renders side by side, each with a
    // core per stage.
    bool isEnabled() const noexcept { return enabled; }
    int startedCount() const noexcept { return started; }

private:
    struct Check
    {
        double pushDb = 0.0;
        double clipper = 0.0;
        OutputMeasurement measurement;
    };

    const Check* find(double pushDb, double clipper) const;

    const std::vector<float>& left;
    const std::vector<float>& right;
    const double sampleRate;
    const std::atomic<bool>* cancel;
    const ParallelWork parallel;
    const bool enabled;
    std::vector<Check> checks;
    int started = 0;
};
