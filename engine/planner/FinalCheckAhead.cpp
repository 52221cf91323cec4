/*
 * Runs the final check of a push beside the loudness search and keeps the results keyed by push
 * and clipper amount. measureBeside either runs the search alone with all workers, or splits the
 * workers into two halves, one for the search and one for the check. keepOnly prunes the held
 * checks, and take copies one out for the final check.
 */
#include "engine/planner/FinalCheckAhead.h"

#include "engine/planner/MasterItMeasurements.h"
#include "engine/planner/MasterItProgress.h"

#include <algorithm>

namespace
{
// The search's render and the check side by side, each a three-stage pipeline.
constexpr int renders = 2;
constexpr std::size_t outputStagePipelineMiddleStages = 1;
} // namespace

FinalCheckAhead::FinalCheckAhead(const std::vector<float>& leftBuffer, const std::vector<float>& rightBuffer,
                                 double rate, const std::atomic<bool>* cancelFlag, const ParallelWork& workers)
    : left(leftBuffer), right(rightBuffer), sampleRate(rate), cancel(cancelFlag), parallel(workers),
      enabled(workers.share(renders).pipelinesOnCores(outputStagePipelineMiddleStages))
{
}

void FinalCheckAhead::measureBeside(const ChainSettings& settings, double finalPushDb,
                                    const std::function<void(const ParallelWork& workers)>& search)
{
    // A disabled or already-held check leaves the search all the workers.
    if (!enabled || find(finalPushDb, settings.clipperAmount) != nullptr)
    {
        search(parallel);
        return;
    }
    Check check;
    check.pushDb = finalPushDb;
    check.clipper = settings.clipperAmount;
    const ParallelWork half = parallel.share(renders);
    // Counts every check started, including any later dropped by a cancel.
    ++started;
    // Render 0 runs the search and render 1 the check, each with half the workers; forEach returns
    // when both end.
    parallel.forEach(renders, [&](std::size_t render) {
        if (render == 0)
            search(half);
        else
            check.measurement = measureOutputStage(left, right, sampleRate, settings, finalPushDb, true, cancel, half);
    });
    if (!isCancelled(cancel)) // a cancelled check is partial
        checks.push_back(check);
}

void FinalCheckAhead::keepOnly(double pushDb, double clipper)
{
    checks.erase(std::remove_if(checks.begin(), checks.end(),
                                [&](const Check& c) { return !(c.pushDb == pushDb && c.clipper == clipper); }),
                 checks.end());
}

bool FinalCheckAhead::take(const ChainSettings& settings, OutputMeasurement& measurement) const
{
    const Check* check = find(settings.pushDb, settings.clipperAmount);
    if (check == nullptr || isCancelled(cancel))
        return false;
    measurement = check->measurement;
    return true;
}

const FinalCheckAhead::Check* FinalCheckAhead::find(double pushDb, double clipper) const
{
    for (const Check& check : checks)
        if (check.pushDb == pushDb && check.clipper == clipper)
            return &check;
    return nullptr;
}
