/*
 * Runs one Master It job on the pool and hands its result to the message thread. start marks the
 * shared state running and posts a copy of the job. The job's closure reports progress through
 * setProgress and ends in finish. finish stores the status, the failure reason and the result
 * under reportLock, then publishes the finished or failed state and calls the callback.
 * takePendingResult hands the result out once, and setReport bumps a counter in JobStatus for each
 * new report.
 */
#include "processor/MasterItRunner.h"

#include <new>

namespace
{
// The first warning of a result as a text, or nothing (also when the copy finds no memory).
juce::String firstWarning(const MasterResult& result) noexcept
{
    try
    {
        // fromUTF8 may allocate; if it throws, the catch returns an empty text instead.
        return result.warnings.empty() ? juce::String() : juce::String::fromUTF8(result.warnings.front().c_str());
    }
    catch (...)
    {
        return {};
    }
}
} // namespace

MasterItRunner::MasterItRunner(JobStatus& sharedJobs, JobPool& jobPool, std::function<void()> whenResultReady)
    : jobs(sharedJobs), pool(jobPool), resultReady(std::move(whenResultReady))
{
}

bool MasterItRunner::isRunning() const noexcept
{
    return jobs.masterItState.load() == static_cast<std::int32_t>(BackgroundJobState::running);
}

void MasterItRunner::start(MasterItJob job)
{
    // Set before posting, so isRunning is already true when start returns.
    jobs.masterItState = static_cast<std::int32_t>(BackgroundJobState::running);
    jobs.masterItProgress = 0.0f;
    {
        const std::lock_guard<std::mutex> lock(reportLock);
        status = "Analysing";
        // Cleared so that getFailureReason stays empty while the run is going.
        failureReason = {};
    }

    try
    {
        // The closure captures this, so the runner has to outlive the posted job.
        const bool posted = pool.addJob([this, job = std::move(job)] {
            juce::String failure;
            const MasterItProgress progress = [this](double fraction, const char* text) {
                setProgress(fraction, text);
            };
            // The shut-down flag doubles as the cancel flag for the planner.
            finish(job.run(progress, &jobs.shuttingDown, failure), failure);
        });
        // No thread to plan on: the run ends here, so MASTER IT is usable again.
        if (!posted)
            finish(MasterResult {}, MasterItJob::outOfMemoryText());
    }
    catch (const std::bad_alloc&)
    {
        // Building the closure or posting it found no memory: the run ends as failed with the
        // out-of-memory text.
        finish(MasterResult {}, MasterItJob::outOfMemoryText());
    }
}

void MasterItRunner::fail(const char* text)
{
    jobs.masterItProgress = 0.0f;
    finish(MasterResult {}, text);
}

void MasterItRunner::setProgress(double fraction, const char* text)
{
    jobs.masterItProgress = static_cast<float>(fraction);
    const auto stage = juce::String::fromUTF8(text != nullptr ? text : "");
    const std::lock_guard<std::mutex> lock(reportLock);
    status = stage;
}

void MasterItRunner::finish(MasterResult result, const juce::String& failure) noexcept
{
    const bool valid = result.valid;
    {
        const std::lock_guard<std::mutex> lock(reportLock);
        // With no failure text, the planner's last stage text stays as the status.
        if (failure.isNotEmpty())
            status = failure;
        if (!valid)
            failureReason = failure.isNotEmpty() ? failure : firstWarning(result);
        pendingResult = std::move(result); // a move: nothing to allocate here
        resultPending = true;
    }
    // Published after the texts, so the editor finds the status that matches the state.
    jobs.masterItState = static_cast<std::int32_t>(valid ? BackgroundJobState::finished : BackgroundJobState::failed);
    // Not called during shut-down, when the receiver may already be going away.
    if (!jobs.shuttingDown.load() && resultReady)
        resultReady();
}

std::optional<MasterResult> MasterItRunner::takePendingResult()
{
    const std::lock_guard<std::mutex> lock(reportLock);
    if (!resultPending)
        return std::nullopt;
    resultPending = false;
    // Returns a copy; the cleared flag keeps the same result from being handed out twice.
    return pendingResult;
}

void MasterItRunner::setReport(MasterResult report)
{
    {
        const std::lock_guard<std::mutex> lock(reportLock);
        lastReport = std::move(report);
        hasReport = true;
    }
    // Bumped after the lock is released, so a reader that sees the new count finds the report
    // already stored.
    jobs.masterItReports.fetch_add(1);
}

bool MasterItRunner::copyReport(MasterResult& out) const
{
    const std::lock_guard<std::mutex> lock(reportLock);
    out = lastReport;
    // out is overwritten even when there is no report yet.
    return hasReport;
}

juce::String MasterItRunner::getStatus() const
{
    const std::lock_guard<std::mutex> lock(reportLock);
    return status;
}

juce::String MasterItRunner::getFailureReason() const
{
    const std::lock_guard<std::mutex> lock(reportLock);
    return failureReason;
}
