#include "processor/MasterItJob.h"

#include "engine/measure/SongAnalysis.h"
#include "engine/planner/MasterIt.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <stdexcept>

namespace
{
// An invalid result whose warning explains the failure; the warning is left out when even
// that small allocation fails, so this never throws.
MasterResult failedResult(const char* text) noexcept
{
    MasterResult result;
    try
    {
        result.warnings.emplace_back(text);
    }
    catch (...)
    {
    }
    return result;
}

// The user waits for the plan: its renders use every core of the machine.
ParallelWork workers() noexcept { return ParallelWork::forThisMachine(); }
} // namespace

MasterResult MasterItJob::run(const MasterItProgress& progress, const std::atomic<bool>* cancel,
                              juce::String& failure) const noexcept
{
    const char* failureText = nullptr;
    try
    {
        return plan(progress, cancel);
    }
    catch (const std::bad_alloc&)
    {
        failureText = outOfMemoryText();
    }
    catch (...)
    {
        failureText = errorText();
    }
    try
    {
        failure = failureText;
    }
    catch (...)
    {
    }
    return failedResult(failureText);
}

MasterResult MasterItJob::plan(const MasterItProgress& progress, const std::atomic<bool>* cancel) const
{
    // A run cancelled before it began (the processor going away) plans nothing.
    if (isCancelled(cancel))
        return {};

    if (useSong)
    {
        if (song == nullptr || song->audio.getNumChannels() < 1)
            throw std::logic_error("no song to plan");
        // The planner reads vectors; the slot's buffer stays untouched for the player.
        const int n = song->audio.getNumSamples();
        const float* songLeft = song->audio.getReadPointer(0);
        const float* songRight = song->audio.getReadPointer(song->audio.getNumChannels() > 1 ? 1 : 0);
        const std::vector<float> songL(songLeft, songLeft + n);
        const std::vector<float> songR(songRight, songRight + n);
        return runMasterIt(songL, songR, song->sampleRate, song->analysis, choices, progress, cancel, workers());
    }

    if (left == nullptr || right == nullptr)
        throw std::logic_error("no capture to plan");
    const auto count = static_cast<std::int64_t>(std::min(left->size(), right->size()));
    // Twelve minutes of capture take a long while to measure: the shut-down flag stops it, so a
    // closing host is not kept waiting.
    const SongAnalysis analysis = analyseSong(left->data(), right->data(), count, sampleRate, cancel);
    if (isCancelled(cancel))
        return {};
    return runMasterIt(*left, *right, sampleRate, analysis, choices, progress, cancel, workers());
}
