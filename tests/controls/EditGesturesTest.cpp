#include "controls/EditGestures.h"

#include "controls/ControlTestRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

// An edit of several parameters tells the host only what it changes: a parameter's gesture begins at its first
// change, a value it holds already is not written, and the gestures begun end together, the last begun first.
namespace
{
class EditGesturesTest : public ::testing::Test
{
protected:
    juce::RangedAudioParameter* parameter(const char* id) { return host->tree().getParameter(id); }

    std::unique_ptr<ParameterTreeHost> host = controltest::makeHost();
    GestureLog log{*host};
};

TEST_F(EditGesturesTest, AGestureBeginsAtTheFirstChangeAndTheLastBegunEndsFirst)
{
    auto* hp = parameter("out_hp");
    auto* lp = parameter("out_lp");
    auto* slope = parameter("out_lp_slope");
    {
        EditGestures gestures;
        EXPECT_FALSE(gestures.writePlain(hp, controltest::plain(host->tree(), "out_hp"))); // holds it already
        EXPECT_FALSE(gestures.writePlain(slope, controltest::plain(host->tree(), "out_lp_slope")));
        EXPECT_FALSE(log.anyOpen()) << "the host heard a gesture with no change";
        EXPECT_TRUE(gestures.writePlain(lp, 3000.0f));
        EXPECT_TRUE(gestures.writePlain(hp, 200.0f));
        EXPECT_TRUE(gestures.writePlain(lp, 2500.0f)); // inside the gesture already open
        EXPECT_FALSE(gestures.writePlain(lp, 2500.0f));
        EXPECT_TRUE(log.anyOpen()) << "the edit holds its gestures until it ends";
    } // the owner goes mid-edit
    EXPECT_EQ(log.sequence(), (std::vector<juce::String>{"+out_lp", "+out_hp", "-out_hp", "-out_lp"}));
    EXPECT_EQ(log.of("out_lp").changes, 2);
    EXPECT_EQ(log.of("out_hp").changes, 1);
    EXPECT_EQ(log.of("out_lp_slope").begins, 0);
    EXPECT_EQ(log.all().empty, 0);
    EXPECT_TRUE(log.balanced());
}

TEST_F(EditGesturesTest, EndingTwiceEndsOnceAndALaterChangeBeginsAgain)
{
    auto* gain = parameter("out_eq1_gain");
    EditGestures gestures;
    gestures.writePlain(gain, 4.0f);
    gestures.endAll();
    gestures.endAll();
    EXPECT_EQ(log.of("out_eq1_gain").ends, 1);
    gestures.writePlain(gain, 5.0f);
    gestures.endAll();
    EXPECT_EQ(log.of("out_eq1_gain").begins, 2);
    EXPECT_TRUE(log.balanced());
}

TEST_F(EditGesturesTest, NothingIsSentForAValueTheParameterHoldsOrForNoValueAtAll)
{
    // Each would leave the parameter as it is: the same plain value, a value snapped or clamped onto it, NaN.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto* slope = parameter("out_lp_slope"); // a choice: 1.2 is index 1
    auto* freq = parameter("out_eq2_freq");
    EditGestures gestures;
    gestures.writePlain(slope, 1.0f);
    gestures.writePlain(freq, 20000.0f);
    gestures.endAll();
    log.clear();

    EXPECT_FALSE(gestures.writePlain(slope, 1.2f));
    EXPECT_FALSE(gestures.writePlain(freq, 20000.0f));
    EXPECT_FALSE(gestures.writePlain(freq, 1.0e9f));
    EXPECT_FALSE(gestures.writePlain(freq, std::numeric_limits<float>::infinity()));
    EXPECT_FALSE(gestures.writePlain(freq, nan));
    EXPECT_FALSE(gestures.write(freq, nan));
    EXPECT_FALSE(gestures.write(freq, 1.5f));
    EXPECT_FALSE(gestures.write(nullptr, 0.5f));
    EXPECT_FALSE(ChangeGesture::writeOnce(freq, freq->getValue()));
    EXPECT_FALSE(ChangeGesture::writeOnce(slope, slope->convertTo0to1(1.2f)));
    gestures.endAll();
    EXPECT_EQ(log.all().begins, 0);
    EXPECT_EQ(log.all().changes, 0);

    EXPECT_TRUE(ChangeGesture::writeOnce(slope, slope->convertTo0to1(3.0f)));
    EXPECT_EQ(log.of("out_lp_slope").begins, 1);
    EXPECT_TRUE(log.balanced());
}
} // namespace
