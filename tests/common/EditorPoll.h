#pragma once

// What one tick of the editor's poll reads from the processor, through the editor's interface
// only and into memory made beforehand: the meter readings, the transport, capture and job
// states with the result counters, one snapshot of song and reference (the track lock once)
// with the assist choices it implies, and the analyser's samples. Shared by the processor's
// tests and the benchmarks, which hold it to no allocation and one track-lock wait per tick.

#include "engine/planner/AssistChoices.h"
#include "processor/EditorAccess.h"

#include <cstdint>
#include <vector>

struct EditorPollReadings
{
    // Meters.
    float outMomentary = 0, outShortTerm = 0, outIntegrated = 0, loudnessRange = 0, truePeakMax = 0;
    float inShortTerm = 0, limiterGr = 0, glueGr = 0, bandGr[3] {}, averageLimiterGr = 0, correlation = 0;
    float secondsMeasured = 0;
    std::int32_t clipCount = 0;
    // Transport.
    bool songMode = false, songPlaying = false, loopSong = false, compareOriginal = false, referenceAudition = false;
    double songPosition = 0, songSampleRate = 0;
    // Capture and jobs.
    bool listening = false, preparingToListen = false, captureLongEnough = false;
    std::int64_t capturedSamples = 0;
    bool songLoading = false, referenceLoading = false;
    std::int32_t masterItState = 0, exportState = 0;
    float masterItProgress = 0, exportProgress = 0;
    std::uint32_t loadResults = 0, exportResults = 0;
    bool canRevert = false;
    double hostSampleRate = 0;
};

class EditorPoll
{
public:
    static constexpr int pullSize = 16384;

    EditorPoll() : pullLeft(pullSize), pullRight(pullSize) {}

    // One tick: reads every value, takes the snapshot, and reads the analyser up to maxReads
    // times (fewer once it is empty). Returns the samples read.
    int tick(EditorAccess& processor, int maxReads)
    {
        readMeters(processor.getMeterReadings());
        readStates(processor);
        tracks = processor.getSongAndReference();
        choices = processor.getAssistChoices(tracks);

        int total = 0;
        for (int r = 0; r < maxReads; ++r)
        {
            const int n = processor.readAnalyserSamples(pullLeft.data(), pullRight.data(), pullSize);
            if (n <= 0)
                break;
            total += n;
        }
        return total;
    }

    EditorPollReadings readings;
    LoadedTracks tracks;
    AssistChoices choices;
    std::vector<float> pullLeft, pullRight;

private:
    void readMeters(const MeterReadings& m)
    {
        auto& r = readings;
        r.outMomentary = m.outMomentary.load();
        r.outShortTerm = m.outShortTerm.load();
        r.outIntegrated = m.outIntegrated.load();
        r.loudnessRange = m.loudnessRange.load();
        r.truePeakMax = m.truePeakMax.load();
        r.inShortTerm = m.inShortTerm.load();
        r.limiterGr = m.limiterGr.load();
        r.glueGr = m.glueGr.load();
        for (int b = 0; b < 3; ++b)
            r.bandGr[b] = m.bandGr[b].load();
        r.averageLimiterGr = m.averageLimiterGr.load();
        r.correlation = m.correlation.load();
        r.secondsMeasured = m.secondsMeasured.load();
        r.clipCount = m.clipCount.load();
    }

    void readStates(EditorAccess& processor)
    {
        auto& r = readings;
        const auto& t = processor.getTransport();
        r.songMode = t.songMode.load();
        r.songPlaying = t.songPlaying.load();
        r.loopSong = t.loopSong.load();
        r.compareOriginal = t.compareOriginal.load();
        r.referenceAudition = t.referenceAudition.load();
        r.songPosition = t.songPosition.load();
        r.songSampleRate = t.songSampleRate.load();

        const auto& c = processor.getCaptureState();
        r.listening = c.listening.load();
        r.preparingToListen = c.preparing.load();
        r.capturedSamples = c.capturedSamples.load();
        r.captureLongEnough = processor.captureIsLongEnough();

        const auto& j = processor.getJobStatus();
        r.songLoading = j.songLoading.load();
        r.referenceLoading = j.referenceLoading.load();
        r.masterItState = j.masterItState.load();
        r.masterItProgress = j.masterItProgress.load();
        r.exportState = j.exportState.load();
        r.exportProgress = j.exportProgress.load();
        r.loadResults = j.loadResults.load();
        r.exportResults = j.exportResults.load();

        r.canRevert = processor.canRevertMasterIt();
        r.hostSampleRate = processor.getHostSampleRate();
    }
};
