#include "processor/TrackLibrary.h"

#include "processor/TrackDecoder.h"

#include <new>

TrackLibrary::TrackLibrary(TransportState& sharedTransport, JobStatus& sharedJobs, JobPool& jobPool)
    : transport(sharedTransport), jobs(sharedJobs), pool(jobPool)
{
    formatManager.registerBasicFormats();
}

std::atomic<bool>& TrackLibrary::loadingFlag(Kind kind) noexcept
{
    return kind == Kind::reference ? jobs.referenceLoading : jobs.songLoading;
}

std::atomic<std::uint64_t>& TrackLibrary::loadRequests(Kind kind) noexcept
{
    return kind == Kind::reference ? referenceLoadRequests : songLoadRequests;
}

void TrackLibrary::load(const juce::File& file, Kind kind)
{
    const auto request = ++loadRequests(kind);
    loadingFlag(kind) = true;
    const bool posted = pool.addJob([this, file, kind, request] {
        // Whatever happens, the job ends with its loading flag cleared and a message.
        try
        {
            juce::String message;
            const TrackDecoder decoder(formatManager);
            auto slot = kind == Kind::reference ? decoder.decodeReference(file, message, &jobs.shuttingDown)
                                                : decoder.decode(file, message, &jobs.shuttingDown);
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

void TrackLibrary::finishLoad(std::shared_ptr<TrackSlot> slot, const juce::String& message, Kind kind,
                              std::uint64_t request)
{
    // A load overtaken by a later choice ends without a trace: the later one reports.
    if (request != loadRequests(kind).load())
        return;
    if (jobs.shuttingDown.load())
    {
        loadingFlag(kind) = false;
        return;
    }
    setLoadMessage(message);
    auto result = message;
    if (slot != nullptr)
    {
        const auto name = juce::File(slot->path).getFileName();
        try
        {
            install(std::move(slot), kind);
        }
        catch (const std::bad_alloc&)
        {
            result = "Not enough memory to load " + name;
        }
    }
    // Counted once the track is in place, so a poll that sees the count has the track too.
    reportLoadResult(result);
    loadingFlag(kind) = false;
}

void TrackLibrary::setInstallListener(std::function<void(const TrackSlot&, Kind)> listener)
{
    installListener = std::move(listener);
}

void TrackLibrary::install(std::shared_ptr<TrackSlot> slot, Kind kind)
{
    if (installListener && slot != nullptr)
        installListener(*slot, kind);
    if (kind != Kind::reference)
        transport.songPlaying = false;
    const auto lock = lockTracks();
    // Room for the replaced slot first, so the install itself cannot fail half-way.
    retiredTracks.reserve(retiredTracks.size() + 1);
    auto& slotInUse = kind == Kind::reference ? reference : song;
    if (slotInUse != nullptr)
        retiredTracks.push_back(std::move(slotInUse));
    slotInUse = std::move(slot);
    if (kind == Kind::reference)
    {
        ++referenceInstallCount;
        transport.referencePosition = 0.0;
        return;
    }
    ++songInstallCount;
    transport.songSampleRate = slotInUse->sampleRate;
    transport.songPosition = 0.0;
    transport.seekRequest = 0.0;
    if (kind == Kind::song)
        transport.songMode = true;
}

void TrackLibrary::clearReference()
{
    transport.referenceAudition = false;
    // The clear is the latest choice: a reference load still running is overtaken and ends
    // without installing or reporting anything.
    ++referenceLoadRequests;
    jobs.referenceLoading = false;
    const auto lock = lockTracks();
    if (reference != nullptr)
        retiredTracks.push_back(std::move(reference));
    reference.reset();
}

void TrackLibrary::freeRetiredTracks()
{
    // Slots nobody else holds any more are moved out under the lock and freed after it,
    // here on the message thread, so the audio thread's try-lock is never kept waiting.
    std::vector<std::shared_ptr<TrackSlot>> unused;
    {
        const auto lock = lockTracks();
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

std::shared_ptr<TrackSlot> TrackLibrary::getSong() const
{
    const auto lock = lockTracks();
    return song;
}

std::shared_ptr<TrackSlot> TrackLibrary::getReference() const
{
    const auto lock = lockTracks();
    return reference;
}

LoadedTracks TrackLibrary::getSongAndReference() const
{
    const auto lock = lockTracks();
    return { song, reference };
}

const TrackLibrary::BlockTracks& TrackLibrary::tracksForBlock() noexcept
{
    const std::unique_lock<std::mutex> lock(trackLock, std::try_to_lock);
    if (lock.owns_lock())
    {
        // The copies replaced here are still held by song, reference or the retire list
        // (the sweep keeps every track the audio thread holds), so this frees nothing.
        blockTracks.song = song;
        blockTracks.reference = reference;
        blockTracks.songGeneration = songInstallCount;
        blockTracks.referenceGeneration = referenceInstallCount;
    }
    return blockTracks;
}

void TrackLibrary::releaseBlockTracks()
{
    const auto lock = lockTracks();
    blockTracks.song.reset();
    blockTracks.reference.reset();
}

std::unique_lock<std::mutex> TrackLibrary::lockTracks() const
{
    ++lockAcquisitions;
    return std::unique_lock<std::mutex>(trackLock);
}

void TrackLibrary::setLoadMessage(const juce::String& message)
{
    const std::lock_guard<std::mutex> lock(messageLock);
    loadMessage = message;
}

void TrackLibrary::reportLoadResult(const juce::String& message)
{
    const std::lock_guard<std::mutex> lock(messageLock);
    loadMessage = message;
    ++jobs.loadResults;
}

std::uint32_t TrackLibrary::copyLoadResult(juce::String& message) const
{
    const std::lock_guard<std::mutex> lock(messageLock);
    message = loadMessage;
    return jobs.loadResults.load();
}

juce::String TrackLibrary::getLoadMessage() const
{
    const std::lock_guard<std::mutex> lock(messageLock);
    return loadMessage;
}

std::size_t TrackLibrary::getNumRetiredTracks() const
{
    const auto lock = lockTracks();
    return retiredTracks.size();
}
