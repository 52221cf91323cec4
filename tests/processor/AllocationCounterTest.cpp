#include "tests/common/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

namespace
{
struct alignas(64) Wide
{
    char bytes[64];
};

// Handing the pointer to a volatile keeps the compiler from pairing away a new and its delete.
void* volatile escaped = nullptr;

template <typename T>
T* kept(T* p)
{
    escaped = p;
    return p;
}

bool isAligned(const void* p, std::size_t alignment) { return reinterpret_cast<std::uintptr_t>(p) % alignment == 0; }
} // namespace

TEST(AllocationCounter, CountsEveryFormOfNew)
{
    ScopedAllocationCount count;
    delete kept(new int(1));
    delete[] kept(new int[4]);
    delete kept(new (std::nothrow) int(2));
    delete[] kept(new (std::nothrow) int[4]);
    auto* wide = kept(new Wide);
    EXPECT_TRUE(isAligned(wide, alignof(Wide)));
    delete wide;
    auto* wides = kept(new Wide[3]);
    EXPECT_TRUE(isAligned(wides, alignof(Wide)));
    delete[] wides;
    auto* quiet = kept(new (std::nothrow) Wide);
    EXPECT_TRUE(isAligned(quiet, alignof(Wide)));
    delete quiet;
    delete[] kept(new (std::nothrow) Wide[2]);
    EXPECT_EQ(count.count(), 8u);
}

TEST(AllocationCounter, LibraryAlgorithmsPairTheirOwnAllocations)
{
    // std::stable_sort takes its buffer with the nothrow form and returns it with the plain
    // delete: both must come from the same family, or the address sanitizer stops the run.
    std::vector<int> values(4096);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<int>((i * 7919) % 1024);
    std::stable_sort(values.begin(), values.end());
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
}
