#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

// The binary sits in WUMP.vst3/Contents/x86_64-linux/.
static juce::File bundle() { return juce::File(WUMP_VST3_BINARY_DIR).getParentDirectory().getParentDirectory(); }

TEST(Vst3Host, BundleExists)
{
    EXPECT_TRUE(bundle().isDirectory()) << bundle().getFullPathName();
}
