#include "engine/planner/FinalCheckAhead.h"

#include "engine/planner/MasterItMeasurements.h"
#include "engine/planner/MasterItProgress.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <system_error>
#include <thread>

namespace
{
constexpr unsigned minimumCores = 6;                                // two three-stage renders side by side
constexpr double nanKey = std::numeric_limits<double>::quiet_NaN(); // matches no entry
constexpr std::chrono::milliseconds cancelPollTime { 10 };
} // namespace

FinalCheckAhead::FinalCheckAhead(const std::vector<float>& leftBuffer, const std::vector<float>& rightBuffer,
                                 double rate, const std::atomic<bool>* cancelFlag)
    : left(leftBuffer), right(rightBuffer), sampleRate(rate), cancel(cancelFlag),
      enabled(std::thread::hardware_concurrency() >= minimumCores)
{
}

FinalCheckAhead::~FinalCheckAhead() { abandonAll(); }

void FinalCheckAhead::start(const ChainSettings& settings, double pushDb)
{
    if (!enabled || find(pushDb, settings.clipperAmount) != nullptr)
        return;
    Entry entry;
    entry.pushDb = pushDb;
    entry.clipper = settings.clipperAmount;
    entry.abandon = std::make_unique<std::atomic<bool>>(false);
    const std::atomic<bool>* abandon = entry.abandon.get();
    try
    {
        entry.result = std::async(std::launch::async, [this, settings, pushDb, abandon] {
            return measureOutputStage(left, right, sampleRate, settings, pushDb, true, abandon);
        });
    }
    catch (const std::system_error&)
    {
        return; // no thread to spare: the final check renders on its own later
    }
    entries.push_back(std::move(entry));
    ++started;
}

void FinalCheckAhead::keepOnly(double pushDb, double clipper)
{
    for (Entry& entry : entries)
        if (!(entry.pushDb == pushDb && entry.clipper == clipper))
            entry.abandon->store(true);
    for (Entry& entry : entries)
        if (entry.abandon->load() && entry.result.valid())
            entry.result.wait();
    entries.erase(std::remove_if(entries.begin(), entries.end(), [](const Entry& e) { return e.abandon->load(); }),
                  entries.end());
}

void FinalCheckAhead::abandonAll() { keepOnly(nanKey, nanKey); }

bool FinalCheckAhead::take(const ChainSettings& settings, OutputMeasurement& measurement)
{
    Entry* entry = find(settings.pushDb, settings.clipperAmount);
    if (entry == nullptr)
        return false;
    // The check watches only its own abandon flag: the wait watches the run's cancel, so a
    // cancel is answered within a poll, not at the end of a whole-song render.
    while (!isCancelled(cancel))
    {
        if (entry->result.wait_for(cancelPollTime) != std::future_status::ready)
            continue;
        bool measured = true;
        try
        {
            measurement = entry->result.get();
        }
        catch (...)
        {
            measured = false; // the caller renders the check on its own
        }
        entry->abandon->store(true); // consumed
        abandonAll();
        return measured;
    }
    abandonAll();
    return false;
}

FinalCheckAhead::Entry* FinalCheckAhead::find(double pushDb, double clipper)
{
    for (Entry& entry : entries)
        if (entry.pushDb == pushDb && entry.clipper == clipper && !entry.abandon->load())
            return &entry;
    return nullptr;
}
