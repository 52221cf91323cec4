#include "engine/space/SpaceReverb.h"

#include <algorithm>
#include <cmath>

namespace
{
// Base delay times of the four lines at room size 0.3; mutually prime-ish so that the
// echoes do not pile up on one period.
constexpr double baseLineSeconds[4] = { 0.0297, 0.0371, 0.0411, 0.0437 };
} // namespace

void SpaceReverb::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    lineSize = static_cast<std::int32_t>(0.25 * sampleRate) + 8;
    for (std::vector<double>& line : lines)
        line.assign(static_cast<std::size_t>(lineSize), 0.0);
    for (std::int32_t& length : lineLength)
        length = std::min(length, lineSize - 2);
    clear();
}

void SpaceReverb::setRoom(double size, double newDamping) noexcept
{
    const double lengthScale = 2.5 * size + 0.25;
    const double decaySeconds = 2.6 * size + 0.15; // time to fall by 60 dB
    for (std::size_t k = 0; k < 4; ++k)
    {
        const double samples = std::trunc(sampleRate * baseLineSeconds[k] * lengthScale);
        const double limited = std::max(8.0, std::min(samples, static_cast<double>(lineSize - 2)));
        lineLength[k] = static_cast<std::int32_t>(limited);
        decay[k] = std::pow(10.0, -3.0 * limited / (sampleRate * decaySeconds));
    }
    damping = std::max(0.0, std::min(newDamping, 0.99));
}

void SpaceReverb::clear() noexcept
{
    for (std::vector<double>& line : lines)
        std::fill(line.begin(), line.end(), 0.0);
    dampState = { 0.0, 0.0, 0.0, 0.0 };
    position = 0;
}

void SpaceReverb::process(double inLeft, double inRight, double& outLeft, double& outRight) noexcept
{
    double out[4];
    for (std::size_t k = 0; k < 4; ++k)
    {
        std::int32_t readAt = position - lineLength[k];
        if (readAt < 0)
            readAt += lineSize;
        out[k] = lines[k][static_cast<std::size_t>(readAt)];
    }

    // Householder feedback: every line gets its own output minus half the sum, a lossless
    // mix that spreads each echo over all four lines.
    const double half = (out[0] + out[1] + out[2] + out[3]) / 2.0;
    for (std::size_t k = 0; k < 4; ++k)
    {
        const double v = (out[k] - half) * decay[k];
        dampState[k] = v + (dampState[k] - v) * damping;
        const double input = (k % 2 == 0) ? inLeft : inRight;
        lines[k][static_cast<std::size_t>(position)] = dampState[k] + 0.35 * input;
    }

    if (++position >= lineSize)
        position = 0;

    outLeft = out[0] + out[2];
    outRight = out[1] + out[3];
}
