// The processor's Master It operations: listening, the plan as a background job, its
// application with an Undo snapshot, the report copy and the coach's one-click fixes.
#include "processor/DravonAudioProcessor.h"

#include "processor/MasterItJob.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <thread>

namespace
{
constexpr double captureMinutes = 12.0;
constexpr double minimumCaptureSeconds = 5.0;

// The audio thread holds the capture for at most one block; this is far longer than any
// block a host sends, yet short enough not to freeze the window if the audio thread stalls.
constexpr auto captureWaitLimit = std::chrono::milliseconds(250);
} // namespace

//==============================================================================
bool DravonAudioProcessor::runInBackground(std::function<void()> job) { return pool.addJob(std::move(job)); }

//==============================================================================
bool DravonAudioProcessor::waitUntilCaptureIsIdle() const noexcept
{
    // listening was cleared before this wait; both are sequentially consistent, so once the
    // flag reads low the audio thread has left the capture and will not enter it again.
    const auto deadline = std::chrono::steady_clock::now() + captureWaitLimit;
    while (captureInUse.load())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

bool DravonAudioProcessor::captureIsLongEnough() const noexcept
{
    const auto rate = static_cast<std::int64_t>(captureSampleRate.load());
    return capturedSamples.load() > static_cast<std::int64_t>(minimumCaptureSeconds) * rate;
}

void DravonAudioProcessor::startListening()
{
    const double capacity = currentSampleRate.load() * 60.0 * captureMinutes;
    startListening(static_cast<std::size_t>(capacity));
}

void DravonAudioProcessor::startListening(std::size_t capacity)
{
    if (listening.load())
        return;
    // A block that began before listening was last cleared may still be writing: the
    // buffers and counters are touched only once it has left.
    if (!waitUntilCaptureIsIdle())
        return;

    if (captureLeft.size() != capacity)
    {
        try
        {
            captureLeft.resize(capacity, 0.0f);
            captureRight.resize(capacity, 0.0f);
        }
        catch (const std::bad_alloc&)
        {
            // Twelve minutes did not fit: no capture rather than a half-sized one.
            captureLeft = {};
            captureRight = {};
            capturedSamples = 0;
            return;
        }
    }
    capturedSamples = 0;
    captureStarted = false;
    captureComplete = false;
    captureSampleRate = currentSampleRate.load();
    // hostWasPlaying already holds the transport state the audio thread saw at its last
    // block; the play head is only ever asked on the audio thread.
    resetMetersRequested = true;
    listening = true; // last: the audio thread then sees sized buffers and cleared counters
}

void DravonAudioProcessor::stopListeningWithoutPlan()
{
    listening = false;
    waitUntilCaptureIsIdle(); // so that the count read afterwards is final
}

void DravonAudioProcessor::stopListening()
{
    stopListeningWithoutPlan();
    if (captureIsLongEnough())
        startMasterIt();
}

void DravonAudioProcessor::timerCallback()
{
    endFinishedCapture();
    freeRetiredTracks();
}

void DravonAudioProcessor::endFinishedCapture()
{
    // Consumed on every tick, so a completion seen after listening was stopped by hand
    // does not linger.
    if (!captureComplete.exchange(false) || !listening.load())
        return;
    stopListening();
}

//==============================================================================
void DravonAudioProcessor::startMasterIt()
{
    if (masterItState.load() == static_cast<std::int32_t>(BackgroundJobState::running))
        return;

    MasterItJob job;
    job.choices = getAssistChoices();
    job.song = getSong();
    const bool longCapture = captureIsLongEnough();
    job.useSong = job.song != nullptr && (songMode.load() || !longCapture);
    if (!job.useSong && !longCapture)
        return; // nothing to plan: no song and at most five seconds captured

    masterItState = static_cast<std::int32_t>(BackgroundJobState::running);
    masterItProgress = 0.0f;
    {
        const std::lock_guard<std::mutex> lock(reportLock);
        masterItStatus = "Analysing";
    }

    try
    {
        if (job.useSong)
        {
            job.sampleRate = job.song->sampleRate;
        }
        else
        {
            // Only samples already counted are copied; the audio thread writes beyond them.
            const auto counted =
                std::clamp<std::int64_t>(capturedSamples.load(), 0, static_cast<std::int64_t>(captureLeft.size()));
            const auto count = static_cast<std::size_t>(counted);
            job.sampleRate = captureSampleRate.load();
            job.left = std::make_shared<std::vector<float>>(captureLeft.begin(),
                                                            captureLeft.begin() + static_cast<std::ptrdiff_t>(count));
            job.right = std::make_shared<std::vector<float>>(captureRight.begin(),
                                                             captureRight.begin() + static_cast<std::ptrdiff_t>(count));
        }

        const bool posted = runInBackground([this, job] {
            juce::String failure;
            const MasterItProgress progress = [this](double fraction, const char* text) {
                setMasterItProgress(fraction, text);
            };
            finishMasterIt(job.run(progress, &shuttingDown, failure), failure);
        });
        // No thread to plan on: the run ends here, so MASTER IT is usable again.
        if (!posted)
            finishMasterIt(MasterResult {}, MasterItJob::outOfMemoryText());
    }
    catch (const std::bad_alloc&)
    {
        finishMasterIt(MasterResult {}, MasterItJob::outOfMemoryText());
    }
}

void DravonAudioProcessor::setMasterItProgress(double fraction, const char* text)
{
    masterItProgress = static_cast<float>(fraction);
    const auto status = juce::String::fromUTF8(text != nullptr ? text : "");
    const std::lock_guard<std::mutex> lock(reportLock);
    masterItStatus = status;
}

void DravonAudioProcessor::finishMasterIt(MasterResult result, const juce::String& failure) noexcept
{
    const bool valid = result.valid;
    {
        const std::lock_guard<std::mutex> lock(reportLock);
        pendingResult = std::move(result); // a move: nothing to allocate here
        resultPending = true;
        if (failure.isNotEmpty())
            masterItStatus = failure;
    }
    // Published after the texts, so the editor finds the status that matches the state.
    masterItState = static_cast<std::int32_t>(valid ? BackgroundJobState::finished : BackgroundJobState::failed);
    if (!shuttingDown.load())
        triggerAsyncUpdate();
}

juce::String DravonAudioProcessor::getMasterItStatus()
{
    const std::lock_guard<std::mutex> lock(reportLock);
    return masterItStatus;
}

//==============================================================================
void DravonAudioProcessor::handleAsyncUpdate()
{
    if (shuttingDown.load())
        return;

    MasterResult result;
    {
        const std::lock_guard<std::mutex> lock(reportLock);
        if (!resultPending)
            return;
        result = pendingResult;
        resultPending = false;
    }

    if (result.valid)
    {
        undoState = parameterBridge.snapshot(); // flushes the current values first
        applyMasterResult(result.settings);
        resetMetersRequested = true; // the meters measure the new master from zero
    }

    // An invalid result becomes the report too, so its warnings are shown.
    const std::lock_guard<std::mutex> lock(reportLock);
    lastReport = std::move(result);
    hasReport = true;
}

void DravonAudioProcessor::revertMasterIt()
{
    if (!undoState.isValid())
        return;

    auto current = parameterBridge.snapshot();
    parameterBridge.restoreSnapshot(undoState);
    undoState = std::move(current);
}

bool DravonAudioProcessor::copyReport(MasterResult& out)
{
    const std::lock_guard<std::mutex> lock(reportLock);
    out = lastReport;
    return hasReport;
}

void DravonAudioProcessor::applyCoachFix(const dravon::CoachFix& fix)
{
    parameterBridge.applyCoachFix(fix);
    // The coach judges the fixed master from fresh measurements.
    resetMetersRequested = true;
}
