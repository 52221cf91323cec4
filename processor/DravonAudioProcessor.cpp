#include "processor/DravonAudioProcessor.h"

#include "processor/ParameterLayout.h"
#include "processor/PluginState.h"
#include "processor/SampleGuard.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace
{
// A change is written this long after it, so that a drag of the window's corner writes once.
constexpr int settingsSaveDelayMs = 3000;

// The per-user application-data folder: ~/.config/Vesk/Vesk.settings on Linux (following
// XDG_CONFIG_HOME), where the framework's own default would be a folder in the home.
juce::File settingsFileLocation()
{
#if JUCE_LINUX || JUCE_BSD
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("Vesk")
        .getChildFile("Vesk.settings");
#else
    juce::PropertiesFile::Options options;
    options.applicationName = "Vesk";
    options.filenameSuffix = ".settings";
    options.folderName = "Vesk";
    options.osxLibrarySubFolder = "Application Support";
    return options.getDefaultFile();
#endif
}

// Host audio is outside input: NaN and infinities become silence and finite samples are
// limited to +60 dBFS before anything meters, captures or processes them, so that neither a
// meter nor a filter overflows and a burst of absurd values leaves the chain in no deeper
// state than a +60 dBFS over would.
void guardHostInput(float* left, float* right, int numSamples) noexcept
{
    SampleGuard::bound(left, numSamples);
    SampleGuard::bound(right, numSamples);
}
} // namespace

DravonAudioProcessor::DravonAudioProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      parameters(*this, nullptr, "DRAVON", createParameterLayout())
{
    // Shared with the other processes that run Vesk: a save writes only what this one changed.
    settings = std::make_unique<SettingsFile>(settingsFileLocation(), settingsSaveDelayMs);
    // A track at another rate than the host's has its conversion readied before it arrives.
    trackLibrary.setInstallListener([this](const TrackSlot& slot, TrackLibrary::Kind kind) {
        const auto role =
            kind == TrackLibrary::Kind::reference ? TrackPlayer::Role::reference : TrackPlayer::Role::song;
        trackPlayer.prepareConversion(role, slot.sampleRate, currentSampleRate.load());
    });
    startTimer(100);
}

DravonAudioProcessor::~DravonAudioProcessor()
{
    jobs.shuttingDown = true;
    pool.removeAllJobs(true, 20000);
    stopTimer();
    cancelPendingUpdate();
}

juce::AudioProcessorValueTreeState::ParameterLayout DravonAudioProcessor::createParameterLayout()
{
    return ::createParameterLayout();
}

bool DravonAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo()
           && (input == juce::AudioChannelSet::stereo() || input == juce::AudioChannelSet::mono());
}

//==============================================================================
void DravonAudioProcessor::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    // A host rate outside the chain's range (or not a number at all) leaves the processor
    // unprepared: it then passes audio through (kept finite) instead of running filters
    // designed for a rate they cannot serve.
    if (!(sampleRate >= minSampleRate && sampleRate <= maxSampleRate))
    {
        prepared = false;
        return;
    }

    // A capture is labelled with the rate it was recorded at: a new host rate ends the
    // listening, and what was captured keeps its own rate.
    if (capture.listening.load() && sampleRate != capture.captureSampleRate.load())
        listenCapture.stopListening();

    currentSampleRate = sampleRate;
    maxBlockSize = std::max(samplesPerBlock, 1);

    chain.setSettings(getChainSettings(), true);
    if (!chain.prepare(sampleRate))
    {
        prepared = false;
        return;
    }

    const int latency = chain.getLatencySamples() + extraLatencySamples;
    setLatencySamples(latency); // notifies the host only when the value changes

    const auto scratchSize = static_cast<std::size_t>(maxBlockSize);
    for (std::vector<double>* v : { &chainScratch.left, &chainScratch.right, &chainScratch.limiterGains })
        v->assign(scratchSize, 0.0);
    for (std::vector<float>* v : { &chainScratch.dryLeft, &chainScratch.dryRight })
        v->assign(scratchSize, 0.0f);

    metering.prepare(sampleRate);
    compare.prepare(latency, sampleRate);
    analyserRing.requestReset(); // the window's reader drops the old samples itself
    // Conversions of the loaded tracks to the host's rate, ready before the first block.
    trackPlayer.prepare(maxBlockSize);
    const auto loaded = trackLibrary.getSongAndReference();
    if (loaded.song != nullptr)
        trackPlayer.prepareConversion(TrackPlayer::Role::song, loaded.song->sampleRate, sampleRate);
    if (loaded.reference != nullptr)
        trackPlayer.prepareConversion(TrackPlayer::Role::reference, loaded.reference->sampleRate, sampleRate);

    prepared = true;
}

void DravonAudioProcessor::releaseResources() { trackLibrary.releaseBlockTracks(); }

void DravonAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) { processAudio(buffer); }

void DravonAudioProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int numSamples = buffer.getNumSamples();
    if (buffer.getNumChannels() < 2 || numSamples <= 0)
        return;

    float* left = buffer.getWritePointer(0);
    float* right = buffer.getWritePointer(1);
    if (getTotalNumInputChannels() == 1)
        std::copy_n(left, numSamples, right);
    guardHostInput(left, right, numSamples);
    if (!prepared.load())
        return;

    for (int i = 0; i < numSamples; ++i)
        std::tie(left[i], right[i]) = compare.delayDry(left[i], right[i]);
}

void DravonAudioProcessor::processAudio(juce::AudioBuffer<float>& buffer)
{
    const juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    if (buffer.getNumChannels() < 2 || numSamples <= 0)
        return;

    float* left = buffer.getWritePointer(0);
    float* right = buffer.getWritePointer(1);

    if (getTotalNumInputChannels() == 1)
        std::copy_n(left, numSamples, right);

    // Unprepared (no rate the chain supports yet): the input passes through, kept finite.
    if (!prepared.load())
    {
        guardHostInput(left, right, numSamples);
        return;
    }

    // Buffers sized in prepareToPlay hold maxBlockSize samples: longer host blocks run as
    // consecutive pieces, each a complete block of its own.
    for (int offset = 0; offset < numSamples; offset += maxBlockSize)
        processPiece(left + offset, right + offset, std::min(maxBlockSize, numSamples - offset));
}

void DravonAudioProcessor::processPiece(float* left, float* right, int numSamples)
{
    guardHostInput(left, right, numSamples);

    metering.beginBlock();
    const double hostRate = currentSampleRate.load();
    const auto& tracks = trackLibrary.tracksForBlock(); // the previous block's when the lock is busy

    // In song mode the song replaces the live input (silence while paused).
    if (transport.songMode.load() && tracks.song != nullptr)
        trackPlayer.playSong(
            *tracks.song, tracks.songGeneration,
            { transport.songPlaying, transport.loopSong, transport.songPosition, transport.seekRequest }, hostRate,
            left, right, numSamples);

    metering.meterInput(left, right, numSamples);
    listenCapture.captureBlock(left, right, numSamples, hostRate, [this] { return readHostIsPlaying(); });

    chain.setSettings(getChainSettings(), false);

    const bool compareWithInput = transport.compareOriginal.load();
    const bool audition = transport.referenceAudition.load() && tracks.reference != nullptr;
    runChain(left, right, numSamples, compareWithInput);
    compare.updateMatchGain(metering.inputShortTermLufs(), metering.outputShortTermLufs(), numSamples);
    if (audition)
        compare.auditionReference(trackPlayer, *tracks.reference, tracks.referenceGeneration,
                                  transport.referencePosition, metering.referenceLevelLufs(), left, right, numSamples);

    analyserRing.write(left, right, numSamples);
    metering.publish(numSamples, hostRate);
}

std::optional<bool> DravonAudioProcessor::readHostIsPlaying() noexcept
{
    if (auto* host = getPlayHead())
        if (const auto position = host->getPosition())
            return position->getIsPlaying();
    return std::nullopt;
}

void DravonAudioProcessor::runChain(float* left, float* right, int numSamples, bool compareWithInput) noexcept
{
    ChainScratch& s = chainScratch;
    for (int i = 0; i < numSamples; ++i)
    {
        const auto at = static_cast<std::size_t>(i);
        std::tie(s.dryLeft[at], s.dryRight[at]) = compare.delayDry(left[i], right[i]);
        s.left[at] = left[i];
        s.right[at] = right[i];
    }

    chain.startReductionRecord();
    chain.processBlock(s.left.data(), s.right.data(), numSamples, false, s.limiterGains.data());
    metering.meterOutput(s.left.data(), s.right.data(), s.limiterGains.data(), numSamples, chain);

    if (compareWithInput)
    {
        // The unprocessed input, delayed by exactly the reported latency.
        const float matchGain = compare.matchGain();
        for (int i = 0; i < numSamples; ++i)
        {
            left[i] = s.dryLeft[static_cast<std::size_t>(i)] * matchGain;
            right[i] = s.dryRight[static_cast<std::size_t>(i)] * matchGain;
        }
        return;
    }
    for (int i = 0; i < numSamples; ++i)
    {
        left[i] = static_cast<float>(s.left[static_cast<std::size_t>(i)]);
        right[i] = static_cast<float>(s.right[static_cast<std::size_t>(i)]);
    }
}

int DravonAudioProcessor::readAnalyserSamples(float* left, float* right, int maxSamples)
{
    return analyserRing.read(left, right, maxSamples);
}

int DravonAudioProcessor::discardAnalyserSamples() { return analyserRing.discard(); }

//==============================================================================
ChainSettings DravonAudioProcessor::getChainSettings() const noexcept { return parameterBridge.getChainSettings(); }

AssistChoices DravonAudioProcessor::getAssistChoices() const
{
    LoadedTracks tracks;
    tracks.reference = getReference();
    return getAssistChoices(tracks);
}

AssistChoices DravonAudioProcessor::getAssistChoices(const LoadedTracks& tracks) const
{
    auto choices = parameterBridge.getAssistChoices();
    if (tracks.reference != nullptr)
    {
        choices.hasReference = tracks.reference->analysis.valid;
        choices.reference = tracks.reference->analysis;
    }
    return choices;
}

void DravonAudioProcessor::setParameterValue(const juce::String& parameterID, float plainValue)
{
    parameterBridge.setParameterValue(parameterID, plainValue);
}

void DravonAudioProcessor::applyMasterResult(const ChainSettings& plan) { parameterBridge.applyMasterResult(plan); }

//==============================================================================
std::shared_ptr<TrackSlot> DravonAudioProcessor::getSong() const { return trackLibrary.getSong(); }

std::shared_ptr<TrackSlot> DravonAudioProcessor::getReference() const { return trackLibrary.getReference(); }

LoadedTracks DravonAudioProcessor::getSongAndReference() const { return trackLibrary.getSongAndReference(); }

void DravonAudioProcessor::loadSong(const juce::File& file) { trackLibrary.load(file, TrackLibrary::Kind::song); }

void DravonAudioProcessor::loadReference(const juce::File& file)
{
    trackLibrary.load(file, TrackLibrary::Kind::reference);
}

void DravonAudioProcessor::clearReference() { trackLibrary.clearReference(); }

juce::String DravonAudioProcessor::getLoadMessage() const { return trackLibrary.getLoadMessage(); }

std::uint32_t DravonAudioProcessor::copyLoadResult(juce::String& message) const
{
    return trackLibrary.copyLoadResult(message);
}

void DravonAudioProcessor::setPlaying(bool play)
{
    if (!play)
    {
        transport.songPlaying = false;
        return;
    }
    const auto loaded = getSong();
    if (loaded == nullptr)
        return;
    transport.songMode = true;
    if (transport.songPosition.load() >= static_cast<double>(loaded->audio.getNumSamples() - 16))
        transport.seekRequest = 0.0;
    transport.songPlaying = true;
}

void DravonAudioProcessor::seekSong(double seconds) { transport.seekRequest = seconds > 0.0 ? seconds : 0.0; }

void DravonAudioProcessor::exportSong(const juce::File& destination, int bitDepth)
{
    const auto tracks = getSongAndReference();
    exporter.start(tracks.song, tracks.reference, getChainSettings(), destination, bitDepth);
}

juce::String DravonAudioProcessor::getExportMessage() const { return exporter.getMessage(); }

std::uint32_t DravonAudioProcessor::copyExportResult(juce::String& message, BackgroundJobState& state) const
{
    return exporter.copyResult(message, state);
}

bool DravonAudioProcessor::runInBackground(std::function<void()> job) { return pool.addJob(std::move(job)); }

int DravonAudioProcessor::getNumBackgroundJobs() const { return pool.getNumJobs(); }

//==============================================================================
void DravonAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    PluginState::Extras extras;
    const auto tracks = getSongAndReference();
    if (tracks.song != nullptr)
        extras.songPath = tracks.song->path;
    if (tracks.reference != nullptr)
        extras.referencePath = tracks.reference->path;
    extras.hasReport = masterIt.copyReport(extras.report);
    PluginState::write(parameters, extras, destData);
}

void DravonAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    const auto restored = PluginState::read(data, sizeInBytes, parameters.state.getType());
    if (!restored)
        return;
    PluginState::applyParameters(parameters, restored->parameters);
    // A reopened project keeps the host's live input: the song loads but does not play.
    if (restored->song)
        trackLibrary.load(*restored->song, TrackLibrary::Kind::restoredSong);
    if (restored->reference)
        trackLibrary.load(*restored->reference, TrackLibrary::Kind::reference);
    if (restored->report)
        masterIt.setReport(*restored->report);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new DravonAudioProcessor(); }
