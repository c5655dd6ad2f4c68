#include "plugin/GainAudioProcessor.h"
#include <gtest/gtest.h>

TEST(GainAudioProcessor, HasName)
{
    GainAudioProcessor p;
    EXPECT_EQ(p.getName(), "WUMP");
}
