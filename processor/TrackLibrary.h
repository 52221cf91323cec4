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
//
// The audio thread keeps the tracks of its last block: when its try of the lock fails, it
// plays on with them instead of falling back to the live input for that block. It swaps them
// for the installed ones only while it holds the lock, so the retire sweep (under the same
// lock) always sees its copies and never leaves it the last owner of a track.
class TrackLibrary
{
public:
    enum class Kind
    {
        song,
        restoredSong, // from a saved state: installed without leaving the live input
        reference
    };

    // The tracks one audio block works with. The generations change with every install, so
    // the player knows a new track from the one it played.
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

    // Holds the track lock as every reader off the audio thread does (tests hold it to make
    // the audio thread's try fail). Every such wait for the lock is counted.
    std::unique_lock<std::mutex> lockTracks() const;
    std::uint64_t getLockAcquisitions() const noexcept { return lockAcquisitions.load(); }

    // Drops the audio thread's copies, so that tracks replaced meanwhile can be freed while
    // no audio runs. Only while processing is suspended (releaseResources).
    void releaseBlockTracks();

    //==============================================================================
    // Audio thread, once per block: one try of the track lock. With the lock, the installed
    // tracks; without it, the tracks of the previous block. The copies stay held until the
    // next block that gets the lock, so nothing is ever released here outside the lock.
    const BlockTracks& tracksForBlock() noexcept;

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
    mutable std::atomic<std::uint64_t> lockAcquisitions { 0 };
    std::shared_ptr<TrackSlot> song, reference;
    std::vector<std::shared_ptr<TrackSlot>> retiredTracks;
    std::uint64_t songInstallCount = 0, referenceInstallCount = 0; // under trackLock
    // The audio thread's copies; replaced only under trackLock.
    BlockTracks blockTracks;

    // Load requests, message thread: a finished load installs only when it is the latest.
    std::atomic<std::uint64_t> songLoadRequests { 0 }, referenceLoadRequests { 0 };

    mutable std::mutex messageLock;
    juce::String loadMessage;
    std::function<void(const TrackSlot&, Kind)> installListener; // set once, before any load
};
