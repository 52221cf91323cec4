/*
 * Tests the two-channel ring that carries audio from a writer to a window that reads it: samples
 * come back once and in order, a full ring refuses new samples and keeps old ones, a reset request
 * or a discard drops unread samples, and none of these calls allocate. The fixture's helpers write
 * numbered samples with right equal to minus left, so order and channel pairing can be checked by
 * value alone. Most tests share the fixture's one ring; the reset table builds a fresh ring for
 * each case.
 */
#include "processor/AnalyserRing.h"
#include "tests/common/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
class AnalyserRingTest : public ::testing::Test
{
protected:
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
        // Both outputs are prefilled with -1 so that slots the ring did not fill stay
        // recognisable; the return value is how many samples the ring gave.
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
    // Starting the ring's positions at 65000 makes the 1000 samples cross the end of its storage,
    // so this checks order across the wrap.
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
    // 65535 is the most the ring holds unread; the next 512 are all refused.
    append(65535);
    EXPECT_EQ(ring.getNumReady(), 65535);
    append(512, 100000);
    EXPECT_EQ(ring.getNumReady(), 65535);

    EXPECT_EQ(read(100), 100);
    EXPECT_EQ(left[0], 0.0f); // the oldest unread samples come first
    append(512, 200000);
    EXPECT_EQ(ring.getNumReady(), 65535);

    // After reading 100, there is room for exactly 100 more, so only samples 200000 to 200099 got
    // in; the 65435 older samples (100 to 65534) fill indices 0 to 65434, putting 65534 at 65434
    // and 200000 at 65435.
    EXPECT_EQ(read(65535), 65535);
    EXPECT_EQ(left[65434], 65534.0f);
    EXPECT_EQ(left[65435], 200000.0f); // the first 100 of the later block got in
    EXPECT_EQ(left[65534], 200099.0f);
}

TEST_F(AnalyserRingTest, AResetRequestDropsWhatCameBeforeItAndKeepsWhatFollows)
{
    struct Case
    {
        const char* name;
        int before, readBefore, after;
    };
    // Each case gives samples written before the request, how many of them are read first, and
    // samples written after it; the reader must then see exactly the later block, numbered from
    // 100000.
    for (const auto& c :
         { Case { "unread", 1000, 0, 500 }, Case { "partly read", 1000, 300, 200 }, Case { "nothing after", 700, 0, 0 },
           Case { "full ring", 65535, 0, 0 }, Case { "across the wrap", 65000, 65000, 1500 } })
    {
        SCOPED_TRACE(c.name);
        AnalyserRing fresh;
        std::vector<float> l(70000), r(70000);
        const auto appendTo = [&](int count, int first) {
            for (int i = 0; i < count; ++i)
            {
                l[static_cast<std::size_t>(i)] = static_cast<float>(first + i);
                r[static_cast<std::size_t>(i)] = -static_cast<float>(first + i);
            }
            fresh.write(l.data(), r.data(), count);
        };
        appendTo(c.before, 0);
        std::vector<float> outL(70000), outR(70000);
        ASSERT_EQ(fresh.read(outL.data(), outR.data(), c.readBefore), c.readBefore);

        fresh.requestReset(); // the host prepares: the writer is idle
        appendTo(c.after, 100000);
        ASSERT_EQ(fresh.read(outL.data(), outR.data(), 70000), c.after);
        for (int i = 0; i < c.after; ++i)
        {
            ASSERT_EQ(outL[static_cast<std::size_t>(i)], static_cast<float>(100000 + i));
            ASSERT_EQ(outR[static_cast<std::size_t>(i)], -static_cast<float>(100000 + i));
        }
        EXPECT_EQ(fresh.getNumReady(), 0);
    }
}

TEST_F(AnalyserRingTest, DiscardDropsEverythingUnreadAndLaterSamplesComeThrough)
{
    append(1000);
    EXPECT_EQ(read(10), 10);
    // 1000 written minus 10 read leaves 990 for discard to drop and report.
    EXPECT_EQ(ring.discard(), 990);
    EXPECT_EQ(read(4096), 0);
    append(100, 5000);
    EXPECT_EQ(read(4096), 100);
    EXPECT_EQ(left[0], 5000.0f);
    EXPECT_EQ(ring.discard(), 0);
}

TEST_F(AnalyserRingTest, ResetRequestsReadsAndDiscardsAllocateNothing)
{
    append(4000);
    std::vector<float> l(2048, 0.5f), r(2048, -0.5f);
    // The counter starts after the 4000-sample setup, so only the calls inside the scope are
    // counted.
    const ScopedAllocationCount counter;
    ring.requestReset();
    ring.write(l.data(), r.data(), 512);
    EXPECT_EQ(ring.read(l.data(), r.data(), 2048), 512);
    ring.write(l.data(), r.data(), 512);
    EXPECT_EQ(ring.discard(), 512);
    EXPECT_EQ(counter.count(), 0u);
}

TEST_F(AnalyserRingTest, APreparationOnAnotherThreadNeverDisturbsTheReader)
{
    // The audio side writes numbered samples and, now and then, stops to prepare again (as a
    // host does on a thread of its own) while the window keeps reading. Every read gives
    // numbered samples that only move forward, left and right always from the same sample.
    std::atomic<bool> done { false };
    // 4000 blocks of 256 samples, with a reset request before every 500th block and a yield every
    // 8th so the reader gets turns.
    std::thread audio([&] {
        std::vector<float> l(256), r(256);
        std::int64_t next = 0;
        for (int block = 0; block < 4000; ++block)
        {
            if (block % 500 == 499)
                ring.requestReset();
            for (int i = 0; i < 256; ++i, ++next)
            {
                l[static_cast<std::size_t>(i)] = static_cast<float>(next);
                r[static_cast<std::size_t>(i)] = -static_cast<float>(next);
            }
            ring.write(l.data(), r.data(), 256);
            if (block % 8 == 0)
                std::this_thread::yield();
        }
        done = true;
    });

    std::vector<float> l(1024), r(1024);
    float previous = -1.0f;
    int backwards = 0, mismatched = 0;
    // previous carries over between reads, so any left value not above the one before counts as
    // backwards, even across a read boundary, and any right not equal to minus left counts as
    // mismatched.
    const auto take = [&] {
        const int n = ring.read(l.data(), r.data(), 1024);
        for (int i = 0; i < n; ++i)
        {
            const float v = l[static_cast<std::size_t>(i)];
            backwards += v <= previous ? 1 : 0;
            mismatched += r[static_cast<std::size_t>(i)] != -v ? 1 : 0;
            previous = v;
        }
        return n;
    };
    while (!done.load())
        take();
    audio.join();

    // One more preparation with the writer idle and old samples waiting (a full ring takes
    // nothing new until its reader has come by): the reader then gets exactly what follows.
    while (take() > 0)
    {
    }
    // Numbering continues from 4000 times 256, one past the writer's last sample, so values still
    // only rise.
    append(1000, 4000 * 256);
    ring.requestReset();
    append(256, 4000 * 256 + 1000);
    int after = 0;
    for (int n = take(); n > 0; n = take())
        after += n;
    EXPECT_EQ(after, 256);
    // The 1000 samples before the request are dropped; the last sample read is 4000 times 256 plus
    // 1000 plus 255.
    EXPECT_EQ(previous, static_cast<float>(4000 * 256 + 1255));
    EXPECT_EQ(backwards, 0);
    EXPECT_EQ(mismatched, 0);
}
