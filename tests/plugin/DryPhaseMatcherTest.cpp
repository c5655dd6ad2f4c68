/*
 * Checks DryPhaseMatcher, whose slots each take two corner frequencies. An enabled slot applies
 * filtering that keeps the level flat but shifts the phase, and the flag passed to process fades a
 * mix between the untouched and filtered signal over 10 ms. The tests cover the flat response,
 * pass-through, frozen states of disabled slots, out-of-range input, recomputation at a new rate,
 * and bit-exact agreement between stereo and mono use.
 */
#include "plugin/DryPhaseMatcher.h"

#include "plugin/FrameMeasure.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using framemeasure::gainDbAt;

// The level stays within 0.001 dB from 30 Hz to 18 kHz, yet the noise samples change, which is
// what an all-pass gives.
TEST(DryPhaseMatcher, SlotsAreAllPassesThatShiftThePhase)
{
    DryPhaseMatcher matcher;
    matcher.prepare(48000.0, 2);
    matcher.setSlot(0, true, 98.34f, 1661.19f);
    matcher.setSlot(2, true, 250.0f, 2500.0f);
    auto run = [&](juce::AudioBuffer<float>& b) { matcher.process(b, true); };
    // Whole numbers of cycles in the measuring window, so the sine measurement itself is exact.
    for (double hz : {30.0, 98.0, 400.0, 1662.0, 5000.0, 18000.0})
        EXPECT_NEAR(gainDbAt(hz, 48000.0, run), 0.0, 0.001) << hz;

    auto b = framemeasure::noise(2, 512, 1);
    const auto original = b;
    matcher.process(b, true);
    EXPECT_FALSE(framemeasure::identical(b, original, 0));
}

// With no slot enabled, a mix of 1 changes nothing. With a slot enabled but the flag off on the
// first block, the mix jumps to 0 and again nothing changes.
TEST(DryPhaseMatcher, NoEnabledSlotOrMixZeroPassesUnchanged)
{
    DryPhaseMatcher matcher;
    matcher.prepare(44100.0, 2);
    auto b = framemeasure::noise(2, 512, 2);
    const auto original = b;
    matcher.process(b, true);
    EXPECT_TRUE(framemeasure::identical(b, original, 0));

    DryPhaseMatcher off;
    off.prepare(44100.0, 2);
    off.setSlot(1, true, 200.0f, 3000.0f);
    off.process(b, false); // the first block after prepare jumps to mix 0
    EXPECT_TRUE(framemeasure::identical(b, original, 1));
}

// 240 samples at 48 kHz are 5 ms, half of the 10 ms fade, so the mix goes 1, 0.5, 0. A buffer with
// no channels still moves it back up to 0.5.
TEST(DryPhaseMatcher, MixFadesOver10Ms)
{
    DryPhaseMatcher matcher;
    matcher.prepare(48000.0, 2);
    juce::AudioBuffer<float> b(2, 240);
    b.clear();
    matcher.process(b, true);
    EXPECT_EQ(matcher.getCurrentMix(), 1.0f);
    matcher.process(b, false);
    EXPECT_NEAR(matcher.getCurrentMix(), 0.5f, 1.0e-4f);
    matcher.process(b, false);
    EXPECT_EQ(matcher.getCurrentMix(), 0.0f);
    juce::AudioBuffer<float> none(0, 240);
    matcher.process(none, true); // no channel: the mix still moves
    EXPECT_NEAR(matcher.getCurrentMix(), 0.5f, 1.0e-4f);
}

// a processes the between block with slot 3 off, while b never sees that block. Their outputs
// match bit for bit only if the off slot's filter states were left as they were, neither cleared
// nor fed that block.
TEST(DryPhaseMatcher, DisabledSlotKeepsItsStates)
{
    DryPhaseMatcher a, b;
    for (auto* m : {&a, &b})
    {
        m->prepare(48000.0, 2);
        m->setSlot(3, true, 150.0f, 1200.0f);
        auto first = framemeasure::noise(2, 1024, 3);
        m->process(first, true);
    }
    a.setSlot(3, false, 0.0f, 0.0f);
    auto between = framemeasure::noise(2, 1024, 4);
    a.process(between, true);
    a.setSlot(3, true, 150.0f, 1200.0f);

    auto outA = framemeasure::noise(2, 1024, 5);
    auto outB = outA;
    a.process(outA, true);
    b.process(outB, true);
    EXPECT_TRUE(framemeasure::identical(outA, outB, 0) && framemeasure::identical(outA, outB, 1));
}

// Slot indices -1 and 4 are rejected. A rate of 0, corners above the usable range, a high corner
// below the low one, and NaN corners must still give finite samples.
TEST(DryPhaseMatcher, OutOfRangeSlotsChannelsAndCornersAreHandled)
{
    DryPhaseMatcher matcher;
    matcher.prepare(0.0, 7);
    matcher.setSlot(-1, true, 100.0f, 1000.0f);
    matcher.setSlot(4, true, 100.0f, 1000.0f);
    for (int s = 0; s < DryPhaseMatcher::numSlots; ++s)
        EXPECT_FALSE(matcher.isSlotEnabled(s));

    matcher.setSlot(0, true, 30000.0f, 10.0f); // above the usable range, high below low
    matcher.setSlot(1, true, std::nanf(""), std::nanf(""));
    auto b = framemeasure::noise(3, 4096, 6);
    const auto original = b;
    matcher.process(b, true);
    EXPECT_TRUE(framemeasure::allFinite(b));
    EXPECT_TRUE(framemeasure::identical(b, original, 2)); // only two channels are matched

    // A channel count of 0 still leaves channel 0 matched and channel 1 untouched.
    DryPhaseMatcher mono;
    mono.prepare(48000.0, 0);
    mono.setSlot(0, true, 100.0f, 1000.0f);
    auto two = framemeasure::noise(2, 256, 7);
    const auto twoOriginal = two;
    mono.process(two, true);
    EXPECT_FALSE(framemeasure::identical(two, twoOriginal, 0));
    EXPECT_TRUE(framemeasure::identical(two, twoOriginal, 1));
}
// Corners set again unchanged keep the coefficients; a new rate computes them afresh for the same corners.
TEST(DryPhaseMatcher, RepeatedCornersAndANewRateGiveTheFreshNumbers)
{
    DryPhaseMatcher reused;
    reused.prepare(48000.0, 2);
    for (int block = 0; block < 3; ++block)
    {
        reused.setSlot(1, true, 250.0f, 2500.0f);
        auto b = framemeasure::noise(2, 64, 10 + block);
        reused.process(b, true);
    }
    // prepare at the new rate must also clear the states left from the 48 kHz blocks, since fresh
    // starts with none.
    reused.prepare(96000.0, 2);

    DryPhaseMatcher fresh;
    fresh.prepare(96000.0, 2);
    for (int block = 0; block < 4; ++block)
    {
        reused.setSlot(1, true, 250.0f, 2500.0f);
        fresh.setSlot(1, true, 250.0f, 2500.0f);
        auto a = framemeasure::noise(2, 64, 20 + block);
        auto b = a;
        reused.process(a, true);
        fresh.process(b, true);
        EXPECT_TRUE(framemeasure::identical(a, b, 0)) << block;
    }
}

} // namespace

// Stereo runs both channels side by side; each channel gets bit for bit what a mono matcher gives it,
// through fades and with slots switched between blocks.
TEST(DryPhaseMatcher, StereoGivesEachChannelItsMonoNumbers)
{
    DryPhaseMatcher stereo, left, right;
    stereo.prepare(48000.0, 2);
    left.prepare(48000.0, 1);
    right.prepare(48000.0, 1);
    juce::Random random(9);
    juce::AudioBuffer<float> s(2, 4000), l(1, 4000), r(1, 4000);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4000; ++i)
            s.setSample(ch, i, random.nextFloat() - 0.5f);
    l.copyFrom(0, 0, s, 0, 0, 4000);
    r.copyFrom(0, 0, s, 1, 0, 4000);
    // Slot 0 is off in blocks 1, 4 and 7, slot 2 turns on from block 3 and slot 3 stays on. Block
    // 4 fades the mix down and block 5 fades it up again.
    for (int start = 0, block = 0; start < 4000; start += 500, ++block)
    {
        for (auto* m : {&stereo, &left, &right})
        {
            m->setSlot(0, block % 3 != 1, 100.0f, 1800.0f);
            m->setSlot(2, block > 2, 250.0f, 2500.0f);
            m->setSlot(3, true, 90.0f, 2400.0f);
        }
        const bool enabled = block != 4;
        // These buffers point into s, l and r, so each block is processed in place in the long
        // buffers that are compared at the end.
        juce::AudioBuffer<float> bs(s.getArrayOfWritePointers(), 2, start, 500);
        juce::AudioBuffer<float> bl(l.getArrayOfWritePointers(), 1, start, 500);
        juce::AudioBuffer<float> br(r.getArrayOfWritePointers(), 1, start, 500);
        stereo.process(bs, enabled);
        left.process(bl, enabled);
        right.process(br, enabled);
    }
    EXPECT_EQ(std::memcmp(s.getReadPointer(0), l.getReadPointer(0), sizeof(float) * 4000), 0);
    EXPECT_EQ(std::memcmp(s.getReadPointer(1), r.getReadPointer(0), sizeof(float) * 4000), 0);
}
