#include "DravonAudioProcessor.h"

#include <gtest/gtest.h>

TEST(ParameterLayout, HasSeventyFiveParameters)
{
    DravonAudioProcessor processor;
    EXPECT_EQ(processor.getParameters().size(), 75);
}
