#include "processor/AnalyserRing.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
class AnalyserRingTest : public ::testing::Test
{
protected:
    void SetUp() override { ring.reset(); }

    // Appends count samples numbered from `first` (right = -left).
    void append(int count, int first = 0)
    {
        std::vector<float> l(static_cast<std::size_t>(count)), r(l.size());
        for (int i = 0; i < count; ++i)
        {
            l[static_cast<std::size_t>(i)] = static_cast<float>(first + i);
            r[static_cast<std::size_t>(i)] = -static_cast<float>(first + i);
        }
        ring.write(l.data(), r.data(), count);
    }

    int read(int maxSamples)
    {
        left.assign(static_cast<std::size_t>(maxSamples), -1.0f);
        right.assign(static_cast<std::size_t>(maxSamples), -1.0f);
        return ring.read(left.data(), right.data(), maxSamples);
    }

    AnalyserRing ring;
    std::vector<float> left, right;
};
} // namespace

TEST_F(AnalyserRingTest, FreshRingReadsNothing) { EXPECT_EQ(read(4096), 0); }

TEST_F(AnalyserRingTest, ReadsWhatWasWrittenOnce)
{
    append(1000);
    EXPECT_EQ(read(4096), 1000);
    EXPECT_EQ(left[999], 999.0f);
    EXPECT_EQ(right[999], -999.0f);
    EXPECT_EQ(read(4096), 0);
}

TEST_F(AnalyserRingTest, WrapsAroundTheEndInOrder)
{
    ring.resetTo(65000);
    append(1000);
    EXPECT_EQ(read(1000), 1000);
    for (int i = 0; i < 1000; ++i)
    {
        ASSERT_EQ(left[static_cast<std::size_t>(i)], static_cast<float>(i));
        ASSERT_EQ(right[static_cast<std::size_t>(i)], -static_cast<float>(i));
    }
}

TEST_F(AnalyserRingTest, FullRingDropsNewSamples)
{
    append(65535);
    EXPECT_EQ(ring.getNumReady(), 65535);
    append(512, 100000);
    EXPECT_EQ(ring.getNumReady(), 65535);

    EXPECT_EQ(read(100), 100);
    EXPECT_EQ(left[0], 0.0f); // the oldest unread samples come first
    append(512, 200000);
    EXPECT_EQ(ring.getNumReady(), 65535);

    EXPECT_EQ(read(65535), 65535);
    EXPECT_EQ(left[65434], 65534.0f);
    EXPECT_EQ(left[65435], 200000.0f); // the first 100 of the later block got in
    EXPECT_EQ(left[65534], 200099.0f);
}
