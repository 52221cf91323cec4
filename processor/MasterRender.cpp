/*
 * Renders a whole song offline through a private, heap-allocated mastering chain and measures the
 * output as it is produced. A song with no channels, a failed chain prepare, a failed allocation
 * or a cancel each return an incomplete Result. The render covers the song plus the chain's delay,
 * feeding silence past the end and dropping the first latency samples, so output sample k lines up
 * with input sample k.
 */
#include "processor/MasterRender.h"

#include "engine/chain/MasteringChain.h"
#include "engine/measure/LoudnessMeter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>

ChainSettings MasterRender::forBitDepth(ChainSettings settings, int bitDepth) noexcept
{
    // Dither for a longer word would be rounded away by the 16-bit file, leaving plain
    // truncation distortion: a 16-bit file is always dithered for 16 bits.
    if (bitDepth == 16)
        settings.ditherBits = 16;
    return settings;
}

MasterRender::Result MasterRender::render(const TrackSlot& song, const ChainSettings& settings,
                                          juce::AudioBuffer<float>& output, const std::atomic<bool>* cancel,
                                          std::atomic<float>* progress)
{
    Result result;
    const int n = song.audio.getNumSamples();
    if (song.audio.getNumChannels() < 1)
        return result;

    // The chain is large (delay lines, oversamplers, Space buffers): on the heap.
    std::unique_ptr<MasteringChain> chain;
    LoudnessMeter meter;
    try
    {
        chain = std::make_unique<MasteringChain>();
        chain->setSettings(settings, true);
        // A chain that cannot prepare at this rate yields an incomplete result.
        if (!chain->prepare(song.sampleRate))
            return result;
        meter.prepare(song.sampleRate);
        meter.measurePeaks = true;
        output.setSize(2, n, false, false, false);
    }
    catch (const std::bad_alloc&)
    {
        return result;
    }

    const std::int64_t latency = chain->getLatencySamples() + MasteringChain::oversamplingLatencySamples;
    // For example, with n = 100000 and a latency of 64, 100064 samples are rendered; rendered
    // sample i + 64 becomes output sample i.
    const std::int64_t total = n + latency;
    const float* in[2] = { song.audio.getReadPointer(0),
                           song.audio.getReadPointer(std::min(1, song.audio.getNumChannels() - 1)) };
    float* out[2] = { output.getWritePointer(0), output.getWritePointer(1) };
    constexpr std::int64_t block = 4096;
    // Two 4096-sample blocks on the stack, 64 KiB in all.
    double left[block], right[block];
    for (std::int64_t start = 0; start < total; start += block)
    {
        if (cancel != nullptr && cancel->load())
            return result;
        const std::int64_t count = std::min(block, total - start);
        for (std::int64_t k = 0; k < count; ++k)
        {
            const std::int64_t i = start + k;
            // Past the song's end, zeros flush the chain's delay.
            left[k] = i < n ? static_cast<double>(in[0][i]) : 0.0;
            right[k] = i < n ? static_cast<double>(in[1][i]) : 0.0;
        }
        chain->processBlock(left, right, static_cast<int>(count));
        for (std::int64_t k = 0; k < count; ++k)
        {
            const std::int64_t i = start + k;
            if (i < latency)
                continue;
            out[0][i - latency] = static_cast<float>(left[k]);
            out[1][i - latency] = static_cast<float>(right[k]);
            // Only kept samples are measured, so the dropped delay adds no loudness.
            meter.push(left[k], right[k], true);
        }
        // start steps in 4096s, so this fires every 16 blocks.
        if (progress != nullptr && start % 65536 == 0)
            *progress = static_cast<float>(static_cast<double>(start) / static_cast<double>(total));
    }

    result.complete = true;
    result.integratedLufs = meter.getIntegratedLoudness();
    const double peak = meter.truePeakMax;
    // The same conversion as elsewhere: zero peak gives -150 dB, as does anything below it.
    result.truePeakDbtp = peak > 0.0 ? std::max(20.0 * std::log10(peak), -150.0) : -150.0;
    return result;
}
