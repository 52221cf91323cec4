#pragma once

#include "engine/chain/ChainSettings.h"
#include "engine/chain/MasteringChain.h"
#include "engine/coach/CoachFix.h"
#include "engine/planner/AssistChoices.h"
#include "engine/planner/MasterResult.h"
#include "processor/AnalyserRing.h"
#include "processor/CaptureState.h"
#include "processor/EditorAccess.h"
#include "processor/JobPool.h"
#include "processor/JobStatus.h"
#include "processor/LevelMatchedCompare.h"
#include "processor/ListenCapture.h"
#include "processor/LiveMetering.h"
#include "processor/MasterItRunner.h"
#include "processor/MeterReadings.h"
#include "processor/ParameterBridge.h"
#include "processor/SettingsFile.h"
#include "processor/SongExporter.h"
#include "processor/TrackLibrary.h"
#include "processor/TrackPlayer.h"
#include "processor/TrackSlot.h"
#include "processor/TransportState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The audio processor the host drives: buses, the 75 parameters and the live mastering
// chain on the audio road. Each of its other concerns is a part of its own that it owns and
// wires together: the parameter bridge, the live meters, the level-matched compare and
// reference audition, the listen capture, the track library, Master It and the export. The
// editor sees it through EditorAccess only.
class DravonAudioProcessor final : public juce::AudioProcessor,
                                   public juce::AsyncUpdater,
                                   public juce::Timer,
                                   public EditorAccess
{
public:
    DravonAudioProcessor();
    ~DravonAudioProcessor() override;

    // The 75 host parameters in host order (the layout's own function; kept here by name).
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // Output delay added by the processor on top of the chain's own latency figure.
    static constexpr int extraLatencySamples = MasteringChain::oversamplingLatencySamples;

    // The host rates the chain serves; at any other rate the processor stays unprepared and
    // passes its input through.
    static constexpr double minSampleRate = 8000.0;
    static constexpr double maxSampleRate = 768000.0;

    //==============================================================================
    const juce::String getName() const override { return "Vesk"; }
    double getTailLengthSeconds() const override { return 0.5; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override; // made by the editor's own files
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    // Lets go of the tracks the audio thread kept from its last block, so that songs replaced
    // while no audio runs can be freed.
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    // Bypassed by the host: the input comes out unprocessed, delayed by the reported latency
    // like the processed signal, so the host's latency compensation stays right.
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    // The 100 ms tick: ends a finished capture (planning it when long enough) and frees
    // retired tracks. Message thread.
    void timerCallback() override;

    //==============================================================================
    // The body of processBlock: processes channels 0 and 1 of the buffer in place.
    void processAudio(juce::AudioBuffer<float>& buffer);

    // Copies up to maxSamples of the oldest unread output samples; message thread.
    int readAnalyserSamples(float* left, float* right, int maxSamples) override;

    // Drops every unread output sample; message thread.
    int discardAnalyserSamples() override;

    // The chain's settings from the current parameter values; any thread, lock-free.
    ChainSettings getChainSettings() const noexcept override;

    // The planner's input from the Master It parameters, the ceiling and the loaded
    // reference. Message thread (it waits briefly for the track lock).
    AssistChoices getAssistChoices() const override;
    // The same with the reference of a snapshot already taken; takes no lock.
    AssistChoices getAssistChoices(const LoadedTracks& tracks) const override;

    // Sets one parameter by ID to a plain value as one complete gesture with host
    // notification; unknown IDs and non-finite values are ignored. Message thread.
    void setParameterValue(const juce::String& parameterID, float plainValue) override;

    // Writes a planned ChainSettings into the parameters (59 of them; the frequencies and
    // Qs of the shelves and bells, dither, Space and the Master It choices stay).
    void applyMasterResult(const ChainSettings& plan);

    std::shared_ptr<TrackSlot> getSong() const override;
    std::shared_ptr<TrackSlot> getReference() const override;
    LoadedTracks getSongAndReference() const override;

    // The per-user settings file ("scale", "style"), read and written by the editor.
    SettingsFile& getSettings() noexcept override { return *settings; }

    // Posts a job onto the processor's thread pool; jobs start in the order they were added.
    // False when it could not be posted (no pool thread could start, or shutting down): the
    // caller then ends the job's state itself.
    bool runInBackground(std::function<void()> job);

    // Jobs queued or running on the pool.
    int getNumBackgroundJobs() const;

    //==============================================================================
    // Master It. All of these run on the message thread.

    // Starts a listen capture of 12 minutes at the host rate and resets the meters. When the
    // capture's buffers already have that size, listening starts at once; otherwise they are
    // made in the background (the capture state says preparing) and listening starts when
    // they are ready. Nothing happens while listening or preparing.
    void startListening() override;

    // Starts a listen capture into buffers of `capacity` samples per channel, here and now
    // (allocating them on this thread when their size differs).
    void startListening(std::size_t capacity);

    // Ends listening; more than 5 s of capture starts Master It on it. While the buffers are
    // still being made, drops the preparation instead: nothing is captured or planned.
    void stopListening() override;

    // Plans the loaded song (in song mode, or when the capture is 5 s or shorter) or the
    // capture on the thread pool; does nothing while a run is in progress or when there is
    // nothing to plan.
    void startMasterIt() override;

    // Progress of the running plan; called on the job's thread.
    void setMasterItProgress(double fraction, const char* text);

    // Undo: swaps the parameters (all but the Master It choices) with the snapshot taken
    // before the last plan was applied. A second call swaps them back.
    void revertMasterIt() override;

    // True once a plan has been applied, so that Undo has something to swap.
    bool canRevertMasterIt() const override { return undoState.isValid(); }

    // Copies the last Master It report; false while there is none.
    bool copyReport(MasterResult& out) const override;

    // The Master It status text ("Analysing", the planner's stage, or why a run failed).
    juce::String getMasterItStatus() const override;

    // Why the last run failed: what stopped it, or its result's first warning.
    juce::String getMasterItFailure() const override;

    // Sets the one parameter a coach fix names and restarts the meters.
    void applyCoachFix(const dravon::CoachFix& fix) override;

    // The capture holds more than five seconds of audio at the rate it was made at.
    bool captureIsLongEnough() const noexcept override;

    //==============================================================================
    // Decode and analyse a file in the background, then install it. A loaded song stops
    // playback and switches to the song; a loaded reference starts from its beginning.
    // When several loads overlap, the file chosen last wins; clearing the reference
    // overtakes a reference load still running. Message thread.
    void loadSong(const juce::File& file) override;
    void loadReference(const juce::File& file) override;
    void clearReference() override;

    // Play (switching to the song) or pause; play at the end starts again from the top.
    void setPlaying(bool play) override;
    // A seek in seconds, taken by the next audio block; not a positive number means 0.
    void seekSong(double seconds) override;

    // Renders the loaded song through the chain into a 16- or 24-bit WAV file in the
    // background; the export state and progress in `jobs` and the export message follow it.
    void exportSong(const juce::File& destination, int bitDepth) override;

    juce::String getLoadMessage() const override;
    juce::String getExportMessage() const override;
    std::uint32_t copyLoadResult(juce::String& message) const override;
    std::uint32_t copyExportResult(juce::String& message, BackgroundJobState& state) const override;

    //==============================================================================
    // The meters restart from zero at the next block.
    void requestMeterReset() noexcept override { metering.requestReset(); }

    // The host rate of the last prepareToPlay.
    double getHostSampleRate() const noexcept override { return currentSampleRate.load(); }

    // The longest piece of a host block that runs through the chain at once.
    int getMaxBlockSize() const noexcept { return maxBlockSize; }

    TransportState& getTransport() noexcept override { return transport; }
    const CaptureState& getCaptureState() const noexcept override { return capture; }
    const JobStatus& getJobStatus() const noexcept override { return jobs; }
    const MeterReadings& getMeterReadings() const noexcept override { return meters; }
    juce::AudioProcessorValueTreeState& getParameterState() noexcept override { return parameters; }

    // The processor's parts, each with its own interface (for tests and tools).
    const LiveMetering& getMetering() const noexcept { return metering; }
    LevelMatchedCompare& getCompare() noexcept { return compare; }
    const ListenCapture& getListenCapture() const noexcept { return listenCapture; }
    TrackLibrary& getTrackLibrary() noexcept { return trackLibrary; }

    //==============================================================================
    juce::AudioProcessorValueTreeState parameters;
    MeterReadings meters;
    TransportState transport;
    CaptureState capture;
    JobStatus jobs;

private:
    void handleAsyncUpdate() override;

    void endFinishedCapture();
    // Puts the buffers of a finished listen preparation in place and begins listening.
    void finishListenPreparation();
    // From a pool thread: work the message thread should pick up (a plan, capture buffers).
    void announceBackgroundWork();
    void processPiece(float* left, float* right, int numSamples);
    void runChain(float* left, float* right, int numSamples, bool compareWithInput) noexcept;
    std::optional<bool> readHostIsPlaying() noexcept;

    std::atomic<double> currentSampleRate { 48000.0 };
    std::atomic<bool> prepared { false }; // a usable prepareToPlay has run
    std::int32_t maxBlockSize = 512;

    ParameterBridge parameterBridge { parameters };
    MasteringChain chain;
    // The chain's block in double precision, the limiter's gain per sample and the delayed
    // dry input, sized for maxBlockSize by prepareToPlay.
    struct ChainScratch
    {
        std::vector<double> left, right, limiterGains;
        std::vector<float> dryLeft, dryRight;
    };
    ChainScratch chainScratch;
    LiveMetering metering { meters };
    LevelMatchedCompare compare;
    AnalyserRing analyserRing;
    TrackPlayer trackPlayer;

    // The parts below post jobs to the pool, which is declared after them: it ends its
    // threads before any of them goes.
    ListenCapture listenCapture { capture, pool, jobs.shuttingDown, [this] { announceBackgroundWork(); } };
    TrackLibrary trackLibrary { transport, jobs, pool };
    SongExporter exporter { jobs, pool };
    MasterItRunner masterIt { jobs, pool, [this] { announceBackgroundWork(); } };
    juce::ValueTree undoState;

    JobPool pool;
    std::unique_ptr<SettingsFile> settings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DravonAudioProcessor)
};
