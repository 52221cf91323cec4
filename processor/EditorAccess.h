#pragma once

#include "processor/CaptureState.h"
#include "processor/JobStatus.h"
#include "processor/LoadedTracks.h"
#include "processor/MeterReadings.h"
#include "processor/TransportState.h"

#include <cstdint>
#include <memory>

struct AssistChoices;
struct ChainSettings;
struct MasterResult;
class SettingsFile;
struct TrackSlot;

namespace dravon
{
struct CoachFix;
}

namespace juce
{
class AudioProcessorValueTreeState;
class File;
class String;
} // namespace juce

// Everything the editor does with the processor and reads from it: loading, the transport,
// the export, listening and Master It with Undo and the coach's fixes, the meters and the
// analyser, the status texts, the parameters and the settings file. The editor includes this
// header only, so its files do not depend on the processor's engine and audio code.
//
// All of it runs on the message thread, except the lock-free readings (the states and the
// meters), which any thread may read.
class EditorAccess
{
public:
    virtual ~EditorAccess() = default;

    //==============================================================================
    // Songs and references.

    // The song and the reference in one copy, taking the track lock once; either may be
    // empty. A poll takes this once and hands it to everything it does in that tick.
    virtual LoadedTracks getSongAndReference() const = 0;
    virtual std::shared_ptr<TrackSlot> getSong() const = 0;
    virtual std::shared_ptr<TrackSlot> getReference() const = 0;

    // Decode and analyse in the background (JobStatus shows the load running); a failure
    // leaves its text in getLoadMessage.
    virtual void loadSong(const juce::File& file) = 0;
    virtual void loadReference(const juce::File& file) = 0;
    virtual void clearReference() = 0;
    virtual juce::String getLoadMessage() const = 0;
    // The number of loads that have reported (JobStatus::loadResults) and the message of the
    // last one, read together: empty when it worked, the reason when it failed.
    virtual std::uint32_t copyLoadResult(juce::String& message) const = 0;

    //==============================================================================
    // The transport: the switches are set and read directly; play and seek go through here.
    virtual TransportState& getTransport() noexcept = 0;
    virtual void setPlaying(bool play) = 0;
    virtual void seekSong(double seconds) = 0;

    //==============================================================================
    // The export of the loaded song as a 16- or 24-bit WAV file.
    virtual void exportSong(const juce::File& destination, int bitDepth) = 0;
    virtual juce::String getExportMessage() const = 0;
    // The number of exports that have ended with a message (JobStatus::exportResults), and
    // the message and state (finished or failed) of the last one, read together.
    virtual std::uint32_t copyExportResult(juce::String& message, BackgroundJobState& state) const = 0;

    //==============================================================================
    // Listening, Master It, Undo and the coach's fixes.
    virtual const CaptureState& getCaptureState() const noexcept = 0;
    // LISTEN: listening starts at once when the capture's buffers are ready for the host
    // rate; otherwise they are made in the background (CaptureState::preparing, a state for
    // LISTEN to show as on) and listening follows by itself. Nothing happens while listening
    // or preparing.
    virtual void startListening() = 0;
    // LISTEN again: ends listening (a capture long enough is planned), or, while preparing,
    // drops the preparation so that nothing is captured.
    virtual void stopListening() = 0;
    virtual void startMasterIt() = 0;
    virtual juce::String getMasterItStatus() const = 0;
    // Why the last Master It failed (empty when it did not, or gave no reason).
    virtual juce::String getMasterItFailure() const = 0;
    // The capture holds more than five seconds at the rate it was made at (the host's rate
    // may have changed since); with a loaded song this is what makes MASTER IT usable.
    virtual bool captureIsLongEnough() const noexcept = 0;
    virtual bool copyReport(MasterResult& out) const = 0;
    virtual void revertMasterIt() = 0;
    virtual bool canRevertMasterIt() const = 0;
    virtual void applyCoachFix(const dravon::CoachFix& fix) = 0;

    // Loading, Master It and export states and progress.
    virtual const JobStatus& getJobStatus() const noexcept = 0;

    //==============================================================================
    // Meters and the analyser.
    virtual const MeterReadings& getMeterReadings() const noexcept = 0;
    virtual void requestMeterReset() noexcept = 0;
    // The output samples for the spectrum, oldest first, into the caller's buffers (nothing
    // is allocated). The analyser is one reader: the editor's poll, nobody else.
    virtual int readAnalyserSamples(float* left, float* right, int maxSamples) = 0;
    // Drops what the analyser holds, so a window opened later does not start with old audio.
    virtual int discardAnalyserSamples() = 0;
    virtual double getHostSampleRate() const noexcept = 0;

    //==============================================================================
    // Parameters (widgets bind to them by ID) and the per-user settings file.
    virtual juce::AudioProcessorValueTreeState& getParameterState() noexcept = 0;
    virtual ChainSettings getChainSettings() const noexcept = 0;
    virtual AssistChoices getAssistChoices() const = 0;
    // The same with the reference of a snapshot the caller already holds: no track lock.
    virtual AssistChoices getAssistChoices(const LoadedTracks& tracks) const = 0;
    virtual void setParameterValue(const juce::String& parameterID, float plainValue) = 0;
    virtual SettingsFile& getSettings() noexcept = 0;

protected:
    EditorAccess() = default;
    EditorAccess(const EditorAccess&) = default;
    EditorAccess& operator=(const EditorAccess&) = default;
};
