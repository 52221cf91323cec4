/*
 * Runs at most one export at a time. start checks its inputs on the message thread, marks the job
 * running and posts run to the pool. run renders the song through MasterRender and writes the WAV
 * file. finish publishes the message, the state and an incremented result count together under
 * messageLock, and copyResult reads them back as one set. A shutdown seen after the render ends
 * the job as failed and leaves the message untouched.
 */
#include "processor/SongExporter.h"

#include "engine/support/NumberFormat.h"
#include "processor/MasterRender.h"
#include "processor/WavExportWriter.h"

void SongExporter::start(std::shared_ptr<TrackSlot> song, const std::shared_ptr<TrackSlot>& reference,
                         const ChainSettings& settings, const juce::File& destination, int bitDepth)
{
    // These refusals return with no message, so the previous result stays visible.
    if (song == nullptr || jobs.exportState.load() == static_cast<std::int32_t>(BackgroundJobState::running)
        || (bitDepth != 16 && bitDepth != 24))
        return;

    // Never write over the song being rendered, the reference, or a folder.
    if (destination.isDirectory() || WavExportWriter::isSameFile(destination, juce::File(song->path))
        || (reference != nullptr && WavExportWriter::isSameFile(destination, juce::File(reference->path))))
    {
        finish("Couldn't write " + destination.getFullPathName(), BackgroundJobState::failed);
        return;
    }

    // The depth-adjusted settings are copied into the job, so later changes to the live settings
    // do not reach this export.
    const auto renderSettings = MasterRender::forBitDepth(settings, bitDepth);
    // The state is marked running before posting, so a second start while this job is still queued
    // returns.
    jobs.exportState = static_cast<std::int32_t>(BackgroundJobState::running);
    jobs.exportProgress = 0.0f;
    // The song's shared pointer is captured, which keeps the track alive while the job runs.
    const bool posted = pool.addJob([this, song, renderSettings, destination, bitDepth] {
        try
        {
            run(song, renderSettings, destination, bitDepth);
        }
        catch (...)
        {
            finish("Couldn't write " + destination.getFullPathName(), BackgroundJobState::failed);
        }
    });
    // A job the pool refused would otherwise leave the state at running, and that would block
    // every later start.
    if (!posted)
        finish("Couldn't write " + destination.getFullPathName(), BackgroundJobState::failed);
}

void SongExporter::run(std::shared_ptr<TrackSlot> song, ChainSettings settings, juce::File destination, int bitDepth)
{
    juce::AudioBuffer<float> master;
    // The render is given the shutdown flag and the progress value that JobStatus shares with
    // readers.
    const auto result = MasterRender::render(*song, settings, master, &jobs.shuttingDown, &jobs.exportProgress);
    if (jobs.shuttingDown.load())
    {
        // Cancelled: no file, the message stays as it was.
        jobs.exportState = static_cast<std::int32_t>(BackgroundJobState::failed);
        return;
    }
    // An incomplete render and a failed write end with the same message.
    if (!result.complete
        || !WavExportWriter::write(destination, master.getReadPointer(0), master.getReadPointer(1),
                                   master.getNumSamples(), song->sampleRate, bitDepth))
    {
        finish("Couldn't write " + destination.getFullPathName(), BackgroundJobState::failed);
        return;
    }
    finish("Exported " + destination.getFileName() + ": " + formatOneDecimal(result.integratedLufs) + " LUFS, "
               + formatOneDecimal(result.truePeakDbtp) + " dBTP, " + juce::String(bitDepth) + "-bit",
           BackgroundJobState::finished);
}

void SongExporter::finish(const juce::String& text, BackgroundJobState state)
{
    // The text is in place before the state that announces it, and the result is counted
    // last; all three under the lock, so a reader copies a matching set.
    const std::lock_guard<std::mutex> lock(messageLock);
    message = text;
    resultState = state;
    jobs.exportState = static_cast<std::int32_t>(state);
    jobs.exportProgress = 1.0f;
    ++jobs.exportResults;
}

// A caller compares the returned count with the last one it saw to notice a new result. Because
// finish changes all three under the same lock, the text and state always belong to that count.
std::uint32_t SongExporter::copyResult(juce::String& text, BackgroundJobState& state) const
{
    const std::lock_guard<std::mutex> lock(messageLock);
    text = message;
    state = resultState; // not the live state: a new export may be running already
    return jobs.exportResults.load();
}

juce::String SongExporter::getMessage() const
{
    const std::lock_guard<std::mutex> lock(messageLock);
    return message;
}
