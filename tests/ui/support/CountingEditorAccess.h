/*
 * Wraps another EditorAccess and forwards every call to it, counting only two kinds: the getters
 * that fetch tracks or assist choices, and the report copies. The counters are public and mutable,
 * so the const getters can raise them and a test reads or zeroes them directly between ticks. The
 * wrapped object is held by reference and must outlive this one.
 */
#pragma once

#include "engine/chain/ChainSettings.h"
#include "engine/planner/AssistChoices.h"
#include "processor/EditorAccess.h"

#include <juce_audio_processors/juce_audio_processors.h>

// What the editor asks of the processor, passed on to a real one and counted: the calls that
// take the track lock, and the copies of the Master It report. For tests and benchmarks of
// the poll, which must take the track lock once per tick.
//
//   DravonAudioProcessor processor;
//   CountingEditorAccess access(processor);
//   DravonContent content(access, look);
//   content.timerCallback();
//   EXPECT_EQ(access.trackLocks, 1);
class CountingEditorAccess : public EditorAccess
{
public:
    explicit CountingEditorAccess(EditorAccess& processorToUse) : p(processorToUse) {}

    // Never reset here: they keep adding up until a test sets them back to 0.
    mutable int trackLocks = 0;
    mutable int reportCopies = 0;

    // One call counts as a single lock although it returns both tracks, so a poll that uses it
    // counts 1, while separate getSong and getReference calls count 2.
    LoadedTracks getSongAndReference() const override
    {
        ++trackLocks;
        return p.getSongAndReference();
    }
    std::shared_ptr<TrackSlot> getSong() const override
    {
        ++trackLocks;
        return p.getSong();
    }
    std::shared_ptr<TrackSlot> getReference() const override
    {
        ++trackLocks;
        return p.getReference();
    }
    // The overload without arguments counts; the one that takes already loaded tracks is forwarded
    // uncounted, so a tick that fetches the tracks once and passes them on still counts one lock.
    AssistChoices getAssistChoices() const override
    {
        ++trackLocks;
        return p.getAssistChoices();
    }
    // Counted before forwarding, so a copy that finds no report still counts.
    bool copyReport(MasterResult& out) const override
    {
        ++reportCopies;
        return p.copyReport(out);
    }

    // From here on, calls pass straight through with no counting.
    void loadSong(const juce::File& file) override { p.loadSong(file); }
    void loadReference(const juce::File& file) override { p.loadReference(file); }
    void clearReference() override { p.clearReference(); }
    juce::String getLoadMessage() const override { return p.getLoadMessage(); }
    std::uint32_t copyLoadResult(juce::String& message) const override { return p.copyLoadResult(message); }
    // Returns the wrapped object's own transport, so changes through it reach the real processor,
    // not a copy.
    TransportState& getTransport() noexcept override { return p.getTransport(); }
    void setPlaying(bool play) override { p.setPlaying(play); }
    void seekSong(double seconds) override { p.seekSong(seconds); }
    void exportSong(const juce::File& destination, int bitDepth) override { p.exportSong(destination, bitDepth); }
    juce::String getExportMessage() const override { return p.getExportMessage(); }
    std::uint32_t copyExportResult(juce::String& message, BackgroundJobState& state) const override
    {
        return p.copyExportResult(message, state);
    }
    const CaptureState& getCaptureState() const noexcept override { return p.getCaptureState(); }
    void startListening() override { p.startListening(); }
    void stopListening() override { p.stopListening(); }
    void startMasterIt() override { p.startMasterIt(); }
    juce::String getMasterItStatus() const override { return p.getMasterItStatus(); }
    juce::String getMasterItFailure() const override { return p.getMasterItFailure(); }
    bool captureIsLongEnough() const noexcept override { return p.captureIsLongEnough(); }
    void revertMasterIt() override { p.revertMasterIt(); }
    bool canRevertMasterIt() const override { return p.canRevertMasterIt(); }
    void applyCoachFix(const dravon::CoachFix& fix) override { p.applyCoachFix(fix); }
    const JobStatus& getJobStatus() const noexcept override { return p.getJobStatus(); }
    const MeterReadings& getMeterReadings() const noexcept override { return p.getMeterReadings(); }
    void requestMeterReset() noexcept override { p.requestMeterReset(); }
    int readAnalyserSamples(float* left, float* right, int maxSamples) override
    {
        return p.readAnalyserSamples(left, right, maxSamples);
    }
    int discardAnalyserSamples() override { return p.discardAnalyserSamples(); }
    double getHostSampleRate() const noexcept override { return p.getHostSampleRate(); }
    // The real parameter state, so parameter changes made through it are seen by the wrapped
    // processor.
    juce::AudioProcessorValueTreeState& getParameterState() noexcept override { return p.getParameterState(); }
    ChainSettings getChainSettings() const noexcept override { return p.getChainSettings(); }
    AssistChoices getAssistChoices(const LoadedTracks& tracks) const override { return p.getAssistChoices(tracks); }
    void setParameterValue(const juce::String& parameterID, float plainValue) override
    {
        p.setParameterValue(parameterID, plainValue);
    }
    SettingsFile& getSettings() noexcept override { return p.getSettings(); }

private:
    EditorAccess& p;
};
