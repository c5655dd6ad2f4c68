#include "gui/RebuildGate.h"
#include "support/ManualAnimationClock.h"

#include <gtest/gtest.h>

namespace
{
// A gate with no hold and a full budget, on a clock that moves only when told.
class RebuildGateTest : public ::testing::Test
{
protected:
    void SetUp() override { RebuildGate::reset(); }
    void TearDown() override { RebuildGate::reset(); }

    ManualAnimationClock clock;
};
} // namespace

TEST_F(RebuildGateTest, WithoutAHoldEveryRebuildGoesAheadWhateverItCost)
{
    EXPECT_FALSE(RebuildGate::isHeld());
    RebuildGate::spent(1000.0);
    EXPECT_TRUE(RebuildGate::mayRebuild());
}

TEST_F(RebuildGateTest, AHoldStopsRebuildsUntilItEndsAndALaterHoldExtendsIt)
{
    RebuildGate::holdFor(0.25);
    EXPECT_TRUE(RebuildGate::isHeld());
    EXPECT_FALSE(RebuildGate::mayRebuild());

    clock.advance(200);
    RebuildGate::holdFor(0.25); // the next drag step
    clock.advance(200);
    EXPECT_TRUE(RebuildGate::isHeld());
    EXPECT_FALSE(RebuildGate::mayRebuild());

    clock.advance(60);
    EXPECT_FALSE(RebuildGate::isHeld());
    EXPECT_TRUE(RebuildGate::mayRebuild()); // the budget is full
}

TEST_F(RebuildGateTest, AfterAHoldARebuildThatOverspendsTheBudgetDefersTheNextUntilTheRecoveryEnds)
{
    RebuildGate::holdFor(0.25);
    clock.advance(300);
    ASSERT_TRUE(RebuildGate::mayRebuild());
    RebuildGate::spent(10.0 * RebuildGate::burstMs); // one very large copy
    EXPECT_FALSE(RebuildGate::mayRebuild());

    // Past the recovery the budget no longer applies: whatever is left is remade at once.
    clock.advance((juce::int64)(RebuildGate::recoverySeconds * 1000.0));
    EXPECT_TRUE(RebuildGate::mayRebuild());
}

TEST_F(RebuildGateTest, StandInsAreCountedAndDrawnResampled)
{
    juce::Image picture(juce::Image::ARGB, 4, 4, true);
    picture.clear(picture.getBounds(), juce::Colours::red);
    juce::Image target(juce::Image::ARGB, 20, 20, true);
    const auto before = RebuildGate::standIns();
    {
        juce::Graphics g(target);
        RebuildGate::drawStandIn(g, picture, juce::AffineTransform::scale(2.5f), false);
    }
    EXPECT_EQ(RebuildGate::standIns(), before + 1);
    EXPECT_EQ(target.getPixelAt(9, 9), juce::Colours::red);
    EXPECT_EQ(target.getPixelAt(11, 11).getAlpha(), 0);
}

TEST_F(RebuildGateTest, WhileACopyIsBeingMadeWhatItDrawsIsMadeTooAndOnlyItIsCharged)
{
    // A stand-in drawn into a copy would stay in it after the resize has rested.
    RebuildGate::holdFor(0.25);
    {
        const RebuildGate::ScopedRebuild making;
        EXPECT_TRUE(RebuildGate::mayRebuild());
        {
            const RebuildGate::ScopedRebuild inner;
            EXPECT_TRUE(RebuildGate::mayRebuild());
        }
        EXPECT_TRUE(RebuildGate::mayRebuild());
    }
    EXPECT_FALSE(RebuildGate::mayRebuild());
}
