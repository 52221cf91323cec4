#pragma once

#include "engine/dsp/HalfBandOversampler.h"

#include <array>
#include <cstddef>

// The half-band oversampler for a stereo pair: the same filter and exactly the same results as
// one HalfBandOversampler per channel (each output's sum runs in tap order), one sample at a
// time or a block at once. A block runs each filter as a vector kernel over many outputs at
// once (the widest the machine has, see VectorLevel), with identical results.
class StereoHalfBandOversampler
{
public:
    static constexpr int tapCount = HalfBandOversampler::tapCount;
    static constexpr int latencySamples = HalfBandOversampler::latencySamples;
    // The most input samples one block call takes.
    static constexpr int maxBlock = 256;

    StereoHalfBandOversampler();

    void reset() noexcept;

    // Two oversampled samples per channel, in time order, for one stereo input sample.
    void upsample(double left, double right, double& leftFirst, double& leftSecond, double& rightFirst,
                  double& rightSecond) noexcept;

    // One stereo output sample for the two oversampled samples per channel, in time order.
    void downsample(double leftFirst, double leftSecond, double rightFirst, double rightSecond, double& left,
                    double& right) noexcept;

    // n (up to maxBlock) stereo input samples; first and second hold n values per channel,
    // the pairs of each input sample in time order.
    void upsampleBlock(const double* left, const double* right, int n, double* leftFirst, double* leftSecond,
                       double* rightFirst, double* rightSecond) noexcept;

    // n (up to maxBlock) pairs per channel back to n stereo output samples.
    void downsampleBlock(const double* leftFirst, const double* leftSecond, const double* rightFirst,
                         const double* rightSecond, int n, double* left, double* right) noexcept;

private:
    // Each history keeps what the filters still need (63 values back, 32 for the centre) in
    // front of the newest values, in one run, so any output's window is contiguous; when it is
    // full the needed tail moves back to the front.
    static constexpr int kept = tapCount - 1;
    static constexpr int capacity = kept + 1 + maxBlock;
    static constexpr int centreBack = 32; // the centre tap: the second of the pair 32 back

    using History = std::array<double, capacity>;

    // Makes room for n more values in the histories that share the count.
    template <std::size_t Count>
    static void makeRoom(const std::array<History*, Count>& histories, int& count, int n) noexcept;
    double oddTapSum(const double* newest) const noexcept;

    std::array<double, tapCount> taps {};
    History upLeft {}, upRight {};
    History firstLeft {}, firstRight {};
    History secondLeft {}, secondRight {};
    int upCount = 0;   // values in the up histories
    int downCount = 0; // values in the first and second histories
};
