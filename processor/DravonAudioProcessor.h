#pragma once

#include "engine/chain/ChainSettings.h"
#include "engine/chain/MasteringChain.h"
#include "engine/coach/CoachFix.h"
#include "engine/measure/LoudnessMeter.h"
#include "engine/planner/AssistChoices.h"
#include "engine/planner/MasterResult.h"
#include "processor/AnalyserRing.h"
#include "processor/BackgroundJobState.h"
#include "processor/JobPool.h"
#include "processor/MeterReadings.h"
#include "processor/ParameterBridge.h"
#include "processor/TrackPlayer.h"
#include "processor/TrackSlot.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

// The audio processor the host drives: buses, the 75 parameters, the live mastering chain
// with its meters, the level-matched compare, the analyser ring and the capture for
// Master It.
class DravonAudioProcessor : public juce::AudioProcessor, public juce::AsyncUpdater, public juce::Timer
{
public:
    DravonAudioProcessor();
    ~DravonAudioProcessor() override;

    // The 75 host parameters in host order (the layout's own function; kept here by name).
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // Output delay added by the processor on top of the chain's own latency figure.
    static constexpr int extraLatencySamples = MasteringChain::oversamplingLatencySamples;

    //==============================================================================
    const juce::String getName() const override { return "Vesk"; }
    double getTailLengthSeconds() const override { return 0.5; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    // Bypassed by the host: the input comes out unprocessed, delayed by the reported latency
    // like the processed signal, so the host's latency compensation stays right.
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    //==============================================================================
    // The body of processBlock: processes channels 0 and 1 of the buffer in place.
    void processAudio(juce::AudioBuffer<float>& buffer);

    // Copies up to maxSamples of the oldest unread output samples; message thread.
    int readAnalyserSamples(float* left, float* right, int maxSamples);

    // The chain's settings from the current parameter values; any thread, lock-free.
    ChainSettings getChainSettings() const noexcept;

    // The planner's input from the Master It parameters, the ceiling and the loaded
    // reference. Message thread (it waits briefly for the track lock).
    AssistChoices getAssistChoices() const;

    // Sets one parameter by ID to a plain value as one complete gesture with host
    // notification; unknown IDs and non-finite values are ignored. Message thread.
    void setParameterValue(const juce::String& parameterID, float plainValue);

    // Writes a planned ChainSettings into the parameters (59 of them; the frequencies and
    // Qs of the shelves and bells, dither, Space and the Master It choices stay).
    void applyMasterResult(const ChainSettings& settings);

    std::shared_ptr<TrackSlot> getSong() const;
    std::shared_ptr<TrackSlot> getReference() const;

    // The per-user settings file ("scale", "style"), read and written by the editor.
    juce::PropertiesFile& getSettings() noexcept { return *settings; }

    // Posts a job onto the processor's thread pool; jobs start in the order they were added.
    // False when it could not be posted (no pool thread could start, or shutting down): the
    // caller then ends the job's state itself.
    bool runInBackground(std::function<void()> job);

    //==============================================================================
    // Master It. All of these run on the message thread.

    // Starts a listen capture of 12 minutes at the host rate and resets the meters.
    void startListening();

    // Starts a listen capture into buffers of `capacity` samples per channel.
    void startListening(std::size_t capacity);

    // Ends listening; more than 5 s of capture starts Master It on it.
    void stopListening();

    // Plans the loaded song (in song mode, or when the capture is 5 s or shorter) or the
    // capture on the thread pool; does nothing while a run is in progress or when there is
    // nothing to plan.
    void startMasterIt();

    // Progress of the running plan; called on the job's thread.
    void setMasterItProgress(double fraction, const char* text);

    // Undo: swaps the parameters (all but the Master It choices) with the snapshot taken
    // before the last plan was applied. A second call swaps them back.
    void revertMasterIt();

    // True once a plan has been applied, so that Undo has something to swap.
    bool canRevertMasterIt() const { return undoState.isValid(); }

    // Copies the last Master It report; false while there is none.
    bool copyReport(MasterResult& out);

    // The Master It status text ("Analysing", the planner's stage, or why a run failed).
    juce::String getMasterItStatus();

    // Sets the one parameter a coach fix names and restarts the meters.
    void applyCoachFix(const dravon::CoachFix& fix);

    // The capture holds more than five seconds of audio at the rate it was made at.
    bool captureIsLongEnough() const noexcept;

    //==============================================================================
    // Decode and analyse a file in the background, then install it. A loaded song stops
    // playback and switches to the song; a loaded reference starts from its beginning.
    // When several loads overlap, the file chosen last wins; clearing the reference
    // overtakes a reference load still running. Message thread.
    void loadSong(const juce::File& file);
    void loadReference(const juce::File& file);
    void clearReference();

    // Play (switching to the song) or pause; play at the end starts again from the top.
    void setPlaying(bool play);
    // A seek in seconds, taken by the next audio block; not a positive number means 0.
    void seekSong(double seconds);

    // Renders the loaded song through the chain into a 16- or 24-bit WAV file in the
    // background; exportState, exportProgress and the export message follow it.
    void exportSong(const juce::File& destination, int bitDepth);

    juce::String getLoadMessage() const;
    juce::String getExportMessage() const;

    //==============================================================================
    juce::AudioProcessorValueTreeState parameters;
    MeterReadings meters;

    std::atomic<bool> songLoading { false }, referenceLoading { false };
    std::atomic<bool> songMode { false }, songPlaying { false };
    std::atomic<bool> referenceAudition { false }, compareOriginal { false };
    std::atomic<bool> loopSong { false };
    std::atomic<std::int32_t> exportState { static_cast<std::int32_t>(BackgroundJobState::idle) };
    std::atomic<float> exportProgress { 0.0f };
    std::atomic<double> currentSampleRate { 48000.0 };
    std::atomic<bool> resetMetersRequested { false };

    std::atomic<std::int64_t> capturedSamples { 0 };
    std::atomic<bool> listening { false }, captureStarted { false }, captureComplete { false };
    // The host rate the capture in the buffers was made at.
    std::atomic<double> captureSampleRate { 48000.0 };
    // The host's transport as the audio thread saw it at its last block.
    std::atomic<bool> hostWasPlaying { false };

    std::atomic<double> songPosition { 0.0 };
    std::atomic<double> songSampleRate { 44100.0 };
    std::atomic<double> seekRequest { -1.0 };
    std::atomic<double> referencePosition { 0.0 };

    std::atomic<std::int32_t> masterItState { static_cast<std::int32_t>(BackgroundJobState::idle) };
    std::atomic<float> masterItProgress { 0.0f };
    std::atomic<bool> shuttingDown { false };

private:
    friend struct ProcessorProbe; // white-box access for the tests

    void timerCallback() override;
    void handleAsyncUpdate() override;

    void endFinishedCapture();
    // Waits briefly until the audio thread has left a capture it began before listening was
    // cleared; false when it did not leave in time, so the buffers must not be touched.
    bool waitUntilCaptureIsIdle() const noexcept;
    void stopListeningWithoutPlan();
    void finishMasterIt(MasterResult result, const juce::String& failure) noexcept;

    void processPiece(float* left, float* right, int numSamples);
    void consumeMeterReset() noexcept;
    void meterInputAndCountClips(const float* left, const float* right, int numSamples) noexcept;
    void captureInput(const float* left, const float* right, int numSamples) noexcept;
    void followTransport() noexcept;
    void runChain(float* left, float* right, int numSamples, bool compare) noexcept;
    // Writes one input pair into the dry delay lines and returns the pair that entered them
    // exactly the reported latency ago.
    std::pair<float, float> delayDry(float left, float right) noexcept;
    void updateMatchGain(int numSamples) noexcept;
    void publishMeters(int numSamples) noexcept;

    struct BlockMinima
    {
        double limiter = 0.0, glue = 0.0, band[3] { 0.0, 0.0, 0.0 };
    };
    // Lowers the block minima by the stages' gain changes after a sample; returns the
    // limiter's.
    double readGainTaps(BlockMinima& minima) const noexcept;
    std::optional<bool> readHostIsPlaying() noexcept;
    void auditionReference(const TrackSlot& track, std::uint64_t generation, float* left, float* right,
                           int numSamples) noexcept;

    enum class LoadKind
    {
        song,
        restoredSong, // from a saved state: installed without leaving the live input
        reference
    };
    void loadTrack(const juce::File& file, LoadKind kind);
    void finishLoad(std::shared_ptr<TrackSlot> slot, const juce::String& message, LoadKind kind, std::uint64_t request);
    void installTrack(std::shared_ptr<TrackSlot> slot, LoadKind kind);
    void freeRetiredTracks();
    void runExport(std::shared_ptr<TrackSlot> song, ChainSettings settings, juce::File destination, int bitDepth);
    void finishExport(const juce::String& message, BackgroundJobState state);

    ParameterBridge parameterBridge { parameters };

    std::atomic<bool> prepared { false }; // a usable prepareToPlay has run
    std::int32_t maxBlockSize = 512;

    MasteringChain chain;
    LoudnessMeter outputMeter;
    LoudnessMeter inputMeter;

    std::int32_t integratedBlockCount = 0, lraUpdateCount = 0;
    double averageLimiterGrDb = 0.0;
    double correlationLR = 0.0, correlationLL = 1e-9, correlationRR = 1e-9;
    double correlationCoef = 0.0, averageGrCoef = 0.0;
    double truePeakHoldDb = -200.0;
    std::int32_t clipRun = 0, clipCount = 0;
    BlockMinima blockMinima;

    std::vector<float> dryDelayLeft, dryDelayRight;
    std::int32_t dryWriteIndex = 0;
    double matchGainDb = 0.0;

    AnalyserRing analyserRing;

    std::vector<float> captureLeft, captureRight;
    // Raised by the audio thread around its use of the capture buffers and counters.
    std::atomic<bool> captureInUse { false };

    mutable std::mutex trackLock;
    std::shared_ptr<TrackSlot> song, reference;
    std::vector<std::shared_ptr<TrackSlot>> retiredTracks;

    // Bumped under trackLock at every install; the audio thread copies them with the
    // pointers, so the player knows a new track from the one it was playing.
    std::uint64_t songInstallCount = 0, referenceInstallCount = 0;
    // Load requests, message thread: a finished load installs only when it is the latest.
    std::atomic<std::uint64_t> songLoadRequests { 0 }, referenceLoadRequests { 0 };

    TrackPlayer trackPlayer;

    juce::AudioFormatManager formatManager;

    mutable std::mutex reportLock;
    juce::String masterItStatus, loadMessage, exportMessage;
    MasterResult lastReport, pendingResult;
    bool hasReport = false, resultPending = false;
    juce::ValueTree undoState;

    JobPool pool;
    std::unique_ptr<juce::PropertiesFile> settings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DravonAudioProcessor)
};
