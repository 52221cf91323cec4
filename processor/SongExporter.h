#pragma once

#include "engine/chain/ChainSettings.h"
#include "processor/JobPool.h"
#include "processor/JobStatus.h"
#include "processor/TrackSlot.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>

// The export: the loaded song rendered through a private chain at its own rate and written
// as a 16- or 24-bit WAV file, as one background job at a time. Its state and progress are
// in JobStatus, its result text here; the text is in place before the state announces it.
class SongExporter
{
public:
    SongExporter(JobStatus& sharedJobs, JobPool& jobPool) noexcept : jobs(sharedJobs), pool(jobPool) {}

    // Message thread. Starts the render of `song` with the settings of the moment; does
    // nothing without a song, while an export runs, or for a depth other than 16 or 24. A
    // destination that is a folder, the song or the reference is refused with the failure
    // message: the files the user works with are never written over.
    void start(std::shared_ptr<TrackSlot> song, const std::shared_ptr<TrackSlot>& reference,
               const ChainSettings& settings, const juce::File& destination, int bitDepth);

    juce::String getMessage() const;

    // The count of export results (JobStatus::exportResults) with the message and the state
    // of the last one, read together.
    std::uint32_t copyResult(juce::String& message, BackgroundJobState& state) const;

private:
    void run(std::shared_ptr<TrackSlot> song, ChainSettings settings, juce::File destination, int bitDepth);
    void finish(const juce::String& text, BackgroundJobState state);

    JobStatus& jobs;
    JobPool& pool;
    mutable std::mutex messageLock;
    juce::String message;
    BackgroundJobState resultState = BackgroundJobState::idle; // of the last result
};
