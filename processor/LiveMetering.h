#pragma once

#include "engine/chain/MasteringChain.h"
#include "engine/measure/LoudnessMeter.h"
#include "processor/MeterReadings.h"

#include <atomic>
#include <cmath>
#include <cstdint>

// The meters of the live audio road: loudness of the chain input and of the processed
// output, clips at the chain input, the output's true-peak hold, stereo correlation and the
// stages' gain reduction, published into MeterReadings after every block. The audio thread
// alone runs it; other threads only request a reset and read the published values.
class LiveMetering
{
public:
    explicit LiveMetering(MeterReadings& published) noexcept : readings(published) {}

    // Message thread, while processing is suspended. Leaves the measurements themselves
    // alone: only a reset starts them afresh.
    void prepare(double sampleRate);

    // Any thread: the next block starts the loudness, peak, clip and average measurements
    // from zero.
    void requestReset() noexcept { resetRequested = true; }
    bool isResetPending() const noexcept { return resetRequested.load(); }

    //==============================================================================
    // Audio thread, for each block in this order.

    // Takes a pending reset request and starts the block's gain-reduction minima.
    void beginBlock() noexcept;

    // The chain input: its loudness, and clips (a run of near-full-scale samples counts
    // once, on its third sample; a run may go on across blocks).
    void meterInput(const float* left, const float* right, int numSamples) noexcept;

    // A processed block, read after the chain has run it, with the limiter's gain after each
    // sample (the compressors' deepest reductions are read from the chain).
    void meterOutput(const double* left, const double* right, const double* limiterGains, int numSamples,
                     const MasteringChain& chain) noexcept;

    // Publishes the block's readings; integrated loudness about every 0.1 s and loudness
    // range about every 0.5 s.
    void publish(int numSamples, double sampleRate) noexcept;

    //==============================================================================
    double inputShortTermLufs() const noexcept { return inputMeter.shortTermLufs; }
    double outputShortTermLufs() const noexcept { return outputMeter.shortTermLufs; }

    // The loudness a reference is heard at: the master's integrated loudness once it has been
    // measured for more than five seconds (and is above -60 LUFS), else -14 LUFS.
    double referenceLevelLufs() const noexcept;

    // Blocks published since integrated loudness was last refreshed.
    std::int32_t getBlocksSinceIntegratedRefresh() const noexcept { return integratedBlockCount; }

private:
    struct BlockMinima
    {
        double limiter = 0.0, glue = 0.0, band[3] { 0.0, 0.0, 0.0 };
    };

    MeterReadings& readings;
    std::atomic<bool> resetRequested { false };

    LoudnessMeter outputMeter;
    LoudnessMeter inputMeter;

    std::int32_t integratedBlockCount = 0, lraUpdateCount = 0;
    double averageLimiterGrDb = 0.0;
    double correlationLR = 0.0, correlationLL = 1e-9, correlationRR = 1e-9;
    double correlationCoef = 0.0, averageGrCoef = 0.0;
    double truePeakHoldDb = -200.0;
    std::int32_t clipRun = 0, clipCount = 0;
    BlockMinima blockMinima;
};
