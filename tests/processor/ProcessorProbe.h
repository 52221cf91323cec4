/*
 * Gives tests direct read and write access to the processor's internal audio-thread state: match
 * gain, block size, dry delay, clip count, capture buffers, integrated-block count and the
 * analyser ring. It also lets a test drive the processor's timer callback by hand. Song and
 * reference slots and the retired-track list are only touched while holding the processor's
 * trackLock, so a test that installs a track does not race code that swaps or retires tracks under
 * that lock.
 */
#pragma once

#include "processor/DravonAudioProcessor.h"

#include <memory>

// White-box access to the processor's audio-thread state for the tests.
struct ProcessorProbe
{
    static double matchGainDb(const DravonAudioProcessor& p) { return p.matchGainDb; }
    static std::int32_t maxBlockSize(const DravonAudioProcessor& p) { return p.maxBlockSize; }
    // The dry path's length is read from the left delay buffer only; the right buffer's size is
    // not checked.
    static std::size_t dryDelayLength(const DravonAudioProcessor& p) { return p.dryDelayLeft.size(); }
    static std::int32_t clipCount(const DravonAudioProcessor& p) { return p.clipCount; }
    static const std::vector<float>& captureLeft(const DravonAudioProcessor& p) { return p.captureLeft; }
    static const std::vector<float>& captureRight(const DravonAudioProcessor& p) { return p.captureRight; }
    static std::int32_t integratedBlockCount(const DravonAudioProcessor& p) { return p.integratedBlockCount; }
    static void setMatchGainDb(DravonAudioProcessor& p, double db) { p.matchGainDb = db; }
    static AnalyserRing& ring(DravonAudioProcessor& p) { return p.analyserRing; }

    static void installSong(DravonAudioProcessor& p, std::shared_ptr<TrackSlot> slot)
    {
        const std::lock_guard<std::mutex> lock(p.trackLock);
        p.song = std::move(slot);
    }
    // Runs one timer callback synchronously on the calling thread, so a test can step its work
    // deterministically instead of waiting on a real timer.
    static void tick(DravonAudioProcessor& p) { p.timerCallback(); }
    static int poolJobs(DravonAudioProcessor& p) { return p.pool.getNumJobs(); }
    static std::size_t retiredTracks(DravonAudioProcessor& p)
    {
        const std::lock_guard<std::mutex> lock(p.trackLock);
        return p.retiredTracks.size();
    }
    static bool undoValid(const DravonAudioProcessor& p) { return p.undoState.isValid(); }

    static void installReference(DravonAudioProcessor& p, std::shared_ptr<TrackSlot> slot)
    {
        const std::lock_guard<std::mutex> lock(p.trackLock);
        p.reference = std::move(slot);
    }
};
