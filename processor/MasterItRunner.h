#pragma once

#include "engine/planner/MasterResult.h"
#include "processor/JobPool.h"
#include "processor/JobStatus.h"
#include "processor/MasterItJob.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <mutex>
#include <optional>

// Master It as a background job and its report: at most one run at a time, its progress and
// status text while it runs, the result it leaves for the message thread to apply, and the
// last report shown to the user and saved with the project. The status text and the results
// are under one lock and are stored before the state that announces them.
class MasterItRunner
{
public:
    // resultReady is called on the job's thread once a result waits (not while shutting down).
    MasterItRunner(JobStatus& jobs, JobPool& pool, std::function<void()> resultReady);

    bool isRunning() const noexcept;

    // Message thread: posts the run; its state is running from here on. A run that finds no
    // thread ends at once with a failure the user can read.
    void start(MasterItJob job);

    // Message thread: a run that could not even be put together (out of memory) ends at once
    // as a failed run with this text.
    void fail(const char* text);

    // Progress of the running plan; called on the job's thread.
    void setProgress(double fraction, const char* text);

    // Message thread: the result a finished run left, once.
    std::optional<MasterResult> takePendingResult();

    // Makes a result the report shown and saved (an invalid one too, for its warnings).
    void setReport(MasterResult report);

    // Copies the last report; false while there is none.
    bool copyReport(MasterResult& out) const;

    // "Analysing", the planner's stage, or why a run failed.
    juce::String getStatus() const;

    // Why the last run failed, in words for the user: the failure that stopped it (out of
    // memory, an error), else the first warning of its result (too little audio). Empty
    // while a run is going, after a run that worked, and for a run that gave no reason (one
    // cancelled by the shut-down).
    juce::String getFailureReason() const;

private:
    void finish(MasterResult result, const juce::String& failure) noexcept;

    JobStatus& jobs;
    JobPool& pool;
    std::function<void()> resultReady;

    mutable std::mutex reportLock;
    juce::String status, failureReason;
    MasterResult lastReport, pendingResult;
    bool hasReport = false, resultPending = false;
};
