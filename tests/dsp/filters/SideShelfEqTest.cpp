/*
 * Tests an EQ that applies a shelf plus low and high gains to the side signal of a stereo buffer.
 * Responses are measured by feeding an impulse with opposite signs on left and right and reading
 * the left output. Other tests check that the buffer stays bit exact for mid-only input, near-zero
 * gains, mono buffers and a third channel. They also check that chunked processing matches one
 * long call, that switching off clears the filter state, and that any frequency or rate gives
 * finite output.
 */
#include "dsp/filters/SideShelfEq.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

using cmz::dsp::SideShelfEq;
using cmz::test::bitIdentical;

namespace
{
// Arguments for process: shelf corner in Hz, then shelf, low and high gains in dB.
struct Gains
{
    float shelfHz, shelfDb, lowDb, highDb;
};

// The response of the side path: L = impulse, R = -impulse gives S = impulse and M = 0, so the
// left output is the filtered side. Silence first lets the 5 ms glides settle.
std::vector<float> sideResponse(double rate, Gains g)
{
    SideShelfEq eq;
    eq.prepare(rate, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    buffer.clear();
    // A first silent call at the target settings lets the glides finish before the impulse
    // arrives.
    eq.process(buffer, g.shelfHz, g.shelfDb, g.lowDb, g.highDb);
    std::vector<float> response;
    // 32 blocks of 512 give a 16384-sample response for the magnitude measurement.
    for (int block = 0; block < 32; ++block)
    {
        buffer.clear();
        if (block == 0)
        {
            buffer.setSample(0, 0, 1.0f);
            buffer.setSample(1, 0, -1.0f);
        }
        eq.process(buffer, g.shelfHz, g.shelfDb, g.lowDb, g.highDb);
        for (int i = 0; i < 512; ++i)
            response.push_back(buffer.getSample(0, i));
    }
    return response;
}
} // namespace

TEST(SideShelfEq, SideGainsAtTheBandEdges)
{
    struct Case
    {
        Gains gains;
        double probeHz; // -1: half the rate
        double expectedDb;
    };
    // The shelf gain shows at 0 Hz but not at half the rate, the low gain shows at 0 Hz, and the
    // high gain shows at half the rate. So {700, 4, -3, 2} gives 4 − 3 = 1 dB at 0 Hz and only the
    // high 2 dB at half the rate.
    const Case cases[] = {
        {{1000, 8, 0, 0}, 0, 8.0}, {{1000, 8, 0, 0}, -1, 0.0}, {{300, -10, 0, 0}, 0, -10.0},
        {{1000, 0, 6, 0}, 0, 6.0}, {{1000, 0, 0, 5}, -1, 5.0}, {{1000, 0, 0, 5}, 0, 0.0},
        {{700, 4, -3, 2}, 0, 1.0}, {{700, 4, -3, 2}, -1, 2.0},
    };
    for (const Case& c : cases)
    {
        const auto response = sideResponse(48000, c.gains);
        const double probe = c.probeHz < 0 ? 24000.0 : c.probeHz;
        EXPECT_NEAR(cmz::test::magnitudeDbAt(response, probe, 48000), c.expectedDb, 0.01)
            << c.gains.shelfDb << "/" << c.gains.lowDb << "/" << c.gains.highDb << " at " << probe;
    }
}

// The fourth-order shelf is half its gain at the corner frequency.
TEST(SideShelfEq, ShelfIsHalfwayAtItsFrequency)
{
    // A 12 dB shelf at 2000 Hz should read 6 dB there.
    const auto response = sideResponse(44100, {2000, 12, 0, 0});
    EXPECT_NEAR(cmz::test::magnitudeDbAt(response, 2000, 44100), 6.0, 0.05);
}

TEST(SideShelfEq, MidPassesUntouched)
{
    SideShelfEq eq;
    eq.prepare(44100, 256);
    auto buffer = cmz::test::noiseBuffer(2, 256, 3, 0.8f);
    // Copying left onto right makes the side zero, so even nonzero gains must leave the buffer bit
    // identical.
    buffer.copyFrom(1, 0, buffer, 0, 0, 256); // L = R
    const auto input = buffer;
    eq.process(buffer, 800, 9, -6, 4);
    EXPECT_TRUE(bitIdentical(buffer, input));
}

TEST(SideShelfEq, ZeroGainsLeaveBufferBitExact)
{
    SideShelfEq eq;
    eq.prepare(48000, 512);
    auto buffer = cmz::test::noiseBuffer(2, 512, 4, 0.8f);
    const auto input = buffer;
    // Gains within a few thousandths of a dB count as off: the buffer stays untouched and active
    // stays false.
    eq.process(buffer, 1000, 0.004f, -0.005f, 0.0f);
    EXPECT_TRUE(bitIdentical(buffer, input));
    EXPECT_FALSE(eq.active);
}

TEST(SideShelfEq, MonoAndEmptyBuffersAreNeverChanged)
{
    SideShelfEq eq;
    eq.prepare(48000, 512);
    auto mono = cmz::test::noiseBuffer(1, 512, 5, 0.8f);
    const auto input = mono;
    // A single channel has no side, so even 6 dB gains leave it untouched.
    eq.process(mono, 1000, 6, 6, 6);
    EXPECT_TRUE(bitIdentical(mono, input));
    juce::AudioBuffer<float> empty(2, 0);
    eq.process(empty, 1000, 6, 6, 6);
    // A zero-length stereo buffer must not switch the EQ on either.
    EXPECT_FALSE(eq.active);
}

TEST(SideShelfEq, ThirdChannelIsNotTouched)
{
    SideShelfEq eq;
    eq.prepare(48000, 512);
    auto buffer = cmz::test::noiseBuffer(3, 512, 6, 0.8f);
    const auto input = buffer;
    eq.process(buffer, 1000, 6, 6, 6);
    // Only channel 2 is compared; channels 0 and 1 are expected to change.
    EXPECT_EQ(0, std::memcmp(buffer.getReadPointer(2), input.getReadPointer(2), 512 * sizeof(float)));
}

TEST(SideShelfEq, LongBuffersRunInChunksWithTheSameResult)
{
    SideShelfEq small, large;
    // Preparing for 64 samples and then passing 2000 makes the small EQ work in chunks; its result
    // must match the single-block run.
    small.prepare(44100, 64);
    large.prepare(44100, 2000);
    auto a = cmz::test::noiseBuffer(2, 2000, 7, 0.8f);
    auto b = a;
    small.process(a, 1500, -5, 3, 2);
    large.process(b, 1500, -5, 3, 2);
    EXPECT_TRUE(bitIdentical(a, b));
}

TEST(SideShelfEq, ReactivationStartsFromClearedFilters)
{
    SideShelfEq eq;
    eq.prepare(44100, 512);
    auto buffer = cmz::test::noiseBuffer(2, 512, 8, 0.8f);
    eq.process(buffer, 1000, 10, 10, 10); // fills the filter states
    buffer = cmz::test::noiseBuffer(2, 512, 9, 0.8f);
    // All-zero gains switch the EQ off; after that, silence through it at full gains must come out
    // exactly zero, so no earlier state survives.
    eq.process(buffer, 1000, 0, 0, 0); // off
    juce::AudioBuffer<float> silence(2, 512);
    silence.clear();
    eq.process(silence, 1000, 10, 10, 10); // on again: no tail from before
    EXPECT_EQ(cmz::test::peakOf(silence), 0.0f);
}

TEST(SideShelfEq, AnyFrequencyAndRateStaysFinite)
{
    for (const double rate : {0.0, 22050.0, 192000.0})
        for (const float hz : {-10.0f, 0.0f, 20000.0f, 1.0e7f})
        {
            SideShelfEq eq;
            // Rates include 0 and frequencies include negative, zero and far above half the rate;
            // with ±12 dB gains the output must stay finite and peak below 20.
            eq.prepare(rate, 0); // block size 0 counts as 1
            auto buffer = cmz::test::noiseBuffer(2, 1024, 10, 0.8f);
            eq.process(buffer, hz, 12, -12, 12);
            EXPECT_TRUE(cmz::test::allFinite(buffer)) << hz << " at " << rate;
            EXPECT_LT(cmz::test::peakOf(buffer), 20.0f);
        }
}
