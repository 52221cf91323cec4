#include "processor/AnalyserRing.h"

#include <algorithm>

AnalyserRing::AnalyserRing()
    : leftSamples(static_cast<std::size_t>(capacity), 0.0f), rightSamples(static_cast<std::size_t>(capacity), 0.0f)
{
}

void AnalyserRing::requestReset() noexcept
{
    // The writer is idle here, so its count is settled: everything up to it is old.
    resetMark = samplesWritten.load();
}

void AnalyserRing::resetTo(int position) noexcept
{
    fifo.reset();
    fifo.finishedWrite(position);
    fifo.finishedRead(position);
    resetMark = -1;
    samplesTaken = samplesWritten.load();
}

void AnalyserRing::write(const float* left, const float* right, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    int written = 0;
    {
        // The scope publishes the new write index only after both copies are done.
        const auto scope = fifo.write(numSamples);
        if (scope.blockSize1 > 0)
        {
            std::copy_n(left, scope.blockSize1, leftSamples.data() + scope.startIndex1);
            std::copy_n(right, scope.blockSize1, rightSamples.data() + scope.startIndex1);
        }
        if (scope.blockSize2 > 0)
        {
            std::copy_n(left + scope.blockSize1, scope.blockSize2, leftSamples.data() + scope.startIndex2);
            std::copy_n(right + scope.blockSize1, scope.blockSize2, rightSamples.data() + scope.startIndex2);
        }
        written = scope.blockSize1 + scope.blockSize2;
    }
    samplesWritten += written;
}

void AnalyserRing::honourResetRequest() noexcept
{
    const auto mark = resetMark.exchange(-1);
    if (mark < 0)
        return;
    // Samples up to the mark are in the ring or already taken (the count never runs ahead
    // of what the ring has published), so the difference is at most what is ready.
    const auto old = std::clamp<std::int64_t>(mark - samplesTaken, 0, fifo.getNumReady());
    fifo.finishedRead(static_cast<int>(old));
    samplesTaken += old;
}

int AnalyserRing::read(float* left, float* right, int maxSamples) noexcept
{
    honourResetRequest();
    if (maxSamples <= 0)
        return 0;

    const int count = [&] {
        // The scope publishes the new read index only after both copies are done.
        const auto scope = fifo.read(maxSamples);
        if (scope.blockSize1 > 0)
        {
            std::copy_n(leftSamples.data() + scope.startIndex1, scope.blockSize1, left);
            std::copy_n(rightSamples.data() + scope.startIndex1, scope.blockSize1, right);
        }
        if (scope.blockSize2 > 0)
        {
            std::copy_n(leftSamples.data() + scope.startIndex2, scope.blockSize2, left + scope.blockSize1);
            std::copy_n(rightSamples.data() + scope.startIndex2, scope.blockSize2, right + scope.blockSize1);
        }
        return scope.blockSize1 + scope.blockSize2;
    }();
    samplesTaken += count;
    return count;
}

int AnalyserRing::discard() noexcept
{
    honourResetRequest();
    const int count = fifo.getNumReady();
    fifo.finishedRead(count);
    samplesTaken += count;
    return count;
}
