#include "processor/DravonAudioProcessor.h"

#include "engine/support/NumberFormat.h"
#include "processor/MasterRender.h"
#include "processor/ParameterLayout.h"
#include "processor/PluginState.h"
#include "processor/TrackDecoder.h"
#include "processor/WavExportWriter.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace
{
constexpr float clipLevel = 0.9995f;   // input samples this close to full scale count as clipped
constexpr float captureOnset = 0.002f; // |L| + |R| that starts a listen capture
constexpr double hostStopEndsCaptureSeconds = 20.0;
constexpr double gainFloorDb = -150.0;

juce::PropertiesFile::Options settingsFileOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Vesk";
    options.filenameSuffix = ".settings";
    options.folderName = "Vesk";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return options;
}

// The per-user application-data folder: ~/.config/Vesk/ on Linux (following
// XDG_CONFIG_HOME), where the framework's own default would be a folder in the home.
juce::File settingsFileLocation(const juce::PropertiesFile::Options& options)
{
#if JUCE_LINUX || JUCE_BSD
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile(options.folderName)
        .getChildFile(options.applicationName + options.filenameSuffix);
#else
    return options.getDefaultFile();
#endif
}

double linearToDb(double gain) noexcept
{
    return gain > 0.0 ? std::max(20.0 * std::log10(gain), gainFloorDb) : gainFloorDb;
}

void replaceNonFinite(float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        if (!std::isfinite(samples[i]))
            samples[i] = 0.0f;
}
} // namespace

DravonAudioProcessor::DravonAudioProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      parameters(*this, nullptr, "DRAVON", createParameterLayout())
{
    formatManager.registerBasicFormats();
    const auto options = settingsFileOptions();
    settings = std::make_unique<juce::PropertiesFile>(settingsFileLocation(options), options);
    startTimer(100);
}

DravonAudioProcessor::~DravonAudioProcessor()
{
    shuttingDown = true;
    pool.removeAllJobs(true, 20000);
    stopTimer();
    cancelPendingUpdate();
}

juce::AudioProcessorEditor* DravonAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor(*this);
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
    // A host rate that is not a usable number leaves the processor unprepared: it then
    // passes audio through untouched instead of running filters designed for nonsense.
    if (!(std::isfinite(sampleRate) && sampleRate > 0.0))
    {
        prepared = false;
        return;
    }

    // A capture is labelled with the rate it was recorded at: a new host rate ends the
    // listening, and what was captured keeps its own rate.
    if (listening.load() && sampleRate != captureSampleRate.load())
        stopListeningWithoutPlan();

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

    outputMeter.prepare(sampleRate);
    inputMeter.prepare(sampleRate);
    inputMeter.measurePeaks = false;

    const auto delayLength = static_cast<std::size_t>(latency + 1);
    dryDelayLeft.assign(delayLength, 0.0f);
    dryDelayRight.assign(delayLength, 0.0f);
    dryWriteIndex = 0;

    analyserRing.reset();

    correlationCoef = std::exp(-1.0 / (0.3 * sampleRate));
    averageGrCoef = std::exp(-1.0 / (3.0 * sampleRate));

    trackPlayer.prepare(maxBlockSize);

    prepared = true;
}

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
    if (!prepared.load())
        return;

    replaceNonFinite(left, numSamples);
    replaceNonFinite(right, numSamples);
    for (int i = 0; i < numSamples; ++i)
        std::tie(left[i], right[i]) = delayDry(left[i], right[i]);
}

std::pair<float, float> DravonAudioProcessor::delayDry(float left, float right) noexcept
{
    const auto lineLength = static_cast<std::int32_t>(dryDelayLeft.size());
    dryDelayLeft[static_cast<std::size_t>(dryWriteIndex)] = left;
    dryDelayRight[static_cast<std::size_t>(dryWriteIndex)] = right;
    dryWriteIndex = (dryWriteIndex + 1) % lineLength;
    return { dryDelayLeft[static_cast<std::size_t>(dryWriteIndex)],
             dryDelayRight[static_cast<std::size_t>(dryWriteIndex)] };
}

void DravonAudioProcessor::processAudio(juce::AudioBuffer<float>& buffer)
{
    const juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    if (buffer.getNumChannels() < 2 || numSamples <= 0 || !prepared.load())
        return;

    float* left = buffer.getWritePointer(0);
    float* right = buffer.getWritePointer(1);

    if (getTotalNumInputChannels() == 1)
        std::copy_n(left, numSamples, right);

    // Buffers sized in prepareToPlay hold maxBlockSize samples: longer host blocks run as
    // consecutive pieces, each a complete block of its own.
    for (int offset = 0; offset < numSamples; offset += maxBlockSize)
        processPiece(left + offset, right + offset, std::min(maxBlockSize, numSamples - offset));
}

void DravonAudioProcessor::processPiece(float* left, float* right, int numSamples)
{
    // A NaN or infinity from the host would poison every filter and meter downstream.
    replaceNonFinite(left, numSamples);
    replaceNonFinite(right, numSamples);

    consumeMeterReset();

    std::shared_ptr<TrackSlot> blockSong, blockReference;
    std::uint64_t blockSongInstall = 0, blockReferenceInstall = 0;
    {
        std::unique_lock<std::mutex> lock(trackLock, std::try_to_lock);
        if (lock.owns_lock())
        {
            blockSong = song;
            blockReference = reference;
            blockSongInstall = songInstallCount;
            blockReferenceInstall = referenceInstallCount;
        }
    }

    // In song mode the song replaces the live input (silence while paused).
    if (songMode.load() && blockSong != nullptr)
        trackPlayer.playSong(*blockSong, blockSongInstall, { songPlaying, loopSong, songPosition, seekRequest },
                             currentSampleRate.load(), left, right, numSamples);

    meterInputAndCountClips(left, right, numSamples);
    // The message thread resizes and resets the capture only while this flag is down and
    // listening is off.
    captureInUse = true;
    if (listening.load())
        captureInput(left, right, numSamples);
    followTransport();
    captureInUse = false;

    chain.setSettings(getChainSettings(), false);

    const bool compare = compareOriginal.load();
    const bool audition = referenceAudition.load() && blockReference != nullptr;
    runChain(left, right, numSamples, compare);
    updateMatchGain(numSamples);
    if (audition)
        auditionReference(*blockReference, blockReferenceInstall, left, right, numSamples);

    analyserRing.write(left, right, numSamples);
    publishMeters(numSamples);
    // The block's track copies are released here; the slots stay alive in their owners.
}

void DravonAudioProcessor::consumeMeterReset() noexcept
{
    if (!resetMetersRequested.exchange(false))
        return;
    inputMeter.reset();
    outputMeter.reset();
    truePeakHoldDb = -200.0;
    clipCount = 0;
    averageLimiterGrDb = 0.0;
}

void DravonAudioProcessor::meterInputAndCountClips(const float* left, const float* right, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        inputMeter.push(left[i], right[i], true);
        // A run of near-full-scale samples counts once, on its third sample; the run
        // may continue across blocks.
        if (std::abs(left[i]) >= clipLevel || std::abs(right[i]) >= clipLevel)
        {
            if (clipRun < 3 && ++clipRun == 3)
                ++clipCount;
        }
        else
        {
            clipRun = 0;
        }
    }
}

void DravonAudioProcessor::captureInput(const float* left, const float* right, int numSamples) noexcept
{
    auto position = static_cast<std::size_t>(std::max<std::int64_t>(capturedSamples.load(), 0));
    const std::size_t capacity = captureLeft.size();

    for (int j = 0; j < numSamples && position < capacity; ++j)
    {
        if (!captureStarted.load())
        {
            if (std::abs(left[j]) + std::abs(right[j]) < captureOnset)
                continue; // leading silence before the song starts is not captured
            captureStarted = true;
        }
        captureLeft[position] = left[j];
        captureRight[position] = right[j];
        ++position;
    }

    capturedSamples = static_cast<std::int64_t>(position);
    if (position >= capacity)
        captureComplete = true;
}

std::optional<bool> DravonAudioProcessor::readHostIsPlaying() noexcept
{
    if (auto* host = getPlayHead())
        if (const auto position = host->getPosition())
            return position->getIsPlaying();
    return std::nullopt;
}

void DravonAudioProcessor::followTransport() noexcept
{
    const auto playing = readHostIsPlaying();
    if (!playing.has_value())
        return;

    // The host stopping after a long enough listen ends the capture.
    if (listening.load() && hostWasPlaying.load() && !*playing)
    {
        const double fs = currentSampleRate.load();
        const double seconds = static_cast<double>(capturedSamples.load()) / (fs > 1.0 ? fs : 1.0);
        if (seconds > hostStopEndsCaptureSeconds)
            captureComplete = true;
    }
    // Stored every block so that nothing else ever needs to ask the play head.
    hostWasPlaying = *playing;
}

double DravonAudioProcessor::readGainTaps(BlockMinima& minima) const noexcept
{
    const auto& s = chain.settings;
    const double limiterDb = s.limiterOn ? linearToDb(chain.limiter.outputGain) : 0.0;
    const double glueDb = s.glueOn ? chain.glueCompressor.gainReductionDb : 0.0;
    minima.limiter = std::min(minima.limiter, limiterDb);
    minima.glue = std::min(minima.glue, glueDb);
    for (std::size_t b = 0; b < 3; ++b)
    {
        const double bandDb = s.multibandOn ? chain.multibandCompressor.bandCompressors[b].gainReductionDb : 0.0;
        minima.band[b] = std::min(minima.band[b], bandDb);
    }
    return limiterDb;
}

void DravonAudioProcessor::runChain(float* left, float* right, int numSamples, bool compare) noexcept
{
    blockMinima = BlockMinima {};
    const auto matchGain = static_cast<float>(std::pow(10.0, matchGainDb / 20.0));
    const double c = correlationCoef;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto [dryLeft, dryRight] = delayDry(left[i], right[i]);

        double l = left[i];
        double r = right[i];
        chain.processSample(l, r);
        outputMeter.push(l, r, true);

        const double limiterDb = readGainTaps(blockMinima);
        // Averaged only while there is signal, so pauses do not pull it towards zero.
        if (std::abs(l) + std::abs(r) > 1e-4)
            averageLimiterGrDb = averageGrCoef * averageLimiterGrDb - limiterDb * (1.0 - averageGrCoef);

        correlationLR = c * correlationLR + (1.0 - c) * l * r;
        correlationLL = c * correlationLL + (1.0 - c) * l * l;
        correlationRR = c * correlationRR + (1.0 - c) * r * r;

        if (compare)
        {
            // The unprocessed input, delayed by exactly the reported latency.
            left[i] = dryLeft * matchGain;
            right[i] = dryRight * matchGain;
        }
        else
        {
            left[i] = static_cast<float>(l);
            right[i] = static_cast<float>(r);
        }
    }
}

void DravonAudioProcessor::updateMatchGain(int numSamples) noexcept
{
    // The unprocessed signal follows the master's short-term loudness with a 1.5 s glide,
    // so the compare judges the processing, not the level.
    const double inShortTerm = inputMeter.shortTermLufs;
    const double outShortTerm = outputMeter.shortTermLufs;
    if (inShortTerm <= -60.0 || outShortTerm <= -60.0)
        return;
    const double target = std::clamp(outShortTerm - inShortTerm, -30.0, 30.0);
    const double glide = std::exp(-static_cast<double>(numSamples) / (1.5 * currentSampleRate.load()));
    matchGainDb = target + glide * (matchGainDb - target);
}

void DravonAudioProcessor::publishMeters(int numSamples) noexcept
{
    const double tp = linearToDb(outputMeter.truePeakMax);
    truePeakHoldDb = std::max(truePeakHoldDb, tp);

    meters.outMomentary = static_cast<float>(outputMeter.momentaryLufs);
    meters.outShortTerm = static_cast<float>(outputMeter.shortTermLufs);
    meters.inShortTerm = static_cast<float>(inputMeter.shortTermLufs);
    meters.truePeakMax = static_cast<float>(truePeakHoldDb);
    meters.limiterGr = static_cast<float>(blockMinima.limiter);
    meters.glueGr = static_cast<float>(blockMinima.glue);
    for (int b = 0; b < 3; ++b)
        meters.bandGr[b] = static_cast<float>(blockMinima.band[b]);
    meters.averageLimiterGr = static_cast<float>(averageLimiterGrDb);
    meters.correlation = static_cast<float>(correlationLR / std::sqrt(std::max(correlationLL * correlationRR, 1e-12)));
    meters.secondsMeasured = static_cast<float>(outputMeter.getSecondsMeasured());
    meters.clipCount = clipCount;

    // Integrated loudness about every 0.1 s and loudness range about every 0.5 s: both
    // walk the meter's histograms, too much work for every block.
    ++integratedBlockCount;
    const auto refreshEvery =
        std::max(static_cast<std::int32_t>(currentSampleRate.load() * 0.1 / static_cast<double>(numSamples)), 1);
    if (integratedBlockCount < refreshEvery)
        return;
    integratedBlockCount = 0;
    meters.outIntegrated = static_cast<float>(outputMeter.getIntegratedLoudness());
    if (++lraUpdateCount >= 5)
    {
        lraUpdateCount = 0;
        meters.loudnessRange = static_cast<float>(outputMeter.getLoudnessRange());
    }
}

int DravonAudioProcessor::readAnalyserSamples(float* left, float* right, int maxSamples)
{
    return analyserRing.read(left, right, maxSamples);
}

//==============================================================================
juce::AudioProcessorValueTreeState::ParameterLayout DravonAudioProcessor::createParameterLayout()
{
    return ::createParameterLayout();
}

ChainSettings DravonAudioProcessor::getChainSettings() const noexcept { return parameterBridge.getChainSettings(); }

AssistChoices DravonAudioProcessor::getAssistChoices() const
{
    auto choices = parameterBridge.getAssistChoices();
    if (const auto slot = getReference())
    {
        choices.hasReference = slot->analysis.valid;
        choices.reference = slot->analysis;
    }
    return choices;
}

void DravonAudioProcessor::setParameterValue(const juce::String& parameterID, float plainValue)
{
    parameterBridge.setParameterValue(parameterID, plainValue);
}

void DravonAudioProcessor::applyMasterResult(const ChainSettings& plan) { parameterBridge.applyMasterResult(plan); }

//==============================================================================
std::shared_ptr<TrackSlot> DravonAudioProcessor::getSong() const
{
    const std::lock_guard<std::mutex> lock(trackLock);
    return song;
}

std::shared_ptr<TrackSlot> DravonAudioProcessor::getReference() const
{
    const std::lock_guard<std::mutex> lock(trackLock);
    return reference;
}

//==============================================================================
void DravonAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    PluginState::Extras extras;
    if (const auto loaded = getSong())
        extras.songPath = loaded->path;
    if (const auto loaded = getReference())
        extras.referencePath = loaded->path;
    {
        const std::lock_guard<std::mutex> lock(reportLock);
        extras.hasReport = hasReport;
        extras.report = lastReport;
    }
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
        loadTrack(*restored->song, LoadKind::restoredSong);
    if (restored->reference)
        loadTrack(*restored->reference, LoadKind::reference);
    if (restored->report)
    {
        const std::lock_guard<std::mutex> lock(reportLock);
        lastReport = *restored->report;
        hasReport = true;
    }
}

//==============================================================================
void DravonAudioProcessor::auditionReference(const TrackSlot& track, std::uint64_t generation, float* left,
                                             float* right, int numSamples) noexcept
{
    trackPlayer.playReference(track, generation, referencePosition, currentSampleRate.load(), left, right, numSamples);
    // Heard at the master's loudness once that has been measured for a while, else at -14 LUFS.
    double masterLufs = -14.0;
    if (outputMeter.getSecondsMeasured() > 5.0)
    {
        const double integrated = outputMeter.getIntegratedLoudness();
        if (integrated > -60.0)
            masterLufs = integrated;
    }
    const double gainDb = std::clamp(masterLufs - track.analysis.integratedLufs, -30.0, 30.0);
    const auto gain = static_cast<float>(std::pow(10.0, gainDb / 20.0));
    for (int i = 0; i < numSamples; ++i)
    {
        left[i] *= gain;
        right[i] *= gain;
    }
}

//==============================================================================
void DravonAudioProcessor::loadSong(const juce::File& file) { loadTrack(file, LoadKind::song); }

void DravonAudioProcessor::loadReference(const juce::File& file) { loadTrack(file, LoadKind::reference); }

void DravonAudioProcessor::loadTrack(const juce::File& file, LoadKind kind)
{
    const bool isReference = kind == LoadKind::reference;
    const auto request = ++(isReference ? referenceLoadRequests : songLoadRequests);
    (isReference ? referenceLoading : songLoading) = true;
    const bool posted = runInBackground([this, file, kind, request] {
        // Whatever happens, the job ends with its loading flag cleared and a message.
        try
        {
            juce::String message;
            auto slot = TrackDecoder(formatManager).decode(file, message, &shuttingDown);
            finishLoad(std::move(slot), message, kind, request);
        }
        catch (...)
        {
            finishLoad({}, "Couldn't read " + file.getFileName(), kind, request);
        }
    });
    // No thread to decode on: the load ends at once with its message and flag cleared.
    if (!posted)
        finishLoad({}, "Not enough memory to load " + file.getFileName(), kind, request);
}

void DravonAudioProcessor::finishLoad(std::shared_ptr<TrackSlot> slot, const juce::String& message, LoadKind kind,
                                      std::uint64_t request)
{
    const bool isReference = kind == LoadKind::reference;
    // A load overtaken by a later choice ends without a trace: the later one reports.
    if (request != (isReference ? referenceLoadRequests : songLoadRequests).load())
        return;
    if (shuttingDown.load())
    {
        (isReference ? referenceLoading : songLoading) = false;
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(reportLock);
        loadMessage = message;
    }
    if (slot != nullptr)
    {
        const auto name = juce::File(slot->path).getFileName();
        try
        {
            installTrack(std::move(slot), kind);
        }
        catch (const std::bad_alloc&)
        {
            const std::lock_guard<std::mutex> lock(reportLock);
            loadMessage = "Not enough memory to load " + name;
        }
    }
    (isReference ? referenceLoading : songLoading) = false;
}

void DravonAudioProcessor::installTrack(std::shared_ptr<TrackSlot> slot, LoadKind kind)
{
    if (kind != LoadKind::reference)
        songPlaying = false;
    const std::lock_guard<std::mutex> lock(trackLock);
    // Room for the replaced slot first, so the install itself cannot fail half-way.
    retiredTracks.reserve(retiredTracks.size() + 1);
    auto& slotInUse = kind == LoadKind::reference ? reference : song;
    if (slotInUse != nullptr)
        retiredTracks.push_back(std::move(slotInUse));
    slotInUse = std::move(slot);
    if (kind == LoadKind::reference)
    {
        ++referenceInstallCount;
        referencePosition = 0.0;
        return;
    }
    ++songInstallCount;
    songSampleRate = slotInUse->sampleRate;
    songPosition = 0.0;
    seekRequest = 0.0;
    if (kind == LoadKind::song)
        songMode = true;
}

void DravonAudioProcessor::clearReference()
{
    referenceAudition = false;
    // The clear is the latest choice: a reference load still running is overtaken and ends
    // without installing or reporting anything.
    ++referenceLoadRequests;
    referenceLoading = false;
    const std::lock_guard<std::mutex> lock(trackLock);
    if (reference != nullptr)
        retiredTracks.push_back(std::move(reference));
    reference.reset();
}

void DravonAudioProcessor::freeRetiredTracks()
{
    // Slots nobody else holds any more are moved out under the lock and freed after it,
    // here on the message thread, so the audio thread's try-lock is never kept waiting.
    std::vector<std::shared_ptr<TrackSlot>> unused;
    {
        const std::lock_guard<std::mutex> lock(trackLock);
        for (auto it = retiredTracks.begin(); it != retiredTracks.end();)
        {
            if (it->use_count() == 1)
            {
                unused.push_back(std::move(*it));
                it = retiredTracks.erase(it);
            }
            else
            {
                ++it;
            }
        }
    }
}

void DravonAudioProcessor::setPlaying(bool play)
{
    if (!play)
    {
        songPlaying = false;
        return;
    }
    const auto loaded = getSong();
    if (loaded == nullptr)
        return;
    songMode = true;
    if (songPosition.load() >= static_cast<double>(loaded->audio.getNumSamples() - 16))
        seekRequest = 0.0;
    songPlaying = true;
}

void DravonAudioProcessor::seekSong(double seconds) { seekRequest = seconds > 0.0 ? seconds : 0.0; }

juce::String DravonAudioProcessor::getLoadMessage() const
{
    const std::lock_guard<std::mutex> lock(reportLock);
    return loadMessage;
}

juce::String DravonAudioProcessor::getExportMessage() const
{
    const std::lock_guard<std::mutex> lock(reportLock);
    return exportMessage;
}

//==============================================================================
void DravonAudioProcessor::exportSong(const juce::File& destination, int bitDepth)
{
    const auto loaded = getSong();
    if (loaded == nullptr || exportState.load() == static_cast<std::int32_t>(BackgroundJobState::running)
        || (bitDepth != 16 && bitDepth != 24))
        return;

    // Never write over the song being rendered, the reference, or a folder.
    const auto referenceTrack = getReference();
    if (destination.isDirectory() || WavExportWriter::isSameFile(destination, juce::File(loaded->path))
        || (referenceTrack != nullptr && WavExportWriter::isSameFile(destination, juce::File(referenceTrack->path))))
    {
        finishExport("Couldn't write " + destination.getFullPathName(), BackgroundJobState::failed);
        return;
    }

    const auto renderSettings = MasterRender::forBitDepth(getChainSettings(), bitDepth);
    exportState = static_cast<std::int32_t>(BackgroundJobState::running);
    exportProgress = 0.0f;
    const bool posted = runInBackground([this, loaded, renderSettings, destination, bitDepth] {
        try
        {
            runExport(loaded, renderSettings, destination, bitDepth);
        }
        catch (...)
        {
            finishExport("Couldn't write " + destination.getFullPathName(), BackgroundJobState::failed);
        }
    });
    if (!posted)
        finishExport("Couldn't write " + destination.getFullPathName(), BackgroundJobState::failed);
}

void DravonAudioProcessor::runExport(std::shared_ptr<TrackSlot> songToRender, ChainSettings renderSettings,
                                     juce::File destination, int bitDepth)
{
    juce::AudioBuffer<float> master;
    const auto result = MasterRender::render(*songToRender, renderSettings, master, &shuttingDown, &exportProgress);
    if (shuttingDown.load())
    {
        // Cancelled: no file, the message stays as it was.
        exportState = static_cast<std::int32_t>(BackgroundJobState::failed);
        return;
    }
    if (!result.complete
        || !WavExportWriter::write(destination, master.getReadPointer(0), master.getReadPointer(1),
                                   master.getNumSamples(), songToRender->sampleRate, bitDepth))
    {
        finishExport("Couldn't write " + destination.getFullPathName(), BackgroundJobState::failed);
        return;
    }
    finishExport("Exported " + destination.getFileName() + ": " + formatOneDecimal(result.integratedLufs) + " LUFS, "
                     + formatOneDecimal(result.truePeakDbtp) + " dBTP, " + juce::String(bitDepth) + "-bit",
                 BackgroundJobState::finished);
}

void DravonAudioProcessor::finishExport(const juce::String& message, BackgroundJobState state)
{
    {
        // The text is in place before the state that announces it.
        const std::lock_guard<std::mutex> lock(reportLock);
        exportMessage = message;
    }
    exportState = static_cast<std::int32_t>(state);
    exportProgress = 1.0f;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new DravonAudioProcessor(); }
