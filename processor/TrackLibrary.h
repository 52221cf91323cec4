#pragma once

#include "processor/JobPool.h"
#include "processor/JobStatus.h"
#include "processor/LoadedTracks.h"
#include "processor/TrackSlot.h"
#include "processor/TransportState.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The loaded song and reference: decoding files in the background, installing the result,
// and retiring replaced tracks until the message thread frees them. The audio thread only
// ever tries the track lock and copies the pointers, and never frees a track: a replaced one
// waits in the retire list until nobody else holds it.
class TrackLibrary
{
public:
    enum class Kind
    {
        song,
        restoredSong, // from a saved state: installed without leaving the live input
        reference
    };

    // The tracks one audio block works with; empty when the lock was busy. The generations
    // change with every install, so the player knows a new track from the one it played.
    struct BlockTracks
    {
        std::shared_ptr<TrackSlot> song, reference;
        std::uint64_t songGeneration = 0, referenceGeneration = 0;
    };

    TrackLibrary(TransportState& transport, JobStatus& jobs, JobPool& pool);

    //==============================================================================
    // Message thread.

    // Decodes and analyses a file in the background, then installs it. When several loads
    // overlap, the file chosen last wins.
    void load(const juce::File& file, Kind kind);

    // Retires the reference; a reference load still running is overtaken.
    void clearReference();

    // Puts a decoded track in place: a song stops playback and starts from its beginning (and
    // switches to the song unless restored); a reference starts from its beginning.
    void install(std::shared_ptr<TrackSlot> slot, Kind kind);

    // Called with each decoded track just before it is put in place (on the thread that
    // installs it), so that whatever the audio thread needs for it can be readied first.
    void setInstallListener(std::function<void(const TrackSlot&, Kind)> listener);

    // Frees retired tracks that nobody else holds any more.
    void freeRetiredTracks();

    std::shared_ptr<TrackSlot> getSong() const;
    std::shared_ptr<TrackSlot> getReference() const;
    LoadedTracks getSongAndReference() const;

    // Why the last load failed; empty after a load that worked.
    juce::String getLoadMessage() const;

    // The count of load results (JobStatus::loadResults) with the message of the last one,
    // read together.
    std::uint32_t copyLoadResult(juce::String& message) const;

    std::size_t getNumRetiredTracks() const;

    //==============================================================================
    // Audio thread: one try of the track lock.
    BlockTracks tryTakeForBlock() const noexcept;

private:
    void finishLoad(std::shared_ptr<TrackSlot> slot, const juce::String& message, Kind kind, std::uint64_t request);
    void setLoadMessage(const juce::String& message);
    // Stores the message of a finished load and counts the result.
    void reportLoadResult(const juce::String& message);
    std::atomic<bool>& loadingFlag(Kind kind) noexcept;
    std::atomic<std::uint64_t>& loadRequests(Kind kind) noexcept;

    TransportState& transport;
    JobStatus& jobs;
    JobPool& pool;
    juce::AudioFormatManager formatManager;

    mutable std::mutex trackLock;
    std::shared_ptr<TrackSlot> song, reference;
    std::vector<std::shared_ptr<TrackSlot>> retiredTracks;
    std::uint64_t songInstallCount = 0, referenceInstallCount = 0; // under trackLock

    // Load requests, message thread: a finished load installs only when it is the latest.
    std::atomic<std::uint64_t> songLoadRequests { 0 }, referenceLoadRequests { 0 };

    mutable std::mutex messageLock;
    juce::String loadMessage;
    std::function<void(const TrackSlot&, Kind)> installListener; // set once, before any load
};
