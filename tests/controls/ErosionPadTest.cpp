/*
 * Drives ErosionPad with simulated mouse events and checks both the parameter values it writes and
 * the host gestures it opens and closes. The handle's x follows fuzz_tone_freq on a log scale and
 * its y follows buzz. A plain drag moves both by the pointer's travel, a drag with the fine flag
 * moves fuzz_tone_width instead, and the key, wheel, double-click and typed entry each make their
 * own gesture. GestureLog counts begins, ends and changes per parameter.
 */
#include "controls/ErosionPad.h"
#include "controls/FrequencyText.h"

#include "controls/ControlTestRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using controltest::Mouse;

class ErosionPadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host = controltest::makeHost();
        pad = std::make_unique<ErosionPad>(host->tree());
        pad->setBounds(0, 0, 158, 150); // l = 150, m = 142
        counter = std::make_unique<GestureLog>(*host);
        mouse = std::make_unique<Mouse>(*pad);
    }
    // The host goes last, since the pad and the log were built on it; the mouse goes before the
    // pad it points at.
    void TearDown() override
    {
        mouse.reset();
        counter.reset();
        pad.reset();
        host.reset();
    }
    float value(const char* id) { return controltest::plain(host->tree(), id); }
    // Buzz is checked in normalised terms, where the tests expect 40 units of travel to add
    // 40/137.
    float normalised(const char* id) { return host->tree().getParameter(id)->getValue(); }
    void set(const char* id, float v) { controltest::setPlain(host->tree(), id, v); }

    std::unique_ptr<ParameterTreeHost> host;
    std::unique_ptr<ErosionPad> pad;
    std::unique_ptr<GestureLog> counter;
    std::unique_ptr<Mouse> mouse;
};

TEST_F(ErosionPadTest, HandleSitsOnFrequencyAndFuzz)
{
    set("fuzz_tone_freq", 200.0f);
    set("buzz", 0.0f);
    // 200 Hz and buzz 0 put the handle at (9, 146), and 18 kHz and 127 put it at (149, 9). So 140
    // units across span the frequency range, and 137 units up span buzz.
    EXPECT_FLOAT_EQ(pad->handlePosition().x, 9.0f);
    EXPECT_FLOAT_EQ(pad->handlePosition().y, 146.0f);
    set("fuzz_tone_freq", 18000.0f);
    set("buzz", 127.0f);
    EXPECT_NEAR(pad->handlePosition().x, 149.0f, 1.0e-3f);
    EXPECT_FLOAT_EQ(pad->handlePosition().y, 9.0f);
}

TEST_F(ErosionPadTest, DragMovesByThePointerNotToItInOneGestureEach)
{
    set("fuzz_tone_freq", 300.0f);
    set("buzz", 10.0f);
    counter->clear();
    const float buzz0 = normalised("buzz");
    // Start far from the handle, 100 units of travel to the right, 40 up.
    mouse->down({20.0f, 60.0f});
    mouse->drag({70.0f, 40.0f});
    mouse->drag({120.0f, 20.0f});
    mouse->up({120.0f, 20.0f});
    // 100 units right add 100/140 of log10(18000/200) = log10(90) decades: 300 Hz × 90^0.714 ≈ 7.5
    // kHz. The drag starts away from the handle, so only the travel counts.
    EXPECT_NEAR(value("fuzz_tone_freq"), 300.0f * std::pow(10.0f, 100.0f * std::log10(90.0f) / 140.0f), 1.0f);
    EXPECT_NEAR(normalised("buzz"), buzz0 + 40.0f / 137.0f, 1.0e-3f);
    for (const char* id : {"buzz", "fuzz_tone_freq"})
    {
        EXPECT_EQ(counter->of(id).begins, 1) << id;
        EXPECT_EQ(counter->of(id).ends, 1) << id;
    }
    EXPECT_EQ(counter->of("fuzz_tone_width").begins, 0) << "the width the drag leaves alone hears nothing";
    EXPECT_EQ(counter->all().changesOutside, 0);
}

TEST_F(ErosionPadTest, FrequencyStopsAtTheRangeEnd)
{
    set("fuzz_tone_freq", 4000.0f);
    mouse->down({20.0f, 60.0f});
    mouse->drag({120.0f, 60.0f}); // x 24.9: would be about 100 kHz
    mouse->up({120.0f, 60.0f});
    // The value is clamped to the top of the range rather than overshooting.
    EXPECT_FLOAT_EQ(value("fuzz_tone_freq"), 18000.0f);
}

TEST_F(ErosionPadTest, CtrlSwitchesToWidthWithoutAJump)
{
    set("fuzz_tone_width", 1.0f);
    mouse->down({50.0f, 50.0f});
    mouse->drag({60.0f, 40.0f});
    const float freq = value("fuzz_tone_freq"), buzz = normalised("buzz");
    // Switching at an unmoved point must leave the width as it was; later travel is measured from
    // here.
    mouse->drag({60.0f, 40.0f}, true);
    EXPECT_FLOAT_EQ(value("fuzz_tone_width"), 1.0f);
    mouse->drag({90.0f, 54.0f}, true); // 14 down: a fifth of the range (2.9 x 14 / 70)
    EXPECT_FLOAT_EQ(value("fuzz_tone_freq"), freq);
    EXPECT_FLOAT_EQ(normalised("buzz"), buzz);
    // 14 units down add 0.58, taking the width from 1.0 to 1.58.
    EXPECT_NEAR(value("fuzz_tone_width"), 1.58f, 0.0011f);
    mouse->up({90.0f, 54.0f});
    EXPECT_EQ(counter->of("fuzz_tone_width").begins, 1);
    EXPECT_FALSE(counter->anyOpen());
}

TEST_F(ErosionPadTest, KeyWheelAndDoubleClickAreOneGestureEach)
{
    counter->clear();
    // (10, 10) is on the key; either button toggles fuzz_tone_on, each press as its own gesture.
    mouse->down({10.0f, 10.0f}); // the key, left
    EXPECT_GT(normalised("fuzz_tone_on"), 0.5f);
    mouse->down({10.0f, 10.0f}, Mouse::right()); // the key, right: toggles too
    EXPECT_LT(normalised("fuzz_tone_on"), 0.5f);
    EXPECT_EQ(counter->of("fuzz_tone_on").begins, 2);

    const float w0 = normalised("fuzz_tone_width");
    // A wheel delta of 0.1 lowers the normalised width by 0.06. The following zero-delta event
    // must not open a second gesture.
    mouse->wheel({80.0f, 80.0f}, 0.1f); // up narrows
    EXPECT_NEAR(normalised("fuzz_tone_width"), w0 - 0.06f, 1.0e-3f);
    mouse->wheel({80.0f, 80.0f}, 0.0f);
    EXPECT_EQ(counter->of("fuzz_tone_width").begins, 1);

    set("fuzz_tone_freq", 900.0f);
    set("buzz", 60.0f);
    const float buzz = normalised("buzz");
    counter->clear();
    // The double-click resets frequency to 4000 Hz and width to 1.0 but leaves buzz.
    mouse->doubleClick(pad->handlePosition() + juce::Point<float>(5.0f, 5.0f));
    EXPECT_NEAR(value("fuzz_tone_freq"), 4000.0f, 0.1f);
    EXPECT_FLOAT_EQ(value("fuzz_tone_width"), 1.0f);
    EXPECT_FLOAT_EQ(normalised("buzz"), buzz);
    EXPECT_EQ(counter->all().changesOutside, 0);
}

TEST_F(ErosionPadTest, RightClickOnTheHandleOpensTheEntry)
{
    // 20 units from the handle a right click misses and starts no drag; at 12 units it opens the
    // entry on the current 4000 Hz.
    mouse->down(pad->handlePosition() + juce::Point<float>(20.0f, 0.0f), Mouse::right());
    EXPECT_FALSE(pad->frequencyEntry.isOpen());
    EXPECT_FALSE(pad->dragging);
    mouse->down(pad->handlePosition() + juce::Point<float>(12.0f, 0.0f), Mouse::right());
    ASSERT_TRUE(pad->frequencyEntry.isOpen());
    EXPECT_EQ(pad->frequencyEntry.editor->getText(), formatFrequency(4000.0f));

    juce::Component::SafePointer<ErosionPad> self(pad.get());
    // Entered text is clamped to the range: "50" rises to 200 Hz, and 400 nines, beyond a float,
    // end at 18000 Hz. Once the pad is gone, the SafePointer makes the call do nothing.
    ErosionPad::applyEnteredFrequency(self, "1,5 kHz");
    EXPECT_NEAR(value("fuzz_tone_freq"), 1500.0f, 0.05f);
    ErosionPad::applyEnteredFrequency(self, "50");
    EXPECT_FLOAT_EQ(value("fuzz_tone_freq"), 200.0f);
    ErosionPad::applyEnteredFrequency(self, juce::String::repeatedString("9", 400));
    EXPECT_FLOAT_EQ(value("fuzz_tone_freq"), 18000.0f);
    pad.reset();
    ErosionPad::applyEnteredFrequency(self, "1k"); // gone: nothing happens
    EXPECT_FLOAT_EQ(value("fuzz_tone_freq"), 18000.0f);
}

TEST_F(ErosionPadTest, LabelShowsWidthOrFlat)
{
    set("fuzz_tone_freq", 4000.0f);
    set("fuzz_tone_width", 1.0f);
    EXPECT_EQ(pad->labelText(), formatFrequency(4000.0f) + "   W 1.00");
    set("fuzz_tone_width", 3.0f);
    // From width 3.0 the label shows FLAT in place of the width.
    EXPECT_EQ(pad->labelText(), formatFrequency(4000.0f) + "   FLAT");
}

// A host in touch mode records a parameter from its gesture's begin to its end: the pad begins one only on a
// parameter it is about to change, and writes nothing a parameter holds already.
TEST_F(ErosionPadTest, ADragGesturesOnlyWhatItMoves)
{
    set("fuzz_tone_freq", 900.0f);
    set("buzz", 40.0f);
    set("fuzz_tone_width", 1.0f);
    // Each drag starts at (60, 90). With no y travel only frequency may be gestured, with no x
    // travel only buzz, and the fine drag only width.
    const controltest::DragCase cases[] = {
        {"across and up", {30.0f, -20.0f}, false, {"fuzz_tone_freq", "buzz"}},
        {"straight across", {30.0f, 0.0f}, false, {"fuzz_tone_freq"}},
        {"straight up", {0.0f, -20.0f}, false, {"buzz"}},
        {"width", {10.0f, 14.0f}, true, {"fuzz_tone_width"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        counter->clear();
        mouse->dragBy({60.0f, 90.0f}, c.move, c.fine);
        controltest::expectGesturesOnlyOn(*counter, {"buzz", "fuzz_tone_freq", "fuzz_tone_width"}, c.moved);
    }
}

TEST_F(ErosionPadTest, AResetOrATypedFrequencyOfWhatIsAlreadyThereSendsNothing)
{
    counter->clear();
    // Both are already at their defaults from SetUp, so neither the reset nor "4k" may begin a
    // gesture or send a change.
    mouse->doubleClick(pad->handlePosition()); // frequency and width at their defaults
    juce::Component::SafePointer<ErosionPad> self(pad.get());
    ErosionPad::applyEnteredFrequency(self, "4k");
    EXPECT_EQ(counter->all().begins, 0);
    EXPECT_EQ(counter->all().changes, 0);

    set("fuzz_tone_freq", 900.0f);
    counter->clear();
    // Only frequency differs from its default, so only it is gestured, and each begin has its end.
    mouse->doubleClick(pad->handlePosition());
    EXPECT_NEAR(value("fuzz_tone_freq"), 4000.0f, 0.1f);
    EXPECT_EQ(counter->of("fuzz_tone_freq").begins, 1);
    EXPECT_EQ(counter->of("fuzz_tone_width").begins, 0);
    EXPECT_EQ(counter->of("fuzz_tone_width").changes, 0);
    EXPECT_TRUE(counter->balanced());
}

TEST_F(ErosionPadTest, GoingMidDragEndsTheGestures)
{
    mouse->down({40.0f, 40.0f});
    mouse->drag({50.0f, 30.0f});
    EXPECT_TRUE(counter->anyOpen());
    // Destroying the pad mid-drag must close the gestures it opened.
    pad.reset();
    EXPECT_FALSE(counter->anyOpen());
}
} // namespace
