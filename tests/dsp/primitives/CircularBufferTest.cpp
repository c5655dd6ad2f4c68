/*
 * Tests the delay ring. prepare and prepareCubic size its storage to a power of two from a delay
 * in samples, and write, at and clampDelay work relative to the newest sample. The fields storage,
 * mask, maxDelay, writeIndex and sampleRate are read directly to pin down the sizing rules.
 */
#include "dsp/primitives/CircularBuffer.h"

#include <gtest/gtest.h>

#include <limits>

using cmz::dsp::CircularBuffer;

TEST(CircularBuffer, SizesFollowTheGuards)
{
    struct Case
    {
        bool cubic;
        double rate;
        float delay;
        int length;
        float maxDelay;
    };
    // Plain rings keep maxDelay at length minus one and cubic rings at length minus three. A delay
    // of 6 still fits 8 slots, but 6.5 moves to 16, and a cubic delay of 5 needs 16. Negative and
    // NaN delays fall to the 4-slot minimum, and infinity caps at maximumLength.
    const Case cases[] = {
        {false, 44100, 0.0f, 4, 3.0f},
        {false, 44100, 5.0f, 8, 7.0f},
        {true, 44100, 5.0f, 16, 13.0f},
        {false, 44100, 6.0f, 8, 7.0f},
        {false, 44100, 6.5f, 16, 15.0f},
        {true, 44100, float(0.038 * 44100), 2048, 2045.0f},
        {true, 96000, float(0.038 * 96000), 4096, 4093.0f},
        {true, 44100, float(44100 * 5 * 1.1), 262144, 262141.0f},
        {false, 48000, 320.0f, 512, 511.0f},
        {false, 48000, -5.0f, 4, 3.0f},
        {true, 48000, std::numeric_limits<float>::quiet_NaN(), 4, 1.0f},
        {true, 48000, std::numeric_limits<float>::infinity(), CircularBuffer::maximumLength,
         float(CircularBuffer::maximumLength - 3)},
    };
    for (const Case& c : cases)
    {
        CircularBuffer ring;
        if (c.cubic)
            ring.prepareCubic(c.rate, c.delay);
        else
            ring.prepare(c.rate, c.delay);
        EXPECT_EQ(ring.length(), c.length) << c.delay;
        EXPECT_EQ((int)ring.storage.size(), c.length);
        EXPECT_EQ(ring.mask, c.length - 1);
        EXPECT_EQ(ring.maxDelay, c.maxDelay) << c.delay;
        EXPECT_EQ(ring.writeIndex, 0);
    }
}

TEST(CircularBuffer, ReadsFollowTheWriteConvention)
{
    CircularBuffer ring;
    ring.prepare(48000, 5.0f); // length 8
    for (int i = 1; i <= 11; ++i)
        ring.write((float)i);
    // Eleven writes wrap the index to 11 & 7 = 3.
    EXPECT_EQ(ring.writeIndex, 11 & 7);
    EXPECT_EQ(ring.at(0), 11.0f); // the sample just written
    EXPECT_EQ(ring.at(3), 8.0f);
    // The 8 slots hold samples 4 to 11, so at(7) reaches the oldest one still held, 4.
    EXPECT_EQ(ring.at(7), 4.0f);
    EXPECT_EQ(ring.at(8), 11.0f); // wraps
    // clampDelay limits a delay to maxDelay 7 and maps negatives and NaN to 0.
    EXPECT_EQ(ring.clampDelay(100.0f), 7.0f);
    EXPECT_EQ(ring.clampDelay(-1.0f), 0.0f);
    EXPECT_EQ(ring.clampDelay(std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

TEST(CircularBuffer, ClearZeroesAndRestarts)
{
    CircularBuffer ring;
    ring.prepareCubic(44100, 10.0f);
    for (int i = 0; i < 5; ++i)
        ring.write(1.0f);
    ring.clear();
    EXPECT_EQ(ring.writeIndex, 0);
    for (float s : ring.storage)
        EXPECT_EQ(s, 0.0f);
}

TEST(CircularBuffer, ReallocatesOnlyToGrow)
{
    CircularBuffer ring;
    // A delay of 1000 gives 1024 slots. Shrinking to 100 keeps that allocation while length drops
    // to 128, and only 5000 grows it to 8192.
    ring.prepare(44100, 1000.0f);
    const float* data = ring.storage.data();
    ring.prepare(44100, 100.0f);
    EXPECT_EQ(ring.storage.data(), data);
    EXPECT_EQ(ring.length(), 128);
    ring.prepare(44100, 1000.0f);
    EXPECT_EQ(ring.storage.data(), data);
    ring.prepare(44100, 5000.0f);
    EXPECT_EQ(ring.length(), 8192);
}

TEST(CircularBuffer, UnpreparedRingIsUsable)
{
    CircularBuffer ring;
    // A default-built ring already has 4 slots, so writing before prepare works.
    ring.write(0.5f);
    EXPECT_EQ(ring.at(0), 0.5f);
    EXPECT_EQ(ring.length(), 4);
}

TEST(CircularBuffer, UnusableRateIsTakenAs44100)
{
    CircularBuffer ring;
    // A zero rate is stored as 44100.
    ring.prepare(0.0, 10.0f);
    EXPECT_EQ(ring.sampleRate, 44100.0);
}
