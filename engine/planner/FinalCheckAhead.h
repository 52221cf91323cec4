#pragma once

#include "engine/chain/ChainSettings.h"
#include "engine/planner/OutputMeasurement.h"

#include <atomic>
#include <future>
#include <memory>
#include <vector>

// While Master It's loudness search measures one push, the final check of that push (on the
// push parameter's 0.01 dB grid, with peaks) runs beside it on spare cores; when that push turns
// out to be the best, the final check is already done. It is exactly the render the final check
// would make, so the plan never depends on whether it ran ahead.
//
// Owned by the planner's thread; the checks read the two buffers, which must stay alive and
// unchanged until the object is destroyed (the destructor stops and joins every check).
class FinalCheckAhead
{
public:
    // cancel is the run's cancel flag (may be null): a wait for a check ends as soon as it is raised.
    FinalCheckAhead(const std::vector<float>& left, const std::vector<float>& right, double sampleRate,
                    const std::atomic<bool>* cancel);
    ~FinalCheckAhead();

    FinalCheckAhead(const FinalCheckAhead&) = delete;
    FinalCheckAhead& operator=(const FinalCheckAhead&) = delete;

    // Starts the final check of settings with this push, unless it is running already.
    void start(const ChainSettings& settings, double pushDb);

    // Stops and forgets every check but the one for this push and clipper.
    void keepOnly(double pushDb, double clipper);

    // The finished check for these settings (pushDb and clipperAmount), waiting for it. False when
    // none was started, when it failed, or when the cancel flag is raised (the check is then
    // abandoned): the caller renders the check itself, or stops on the cancel.
    bool take(const ChainSettings& settings, OutputMeasurement& measurement);

    // Whether checks run ahead at all (only with enough hardware threads for two renders).
    bool isEnabled() const noexcept { return enabled; }
    int startedCount() const noexcept { return started; }

private:
    struct Entry
    {
        double pushDb = 0.0;
        double clipper = 0.0;
        std::unique_ptr<std::atomic<bool>> abandon;
        std::future<OutputMeasurement> result;
    };

    Entry* find(double pushDb, double clipper);
    void abandonAll();

    const std::vector<float>& left;
    const std::vector<float>& right;
    const double sampleRate;
    const std::atomic<bool>* cancel;
    const bool enabled;
    std::vector<Entry> entries;
    int started = 0;
};
