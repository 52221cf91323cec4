#include "processor/AnalyserRing.h"

#include <algorithm>

AnalyserRing::AnalyserRing() = default;

void AnalyserRing::reset()
{
    leftSamples.assign(capacity, 0.0f);
    rightSamples.assign(capacity, 0.0f);
    fifo.reset();
}

void AnalyserRing::resetTo(int position) noexcept
{
    fifo.reset();
    fifo.finishedWrite(position);
    fifo.finishedRead(position);
}

void AnalyserRing::write(const float* left, const float* right, int numSamples) noexcept
{
    if (leftSamples.size() != static_cast<std::size_t>(capacity) || numSamples <= 0)
        return;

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
}

int AnalyserRing::read(float* left, float* right, int maxSamples) noexcept
{
    if (leftSamples.size() != static_cast<std::size_t>(capacity) || maxSamples <= 0)
        return 0;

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
}
