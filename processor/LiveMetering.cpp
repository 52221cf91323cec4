/*
 * Keeps the audio thread's meters for one live path: input loudness and clip runs, output loudness
 * and true peak, stereo correlation, and the stages' gain reduction, then copies them into the
 * shared readings. Each block runs beginBlock, meterInput, meterOutput and publish in that order.
 * beginBlock clears the per-block minima and carries out any reset requested from another thread
 * through an atomic flag. One-pole smoothers, whose coefficients prepare sets, track correlation
 * (0.3 s) and average limiter reduction (3 s). Integrated loudness and loudness range are
 * refreshed only every few blocks.
 */
#include "processor/LiveMetering.h"

#include <algorithm>

namespace
{
constexpr float clipLevel = 0.9995f; // input samples this close to full scale count as clipped
constexpr double gainFloorDb = -150.0;

double linearToDb(double gain) noexcept
{
    // Zero or negative gain skips log10 and returns the floor. For example, gain 0.5 gives about
    // -6.02 dB, while gain 1e-9 would give -180 dB and is clamped to -150.
    return gain > 0.0 ? std::max(20.0 * std::log10(gain), gainFloorDb) : gainFloorDb;
}
} // namespace

void LiveMetering::prepare(double sampleRate)
{
    outputMeter.prepare(sampleRate);
    inputMeter.prepare(sampleRate);
    // Only the output meter's true peak is ever published, so the input meter skips that work.
    inputMeter.measurePeaks = false;

    // The one-pole coefficient is exp(-1/(tau*fs)). At 48 kHz with tau = 0.3 s it is
    // exp(-1/14400), about 0.99993, and a step reaches about 63% after 0.3 s.
    correlationCoef = std::exp(-1.0 / (0.3 * sampleRate));
    averageGrCoef = std::exp(-1.0 / (3.0 * sampleRate));
}

void LiveMetering::beginBlock() noexcept
{
    // The minima start from 0 dB each block, so the readings show only this block's deepest
    // reduction.
    blockMinima = BlockMinima {};
    // exchange takes and clears the request in one step; a request made after this point waits for
    // the next block.
    if (!resetRequested.exchange(false))
        return;
    inputMeter.reset();
    outputMeter.reset();
    // Starts below the -150 dB floor of linearToDb, so the first publish always replaces it.
    truePeakHoldDb = -200.0;
    clipCount = 0;
    averageLimiterGrDb = 0.0;
}

void LiveMetering::meterInput(const float* left, const float* right, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        inputMeter.push(left[i], right[i], true);
        if (std::abs(left[i]) >= clipLevel || std::abs(right[i]) >= clipLevel)
        {
            // clipRun stops at 3 and is a member, so a run counts exactly once even across blocks.
            // For example, a 5-sample run goes 1, 2, 3 (count +1) and then stays at 3.
            if (clipRun < 3 && ++clipRun == 3)
                ++clipCount;
        }
        else
        {
            clipRun = 0;
        }
    }
}

void LiveMetering::meterOutput(const double* left, const double* right, const double* limiterGains, int numSamples,
                               const MasteringChain& chain) noexcept
{
    const auto& s = chain.settings;
    const double c = correlationCoef;
    for (int i = 0; i < numSamples; ++i)
    {
        const double l = left[i];
        const double r = right[i];
        outputMeter.push(l, r, true);
        const double limiterDb = s.limiterOn ? linearToDb(limiterGains[i]) : 0.0;
        blockMinima.limiter = std::min(blockMinima.limiter, limiterDb);
        // Averaged only while there is signal, so pauses do not pull it towards zero.
        if (std::abs(l) + std::abs(r) > 1e-4)
            averageLimiterGrDb = averageGrCoef * averageLimiterGrDb - limiterDb * (1.0 - averageGrCoef);
        // Smoothed products of the channels; publish turns them into a normalised correlation.
        correlationLR = c * correlationLR + (1.0 - c) * l * r;
        correlationLL = c * correlationLL + (1.0 - c) * l * l;
        correlationRR = c * correlationRR + (1.0 - c) * r * r;
    }
    // The compressors' deepest reductions during the block (the chain starts its record with
    // every block); a stage that is off shows none.
    blockMinima.glue = std::min(blockMinima.glue, s.glueOn ? chain.glueCompressor.deepestReductionDb : 0.0);
    for (std::size_t b = 0; b < 3; ++b)
    {
        const double bandDb = s.multibandOn ? chain.multibandCompressor.bandCompressors[b].deepestReductionDb : 0.0;
        blockMinima.band[b] = std::min(blockMinima.band[b], bandDb);
    }
}

double LiveMetering::referenceLevelLufs() const noexcept
{
    if (outputMeter.getSecondsMeasured() > 5.0)
    {
        const double integrated = outputMeter.getIntegratedLoudness();
        if (integrated > -60.0)
            return integrated;
    }
    return -14.0;
}

void LiveMetering::publish(int numSamples, double sampleRate) noexcept
{
    // The hold keeps the highest output true peak since the last reset.
    const double tp = linearToDb(outputMeter.truePeakMax);
    truePeakHoldDb = std::max(truePeakHoldDb, tp);

    readings.outMomentary = static_cast<float>(outputMeter.momentaryLufs);
    readings.outShortTerm = static_cast<float>(outputMeter.shortTermLufs);
    readings.inShortTerm = static_cast<float>(inputMeter.shortTermLufs);
    readings.truePeakMax = static_cast<float>(truePeakHoldDb);
    readings.limiterGr = static_cast<float>(blockMinima.limiter);
    readings.glueGr = static_cast<float>(blockMinima.glue);
    for (int b = 0; b < 3; ++b)
        readings.bandGr[b] = static_cast<float>(blockMinima.band[b]);
    readings.averageLimiterGr = static_cast<float>(averageLimiterGrDb);
    readings.correlation =
        static_cast<float>(correlationLR / std::sqrt(std::max(correlationLL * correlationRR, 1e-12)));
    readings.secondsMeasured = static_cast<float>(outputMeter.getSecondsMeasured());
    readings.clipCount = clipCount;

    // Both walk the meter's histograms, too much work for every block.
    ++integratedBlockCount;
    const auto refreshEvery =
        std::max(static_cast<std::int32_t>(sampleRate * 0.1 / static_cast<double>(numSamples)), 1);
    if (integratedBlockCount < refreshEvery)
        return;
    integratedBlockCount = 0;
    readings.outIntegrated = static_cast<float>(outputMeter.getIntegratedLoudness());
    // Every fifth integrated refresh, so about every 0.5 s.
    if (++lraUpdateCount >= 5)
    {
        lraUpdateCount = 0;
        readings.loudnessRange = static_cast<float>(outputMeter.getLoudnessRange());
    }
}
