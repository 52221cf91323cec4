// The processor's Master It operations: listening, the plan as a background job, its
// application with an Undo snapshot, the report and the coach's one-click fixes.
#include "processor/DravonAudioProcessor.h"

#include "processor/MasterItJob.h"

#include <new>

namespace
{
constexpr double captureMinutes = 12.0;

// Twelve minutes at a rate, per channel.
std::size_t captureCapacity(double sampleRate) { return static_cast<std::size_t>(sampleRate * 60.0 * captureMinutes); }
} // namespace

//==============================================================================
bool DravonAudioProcessor::captureIsLongEnough() const noexcept { return listenCapture.isLongEnough(); }

void DravonAudioProcessor::startListening()
{
    const auto capacity = captureCapacity(currentSampleRate.load());
    if (listenCapture.hasCapacity(capacity))
        startListening(capacity); // nothing to allocate: at once
    else
        listenCapture.prepareInBackground(capacity);
}

void DravonAudioProcessor::startListening(std::size_t capacity)
{
    if (!listenCapture.prepareToListen(capacity, currentSampleRate.load()))
        return;
    metering.requestReset();
    listenCapture.beginListening();
}

void DravonAudioProcessor::stopListening()
{
    if (capture.preparing.load())
    {
        listenCapture.cancelPreparation();
        return;
    }
    listenCapture.stopListening();
    if (listenCapture.isLongEnough())
        startMasterIt();
}

void DravonAudioProcessor::timerCallback()
{
    endFinishedCapture();
    finishListenPreparation(); // normally done by the asynchronous update already
    trackLibrary.freeRetiredTracks();
    trackPlayer.freeFinishedConversions();
}

void DravonAudioProcessor::finishListenPreparation()
{
    const double rate = currentSampleRate.load();
    if (!listenCapture.finishPreparation(captureCapacity(rate), rate))
        return;
    metering.requestReset();
    listenCapture.beginListening();
}

void DravonAudioProcessor::announceBackgroundWork()
{
    if (!jobs.shuttingDown.load())
        triggerAsyncUpdate();
}

void DravonAudioProcessor::endFinishedCapture()
{
    if (listenCapture.takeCompletion())
        stopListening();
}

//==============================================================================
void DravonAudioProcessor::startMasterIt()
{
    if (masterIt.isRunning())
        return;

    MasterItJob job;
    job.choices = getAssistChoices();
    job.song = getSong();
    const bool longCapture = listenCapture.isLongEnough();
    job.useSong = job.song != nullptr && (transport.songMode.load() || !longCapture);
    if (!job.useSong && !longCapture)
        return; // nothing to plan: no song and at most five seconds captured

    if (job.useSong)
    {
        job.sampleRate = job.song->sampleRate;
    }
    else
    {
        job.sampleRate = capture.captureSampleRate.load();
        try
        {
            listenCapture.copyCaptured(job.left, job.right);
        }
        catch (const std::bad_alloc&)
        {
            masterIt.fail(MasterItJob::outOfMemoryText());
            return;
        }
    }
    masterIt.start(std::move(job));
}

void DravonAudioProcessor::setMasterItProgress(double fraction, const char* text)
{
    masterIt.setProgress(fraction, text);
}

juce::String DravonAudioProcessor::getMasterItStatus() const { return masterIt.getStatus(); }

juce::String DravonAudioProcessor::getMasterItFailure() const { return masterIt.getFailureReason(); }

//==============================================================================
void DravonAudioProcessor::handleAsyncUpdate()
{
    if (jobs.shuttingDown.load())
        return;

    finishListenPreparation();

    auto result = masterIt.takePendingResult();
    if (!result)
        return;

    if (result->valid)
    {
        undoState = parameterBridge.snapshot(); // flushes the current values first
        applyMasterResult(result->settings);
        metering.requestReset(); // the meters measure the new master from zero
    }

    // An invalid result becomes the report too, so its warnings are shown.
    masterIt.setReport(std::move(*result));
}

void DravonAudioProcessor::revertMasterIt()
{
    if (!undoState.isValid())
        return;

    auto current = parameterBridge.snapshot();
    parameterBridge.restoreSnapshot(undoState);
    undoState = std::move(current);
}

bool DravonAudioProcessor::copyReport(MasterResult& out) const { return masterIt.copyReport(out); }

void DravonAudioProcessor::applyCoachFix(const dravon::CoachFix& fix)
{
    parameterBridge.applyCoachFix(fix);
    // The coach judges the fixed master from fresh measurements.
    metering.requestReset();
}
