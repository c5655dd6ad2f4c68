#include "controls/EqCurveGeometry.h"
#include "controls/EqResponse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using namespace eqgeometry;

struct ApartCase
{
    float hp, lp;
    bool movingLowPass;
    float expectHp, expectLp;
};

TEST(EqCurveGeometry, KeepFiltersApartTable)
{
    const ApartCase cases[] = {
        {200.0f, 300.0f, true, 150.0f, 300.0f},          // the low-pass pushes the high-pass down
        {200.0f, 30.0f, true, 20.0f, 40.0f},             // ... until the high-pass's range ends
        {15000.0f, 20000.0f, false, 10000.0f, 20000.0f}, // the high-pass pushes the low-pass up and stops
        {1000.0f, 1500.0f, false, 1000.0f, 2000.0f},     // an octave above the moved high-pass
        {100.0f, 200.0f, true, 100.0f, 200.0f},          // exactly an octave: nothing moves
        {100.0f, 5000.0f, false, 100.0f, 5000.0f},       // far apart: nothing moves
        {20.0f, 30.0f, false, 20.0f, 40.0f},
        {9000.0f, 10000.0f, true, 5000.0f, 10000.0f},
    };
    for (const auto& c : cases)
    {
        float hp = c.hp, lp = c.lp;
        keepFiltersApart(hp, lp, c.movingLowPass, 20.0f, 20000.0f);
        EXPECT_FLOAT_EQ(hp, c.expectHp) << c.hp << " / " << c.lp;
        EXPECT_FLOAT_EQ(lp, c.expectLp) << c.hp << " / " << c.lp;
    }
}

TEST(EqCurveGeometry, SegmentCountsTable)
{
    const std::pair<float, int> cases[] = {{0.0f, 220},   {100.0f, 220},   {112.0f, 220},  {200.0f, 396},
                                           {432.0f, 860}, {1000.0f, 1600}, {802.0f, 1600}, {700.0f, 1396}};
    for (const auto& [width, segments] : cases)
        EXPECT_EQ(curveSegmentCount(width), segments) << width;
}

TEST(EqCurveGeometry, SlopeOrderAndFineDragSteps)
{
    EXPECT_EQ(slopePosition(2), 0);
    EXPECT_EQ(slopePosition(0), 1);
    EXPECT_EQ(slopePosition(1), 2);
    EXPECT_EQ(slopePosition(3), 3);
    EXPECT_EQ(slopePosition(7), 0);
    // From 12 dB/oct (position 1): 24 from 15 px up, 48 from 45 px up, Shelf from 15 px down; the ends hold.
    const std::pair<float, int> drags[] = {{0.0f, 0},    {-14.9f, 0}, {-15.0f, 1}, {-44.9f, 1}, {-45.0f, 2},
                                           {-300.0f, 2}, {14.9f, 0},  {15.0f, -1}, {200.0f, -1}};
    for (const auto& [dy, step] : drags)
        EXPECT_EQ(slopeAtPosition(fineDragSlopePosition(dy, 1)), slopeAtPosition(1 + step)) << dy;
}

TEST(EqCurveGeometry, FrequencyAxisRoundTrips)
{
    const float w = 430.0f;
    EXPECT_FLOAT_EQ(xForFrequency(20.0f, 1.0f, w), 1.0f);
    EXPECT_FLOAT_EQ(xForFrequency(20000.0f, 1.0f, w), 431.0f);
    EXPECT_FLOAT_EQ(xForFrequency(5.0f, 1.0f, w), 1.0f);
    for (float f : {20.0f, 100.0f, 632.5f, 1000.0f, 19999.0f})
        EXPECT_NEAR(frequencyAtX(xForFrequency(f, 1.0f, w), w), f, f * 1.0e-4f);
    // +18 dB is the top of the scale, -18 dB the bottom; beyond that the handle stays on the scale.
    const float h = 148.0f;
    EXPECT_FLOAT_EQ(yForDb(0.0f, 1.0f, h), 75.0f);
    EXPECT_FLOAT_EQ(yForDb(18.0f, 1.0f, h), 75.0f - 68.0f);
    EXPECT_FLOAT_EQ(yForDb(-40.0f, 1.0f, h), 75.0f + 68.0f);
}

TEST(EqCurveGeometry, HeaderHitRectanglesAreHalfOpen)
{
    EXPECT_TRUE(contains(onOffBox(), {4.0f, 4.0f}));
    EXPECT_FALSE(contains(onOffBox(), {19.0f, 10.0f}));
    EXPECT_TRUE(contains(dryWetButton(432.0f), {390.0f, 17.9f}));
    EXPECT_FALSE(contains(dryWetButton(432.0f), {428.0f, 10.0f}));
    EXPECT_EQ(inOutButton(432.0f).getX(), 350.0f);
}

// The area a moving spectrum repaints: nothing when nothing moved; around a moved point, both of its positions
// with the stroke's margin, and the neighbouring segments' width, not the whole curve.
TEST(EqCurveGeometry, SpectrumChangeAreaCoversWhatMovedAndLittleElse)
{
    constexpr int n = 192;
    const float w = 432.0f, h = 150.0f;
    std::vector<float> before(n, 0.4f), after(n, 0.4f);
    EXPECT_TRUE(spectrumChangeArea(before.data(), after.data(), n, w, h).isEmpty());

    after[100] = 0.5f;
    const auto area = spectrumChangeArea(before.data(), after.data(), n, w, h);
    const auto from = spectrumPoint(100, n, 0.4f, w - 2.0f, h - 2.0f);
    const auto to = spectrumPoint(100, n, 0.5f, w - 2.0f, h - 2.0f);
    const auto left = spectrumPoint(99, n, 0.4f, w - 2.0f, h - 2.0f);
    const auto right = spectrumPoint(101, n, 0.4f, w - 2.0f, h - 2.0f);
    for (const auto p : {from, to, left, right})
        EXPECT_TRUE(area.containsRectangle(juce::Rectangle<float>(p.x - 2.5f, p.y - 2.5f, 5.0f, 5.0f).toNearestInt()))
            << p.toString();
    EXPECT_LT(area.getBounds().getWidth(), 20);
    EXPECT_LT(area.getBounds().getHeight(), 30);

    // Far apart moves stay apart; the whole spectrum jumping covers the area's width and stays inside the curve.
    after[10] = 0.9f;
    const auto two = spectrumChangeArea(before.data(), after.data(), n, w, h);
    EXPECT_EQ(two.getNumRectangles(), 2);
    std::fill(after.begin(), after.end(), 1.0f);
    const auto all = spectrumChangeArea(before.data(), after.data(), n, w, h);
    EXPECT_EQ(all.getBounds(), juce::Rectangle<int>(0, 0, 432, 150).getIntersection(all.getBounds()));
    EXPECT_LE(all.getBounds().getX(), 0);
    EXPECT_GE(all.getBounds().getRight(), 431);
}

// Response formulas at points where they are known in closed form.
TEST(EqResponse, KnownPoints)
{
    EqStageValues s;
    s.highPass = {1000.0f, 0, 0.70710677f, 0.0f};
    EXPECT_NEAR(filterResponseDb(s, eqresponse::highPass, 1000.0f, 192000.0), -3.0103f, 0.01f);
    EXPECT_NEAR(filterResponseDb(s, eqresponse::highPass, 500.0f, 192000.0), -12.3f, 0.1f);

    // Every cut slope reads the resonance at its corner.
    for (int slope : {0, 1, 3})
        for (float res : {0.4f, 0.70710677f, 2.0f, 8.0f})
        {
            s.lowPass = {3000.0f, slope, res, 0.0f};
            EXPECT_NEAR(filterResponseDb(s, eqresponse::lowPass, 3000.0f, 48000.0), 20.0f * std::log10(res), 0.01f);
        }

    s = {};
    s.highPass = {300.0f, eqresponse::shelf, 0.70710677f, 12.0f};
    EXPECT_NEAR(filterResponseDb(s, eqresponse::highPass, 20.0f, 48000.0), 12.0f, 0.05f);
    EXPECT_NEAR(filterResponseDb(s, eqresponse::highPass, 300.0f, 48000.0), 6.0f, 0.01f);
    EXPECT_NEAR(filterResponseDb(s, eqresponse::highPass, 15000.0f, 48000.0), 0.0f, 0.05f);

    // Off ends and missing parameters.
    s = {};
    for (float f : {20.0f, 1000.0f, 20000.0f})
        EXPECT_EQ(totalResponseDb(s, f, 44100.0), 0.0f);
    s.bells[0] = {1000.0f, 18.0f, 0.9f};
    EXPECT_NEAR(totalResponseDb(s, 1000.0f, 44100.0), 18.0f, 0.01f);

    // A corner above half the rate stays finite.
    s = {};
    s.lowPass = {20000.0f - 1.0f, 3, 8.0f, 0.0f};
    EXPECT_TRUE(std::isfinite(totalResponseDb(s, 19000.0f, 32000.0)));
    EXPECT_TRUE(std::isfinite(totalResponseDb(s, 30.0f, 32000.0)));
}
} // namespace
