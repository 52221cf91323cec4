#pragma once

#include "engine/support/VectorLevel.h"

#include <gtest/gtest.h>

#include <string>

// A fixture whose tests run once at each vector level the kernels are built for: a level the
// machine lacks is skipped, and the widest level is allowed again afterwards. Each test file
// derives a fixture of its own name, so that its instantiation runs only its own tests.
class AtEveryVectorLevel : public ::testing::TestWithParam<VectorLevel>
{
protected:
    void SetUp() override
    {
        if (GetParam() > supportedVectorLevel())
            GTEST_SKIP() << "this machine has no such vector instructions";
        limitVectorLevel(GetParam());
    }
    void TearDown() override { limitVectorLevel(VectorLevel::avx512); }

public:
    static auto levels() { return ::testing::Values(VectorLevel::baseline, VectorLevel::avx2, VectorLevel::avx512); }

    static std::string levelName(const ::testing::TestParamInfo<VectorLevel>& level)
    {
        const char* names[] = { "baseline", "avx2", "avx512" };
        return names[static_cast<int>(level.param)];
    }
};
