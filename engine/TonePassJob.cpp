#include "TonePassJob.h"

#include "MasterItProgress.h"
#include "MasteringChain.h"
#include "ScopedFlushDenormals.h"

#include <memory>

bool TonePassJob::run() const
{
    const ScopedFlushDenormals flushDenormals;
    auto chain = std::make_unique<MasteringChain>();
    chain->setSettings(settings, true);
    chain->prepare(sampleRate);

    for (std::int64_t i = 0; i < n; ++i)
    {
        if (i % cancelPollInterval == 0 && isCancelled(cancel))
            return false;
        const auto index = static_cast<size_t>(i);
        double left = inLeft[index];
        double right = inRight[index];
        chain->processSample(left, right, true);
        outLeft[index] = static_cast<float>(left);
        outRight[index] = static_cast<float>(right);
    }
    return true;
}
