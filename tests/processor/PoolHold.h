#pragma once

// Keeps every thread of the processor's pool busy until released (the pool has one thread per
// logical processor), so that a Master It run posted meanwhile waits in the queue: it stays in
// progress for as long as the test needs, however slow or busy the machine.

#include "processor/DravonAudioProcessor.h"
#include "tests/processor/HeldJobs.h"

#include <functional>
#include <utility>

class PoolHold : public HeldJobs
{
public:
    explicit PoolHold(DravonAudioProcessor& p)
        : HeldJobs([&p](std::function<void()> job) { p.runInBackground(std::move(job)); },
                   juce::SystemStats::getNumCpus())
    {
    }
};
