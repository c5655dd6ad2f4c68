#include "controls/ControlTestRig.h"
#include "controls/MouseEvents.h"
#include "editor/GainAudioProcessorEditor.h"

#include "plugin/GainAudioProcessor.h"
#include "presets/PresetManager.h"
#include "presets/WumpPrefs.h"
#include "support/ManualAnimationClock.h"
#include "support/MessageWaits.h"
#include "support/TemporaryAppData.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
class EditorLifeTest : public ::testing::Test
{
protected:
    TemporaryAppData folders;

    void writeUserPreset(const juce::String& fileName, const juce::String& xml)
    {
        const auto presets = TemporaryAppData::presetsBelow(folders.user());
        presets.createDirectory();
        presets.getChildFile(fileName).replaceWithText(xml);
    }

    static juce::MouseEvent event(juce::Component& c, juce::Point<float> pos, juce::ModifierKeys mods, int clicks = 1)
    {
        return mouse::at(c, pos, mods, clicks, pos);
    }

    static void paintOnce(GainAudioProcessorEditor& editor)
    {
        juce::Image image(juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        juce::Graphics g(image);
        editor.paint(g);
    }

    // Delivers what is posted by then: the slider attachments' updates and the value fields' commits.
    static void settle() { ASSERT_TRUE(messages::flushPosted()); }
};
} // namespace

TEST_F(EditorLifeTest, DialDragIsTheSameAtEveryScale)
{
    GainAudioProcessor processor;
    GainAudioProcessorEditor editor(processor);
    auto& dial = editor.getDialInput();
    const auto left = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);

    for (const float scale : {1.0f, 2.0f})
    {
        editor.setEditorScale(scale);
        paintOnce(editor);
        auto* slider = processor.apvts.getParameter("wump");
        slider->setValueNotifyingHost(slider->convertTo0to1(44.0f));
        settle();
        const juce::Point<float> centre(349.5f * scale, 192.0f * scale);
        editor.mouseDown(event(editor, centre, left));
        ASSERT_TRUE(dial.isDragging()) << scale;
        editor.mouseDrag(event(editor, centre - juce::Point<float>(0.0f, 100.0f), left));
        editor.mouseUp(event(editor, centre - juce::Point<float>(0.0f, 100.0f), {}));
        settle();
        // The parameter keeps whole steps: 107.5 lands on 108 at either scale.
        EXPECT_NEAR(processor.apvts.getRawParameterValue("wump")->load(), 107.5f, 0.5f) << scale;
    }
    EXPECT_DOUBLE_EQ(MacroDialInput::dragValue(44.0, 500.0f, -1000.0f), 127.0);
}

TEST_F(EditorLifeTest, BeforeTheFirstPaintTheDialTakesNoMouse)
{
    GainAudioProcessor processor;
    GainAudioProcessorEditor editor(processor);
    editor.mouseDown(event(editor, {349.5f, 192.0f}, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier)));
    EXPECT_FALSE(editor.getDialInput().isDragging());
}

TEST_F(EditorLifeTest, TypedPercentagesAreCommittedLaterAndOnlyOnce)
{
    GainAudioProcessor processor;
    GainAudioProcessorEditor editor(processor);
    editor.setEditorScale(1.0f);
    paintOnce(editor);
    auto& dial = editor.getDialInput();
    auto* wump = processor.apvts.getParameter("wump");
    wump->setValueNotifyingHost(wump->convertTo0to1(44.0f));
    settle();

    editor.mouseDown(event(editor, {349.5f, 192.0f}, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier)));
    auto* entry = dial.getValueEntry();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->getText(), "35");
    EXPECT_EQ(entry->getHighlightedText(), "35");

    // Return posts the commit: the field still exists inside its own callback.
    entry->setText("50");
    entry->onReturnKey();
    EXPECT_EQ(dial.getValueEntry(), entry);
    settle();
    EXPECT_EQ(dial.getValueEntry(), nullptr);
    EXPECT_NEAR(processor.apvts.getRawParameterValue("wump")->load(), 63.5f, 0.5f);

    // Escape leaves the value; an empty text commits 0; a stale commit finds no field.
    dial.showValueEntry();
    dial.getValueEntry()->onEscapeKey();
    settle();
    EXPECT_EQ(dial.getValueEntry(), nullptr);
    EXPECT_NEAR(processor.apvts.getRawParameterValue("wump")->load(), 63.5f, 0.5f);

    dial.showValueEntry();
    dial.getValueEntry()->setText("");
    dial.getValueEntry()->onReturnKey();
    dial.getValueEntry()->onReturnKey(); // twice: the second finds the field gone
    settle();
    EXPECT_NEAR(processor.apvts.getRawParameterValue("wump")->load(), 0.0f, 0.01f);

    struct Case
    {
        const char* text;
        double value;
    };
    for (const auto& c : {Case{"100", 127.0}, Case{"999", 127.0}, Case{" 35 ", 44.45}, Case{"", 0.0},
                          Case{"1e9999999999", 127.0}, Case{"-1e9999999999", 0.0}})
        EXPECT_NEAR(MacroDialInput::valueFromPercentText(c.text), c.value, 1.0e-9) << c.text;
}

TEST_F(EditorLifeTest, AnEntryOpenAtCloseCommitsNothingLater)
{
    GainAudioProcessor processor;
    {
        GainAudioProcessorEditor editor(processor);
        paintOnce(editor);
        editor.getDialInput().showValueEntry();
        editor.getDialInput().getValueEntry()->setText("90");
        editor.getDialInput().getValueEntry()->onReturnKey();
    }
    settle(); // the posted commit finds no editor
    EXPECT_LT(processor.apvts.getRawParameterValue("wump")->load(), 100.0f);
}

TEST_F(EditorLifeTest, DoubleClickResetsToThePresetsValueElseTheDefault)
{
    GainAudioProcessor processor;
    processor.presetManager.reset();
    GainAudioProcessorEditor editor(processor);
    paintOnce(editor);
    auto* wump = processor.apvts.getParameter("wump");
    wump->setValueNotifyingHost(1.0f);
    settle();
    editor.mouseDoubleClick(event(editor, {349.5f, 192.0f}, {}, 2));
    settle();
    EXPECT_NEAR(wump->getValue(), wump->getDefaultValue(), 1.0e-6f);
}

// The dial's hidden slider never sees a mouse: the dial opens the host's gesture itself, one per drag, typed
// value and reset, at the first change, and ends a drag's also when the editor closes under it.
TEST_F(EditorLifeTest, TheDialsEditsAreOneGestureEach)
{
    GainAudioProcessor processor;
    auto* wump = processor.apvts.getParameter("wump");
    GestureLog log(processor);
    const auto expectOneGesture = [&](const char* what)
    {
        EXPECT_EQ(log.of("wump").begins, 1) << what;
        EXPECT_EQ(log.of("wump").ends, 1) << what;
        EXPECT_GT(log.of("wump").changes, 0) << what;
        EXPECT_EQ(log.all().changesOutside, 0) << what;
        EXPECT_FALSE(log.anyOpen()) << what;
        EXPECT_EQ(log.all().empty, 0) << what;
        log.clear();
    };
    const juce::Point<float> centre(349.5f, 192.0f);
    const auto left = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);
    {
        GainAudioProcessorEditor editor(processor);
        editor.setEditorScale(1.0f);
        paintOnce(editor);
        settle();
        log.clear();

        editor.mouseDown(event(editor, centre, left));
        EXPECT_EQ(log.of("wump").begins, 0) << "the press changes nothing: no gesture yet";
        editor.mouseDrag(event(editor, centre - juce::Point<float>(0.0f, 30.0f), left));
        EXPECT_EQ(log.of("wump").begins, 1) << "the gesture opens at the first change";
        editor.mouseDrag(event(editor, centre - juce::Point<float>(0.0f, 60.0f), left));
        EXPECT_NEAR(wump->convertFrom0to1(wump->getValue()), 44.0f + 60.0f * 0.635f, 0.5f)
            << "the parameter follows the drag at once";
        editor.mouseUp(event(editor, centre - juce::Point<float>(0.0f, 60.0f), {}));
        settle();
        expectOneGesture("a drag");

        editor.getDialInput().showValueEntry();
        editor.getDialInput().getValueEntry()->setText("20");
        editor.getDialInput().getValueEntry()->onReturnKey();
        settle();
        expectOneGesture("a typed value");

        mouse::doubleClick(editor, centre);
        settle();
        expectOneGesture("a reset, both presses of its double-click included");

        editor.mouseDown(event(editor, centre, left));
        editor.mouseDrag(event(editor, centre - juce::Point<float>(0.0f, 20.0f), left));
    }
    settle();
    expectOneGesture("a drag cut short by the editor closing");
}

// A host in touch mode records a parameter flat from its gesture's begin to its end, over whatever automation it
// had: a dial edit that leaves the value as it is sends no gesture and no value at all.
TEST_F(EditorLifeTest, ADialEditThatChangesNothingSendsNothing)
{
    GainAudioProcessor processor;
    auto* wump = processor.apvts.getParameter("wump");
    GestureLog log(processor);
    GainAudioProcessorEditor editor(processor);
    editor.setEditorScale(1.0f);
    paintOnce(editor);
    const juce::Point<float> centre(349.5f, 192.0f);
    const auto left = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);
    mouse::doubleClick(editor, centre); // now at the reset value
    settle();
    const float reset = wump->getValue();

    const struct
    {
        const char* what;
        std::function<void()> edit;
    } cases[] = {
        {"a press and release without a move",
         [&]
         {
             editor.mouseDown(event(editor, centre, left));
             editor.mouseUp(event(editor, centre, left));
         }},
        {"a drag sideways", [&] { mouse::drag(editor, centre, {centre + juce::Point<float>(25.0f, 0.0f)}); }},
        {"a double-click reset at the reset value", [&] { mouse::doubleClick(editor, centre); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        log.clear();
        c.edit();
        settle();
        EXPECT_EQ(wump->getValue(), reset);
        EXPECT_EQ(log.all().begins, 0);
        EXPECT_EQ(log.all().ends, 0);
        EXPECT_EQ(log.all().changes, 0);
    }
}

TEST_F(EditorLifeTest, PresetLoadsGlideWithoutMarkingThePresetModified)
{
    writeUserPreset("Half.xml", "<Parameters><PARAM id=\"mix\" value=\"20\"/><PARAM id=\"shift_sync\" value=\"1\"/>"
                                "</Parameters>");
    ManualAnimationClock clock;
    GainAudioProcessor processor;
    auto& pm = *processor.presetManager;
    pm.refreshPresetList();
    auto* mixParameter = processor.apvts.getParameter("mix");
    mixParameter->setValueNotifyingHost(mixParameter->convertTo0to1(90.0f));
    GainAudioProcessorEditor editor(processor);
    auto* mix = processor.apvts.getRawParameterValue("mix");
    const float before = mix->load();
    ASSERT_NE(before, 20.0f);

    ASSERT_TRUE(pm.loadPresetByName("Half"));
    EXPECT_NEAR(mix->load(), before, 1.0e-3f); // back at the old value, gliding from there
    EXPECT_EQ(processor.apvts.getRawParameterValue("shift_sync")->load(), 1.0f);
    EXPECT_FALSE(editor.getPresetGlides().getGlides().empty());

    // 16 ms ticks across the 180 ms glide, every value written taken into the tree's stored state at once (as the
    // tree's own timer would, at some tick): none of them is an edit of the loaded preset.
    int ticks = 0;
    for (; ticks < 40 && !editor.getPresetGlides().getGlides().empty(); ++ticks)
    {
        clock.advance(16);
        editor.timerCallback();
        processor.apvts.copyState();
        EXPECT_FALSE(pm.isModified()) << "after " << ticks + 1 << " ticks";
    }
    EXPECT_EQ(ticks, 12); // 192 ms: the first tick at or past 180 ms ends it
    EXPECT_NEAR(mix->load(), 20.0f, 1.0e-3f);
    EXPECT_TRUE(editor.getPresetGlides().getGlides().empty());
    ASSERT_TRUE(messages::flushPosted());
    EXPECT_FALSE(pm.isModified());

    // A real edit afterwards still counts, once the tree's own timer (which slows to 500 ms while nothing
    // changes) has taken it into the stored state.
    processor.apvts.getParameter("mix")->setValueNotifyingHost(0.7f);
    EXPECT_TRUE(messages::runUntil([&] { return pm.isModified(); }));
}

TEST_F(EditorLifeTest, ClosingTheEditorMidGlideLeavesTheLoadedPresetWhole)
{
    writeUserPreset("Half.xml", "<Parameters><PARAM id=\"mix\" value=\"20\"/></Parameters>");
    ManualAnimationClock clock;
    GainAudioProcessor processor;
    auto& pm = *processor.presetManager;
    pm.refreshPresetList();
    auto* mixParameter = processor.apvts.getParameter("mix");
    mixParameter->setValueNotifyingHost(mixParameter->convertTo0to1(90.0f));
    processor.apvts.copyState(); // takes the 90 into the stored state now, not on the tree's timer
    pm.clearModified();

    // What the host hears of "mix".
    struct HostEar : juce::AudioProcessorListener
    {
        int index = -1;
        float last = -1.0f;
        void audioProcessorParameterChanged(juce::AudioProcessor*, int i, float v) override
        {
            if (i == index)
                last = v;
        }
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    } host;
    host.index = mixParameter->getParameterIndex();
    processor.addListener(&host);

    {
        GainAudioProcessorEditor editor(processor);
        ASSERT_TRUE(pm.loadPresetByName("Half"));
        clock.advance(5);
        editor.timerCallback(); // one tick 5 ms in: the glide has barely begun
        ASSERT_FALSE(editor.getPresetGlides().getGlides().empty());
        EXPECT_GT(processor.apvts.getRawParameterValue("mix")->load(), 80.0f);
        EXPECT_LT(processor.apvts.getRawParameterValue("mix")->load(), 89.0f);
    }

    EXPECT_NEAR(processor.apvts.getRawParameterValue("mix")->load(), 20.0f, 1.0e-3f);
    EXPECT_NEAR(host.last, mixParameter->convertTo0to1(20.0f), 1.0e-6f) << "the host must hear the end value";
    EXPECT_EQ(pm.getCurrentPresetName(), "Half");

    // The end value reaches the tree's stored state (on the tree's own timer at the latest) as no edit.
    const auto stored = [&]
    { return (float)processor.apvts.state.getChildWithProperty("id", "mix").getProperty("value"); };
    EXPECT_TRUE(messages::runUntil([&] { return std::abs(stored() - 20.0f) <= 1.0e-3f; })) << stored();
    ASSERT_TRUE(messages::flushPosted());
    EXPECT_FALSE(pm.isModified());
    processor.removeListener(&host);
}

// The dial is the editor's own: when the host hides the window that holds the editor in the middle of a dial
// drag, the drag ends there, its gesture with it, and the rest of the hand's movement writes nothing.
TEST_F(EditorLifeTest, TheDialsDragEndsWhenTheEditorIsHiddenUnderIt)
{
    GainAudioProcessor processor;
    GestureLog log(processor);
    juce::Component window;
    window.setVisible(true);
    GainAudioProcessorEditor editor(processor);
    editor.setEditorScale(1.0f);
    window.addAndMakeVisible(editor);
    paintOnce(editor);
    settle();
    log.clear();

    const auto left = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);
    const juce::Point<float> centre(349.5f, 192.0f);
    editor.mouseDown(event(editor, centre, left));
    editor.mouseDrag(event(editor, centre - juce::Point<float>(0.0f, 30.0f), left));
    ASSERT_TRUE(log.anyOpen()) << "the drag holds its gesture";
    window.setVisible(false);
    EXPECT_FALSE(log.anyOpen()) << "hiding the editor must end the dial's gesture at once";
    EXPECT_FALSE(editor.getDialInput().isDragging());
    const int changes = log.of("wump").changes;
    editor.mouseDrag(event(editor, centre - juce::Point<float>(0.0f, 80.0f), left));
    editor.mouseUp(event(editor, centre - juce::Point<float>(0.0f, 80.0f), {}));
    settle();
    EXPECT_EQ(log.of("wump").changes, changes) << "a hidden dial takes no more of the drag";
    EXPECT_EQ(log.of("wump").begins, 1);
    EXPECT_TRUE(log.balanced());
}

// A knob's double-click reset is the user's own edit: the closing editor does not leave it part-way, but lands it
// on its target, inside the glide's one gesture, as the preset glides land on theirs.
TEST_F(EditorLifeTest, ClosingTheEditorMidResetGlideLandsTheKnobOnItsTarget)
{
    ManualAnimationClock clock;
    GainAudioProcessor processor;
    auto* buzz = processor.apvts.getParameter("buzz");
    GestureLog log(processor);
    double target = 0.0;
    {
        GainAudioProcessorEditor editor(processor);
        auto& fuzz = *editor.getKnob(EditorLayout::fuzzKnob);
        buzz->setValueNotifyingHost(0.9f);
        settle();
        target = editor.getResetValue("buzz", buzz->convertFrom0to1(buzz->getDefaultValue()));
        log.clear();
        fuzz.mouseDoubleClick(event(fuzz, fuzz.getKnobCentre(), {}, 2));
        clock.advance(40);
        fuzz.advanceAnimations();
        ASSERT_TRUE(fuzz.isGliding());
        ASSERT_GT(std::abs(buzz->convertFrom0to1(buzz->getValue()) - target), 1.0) << "the glide is on its way";
    }
    settle();
    EXPECT_NEAR(buzz->convertFrom0to1(buzz->getValue()), target, 1.0e-3);
    EXPECT_EQ(log.of("buzz").begins, 1);
    EXPECT_EQ(log.of("buzz").ends, 1);
    EXPECT_TRUE(log.balanced());
}

// An editor whose FUZZ stands at 90 % and a user preset "Fuzzy" that moves it to 60: for a knob's reset glide and a
// preset's glide of the same parameter. Time stands still unless the test moves it.
struct FuzzAndAPresetOfIt
{
    FuzzAndAPresetOfIt()
    {
        pm.refreshPresetList();
        buzz->setValueNotifyingHost(0.9f);
        EXPECT_TRUE(messages::flushPosted());
    }

    auto parts() { return std::tie(clock, processor, pm, buzz, log, editor, fuzz); }
    float plainBuzz() const { return processor.apvts.getRawParameterValue("buzz")->load(); }

    ManualAnimationClock clock;
    GainAudioProcessor processor;
    PresetManager& pm = *processor.presetManager;
    juce::RangedAudioParameter* buzz = processor.apvts.getParameter("buzz");
    GestureLog log{processor};
    GainAudioProcessorEditor editor{processor};
    WumpKnob& fuzz = *editor.getKnob(EditorLayout::fuzzKnob);
};

// A preset loaded while a knob glides back to its reset value has the value from then on: the reset glide stops
// where it stands (not at its target) and ends its gesture, and only the preset's own glide moves the parameter.
TEST_F(EditorLifeTest, ALoadedPresetStopsAKnobsResetGlide)
{
    writeUserPreset("Fuzzy.xml", "<Parameters><PARAM id=\"buzz\" value=\"60\"/></Parameters>");
    FuzzAndAPresetOfIt rig;
    auto [clock, processor, pm, buzz, log, editor, fuzz] = rig.parts();
    const auto plain = [&] { return rig.plainBuzz(); };
    const double target = editor.getResetValue("buzz", buzz->convertFrom0to1(buzz->getDefaultValue()));
    log.clear();
    fuzz.mouseDoubleClick(event(fuzz, fuzz.getKnobCentre(), {}, 2));
    clock.advance(40);
    fuzz.advanceAnimations();
    ASSERT_TRUE(fuzz.isGliding());
    const float atLoad = plain();
    ASSERT_GT(std::abs(atLoad - target), 1.0) << "the reset glide is on its way";

    ASSERT_TRUE(pm.loadPresetByName("Fuzzy"));
    EXPECT_FALSE(fuzz.isGliding()) << "the load must stop the reset glide";
    EXPECT_FALSE(log.anyOpen()) << "and end its gesture";
    EXPECT_NEAR(plain(), atLoad, 1.0e-3f) << "the preset's glide starts where the reset glide stood";

    for (int tick = 0; tick < 20; ++tick)
    {
        clock.advance(16);
        editor.timerCallback();
        const float presetGlide = plain();
        fuzz.advanceAnimations();
        EXPECT_EQ(plain(), presetGlide) << "the reset glide wrote over the preset's glide at tick " << tick;
    }
    EXPECT_NEAR(plain(), 60.0f, 1.0e-3f);
    settle();
    // The preset's glide writes as plain changes of its own; the reset glide's gesture opened and ended once.
    EXPECT_EQ(log.of("buzz").begins, 1);
    EXPECT_EQ(log.of("buzz").ends, 1);
    EXPECT_EQ(log.of("buzz").strayEnds, 0);
    EXPECT_FALSE(log.anyOpen());
}

// The other way round: a double-click on a knob while a preset glides it. The reset's target is the loaded preset's
// value, where the preset's glide is headed already, so the reset gives way to it at its first step: one glide moves
// the parameter, never two in turn, and no gesture is left open.
TEST_F(EditorLifeTest, AResetDoubleClickedDuringAPresetGlideGivesWayToIt)
{
    writeUserPreset("Fuzzy.xml", "<Parameters><PARAM id=\"buzz\" value=\"60\"/></Parameters>");
    FuzzAndAPresetOfIt rig;
    auto [clock, processor, pm, buzz, log, editor, fuzz] = rig.parts();
    const auto plain = [&] { return rig.plainBuzz(); };
    ASSERT_TRUE(pm.loadPresetByName("Fuzzy"));
    clock.advance(40);
    editor.timerCallback();
    ASSERT_FALSE(editor.getPresetGlides().getGlides().empty()) << "the preset's glide is on its way";
    ASSERT_NEAR(editor.getResetValue("buzz", buzz->convertFrom0to1(buzz->getDefaultValue())), 60.0, 1.0e-3);
    ASSERT_GT(std::abs(plain() - 60.0f), 1.0f);

    fuzz.mouseDoubleClick(event(fuzz, fuzz.getKnobCentre(), {}, 2));
    for (int tick = 0; tick < 20; ++tick)
    {
        clock.advance(16);
        editor.timerCallback();
        const float presetGlide = plain();
        fuzz.advanceAnimations();
        EXPECT_EQ(plain(), presetGlide) << "two glides wrote in turn at tick " << tick;
    }
    EXPECT_FALSE(fuzz.isGliding());
    EXPECT_NEAR(plain(), 60.0f, 1.0e-3f);
    settle();
    EXPECT_FALSE(log.anyOpen());
    EXPECT_EQ(log.of("buzz").begins, log.of("buzz").ends);
}

// A hand that takes a parameter while a preset glides it (a knob, a typed value, MIX/DRY, the dial, an EQ handle, the
// pad: each writes inside a gesture) has it from then on: the preset's glide writes it no more, not even when the
// editor closes, while the preset's other parameters glide on to their values. The hand's value is an edit.
TEST_F(EditorLifeTest, AHandTakingAParameterMidPresetGlideKeepsIt)
{
    writeUserPreset("Fuzzy.xml", "<Parameters><PARAM id=\"buzz\" value=\"60\"/><PARAM id=\"mix\" value=\"20\"/>"
                                 "</Parameters>");
    for (const bool closing : {false, true})
    {
        const auto where = closing ? "closing" : "ending";
        ManualAnimationClock clock;
        GainAudioProcessor processor;
        auto& pm = *processor.presetManager;
        pm.refreshPresetList();
        auto* buzz = processor.apvts.getParameter("buzz");
        auto* mix = processor.apvts.getParameter("mix");
        const auto plain = [&](const char* id) { return processor.apvts.getRawParameterValue(id)->load(); };
        buzz->setValueNotifyingHost(0.9f);
        mix->setValueNotifyingHost(mix->convertTo0to1(90.0f));
        GestureLog log(processor);
        auto editor = std::make_unique<GainAudioProcessorEditor>(processor);
        settle();
        ASSERT_TRUE(pm.loadPresetByName("Fuzzy"));
        clock.advance(40);
        editor->timerCallback();
        ASSERT_EQ(editor->getPresetGlides().getGlides().size(), 2u) << where;

        buzz->beginChangeGesture();
        buzz->setValueNotifyingHost(0.2f);
        buzz->endChangeGesture();
        const float hands = plain("buzz");
        const int changesByThen = log.of("buzz").changes;

        if (closing)
        {
            clock.advance(16); // no tick between the hand's write and the close
            editor.reset();
        }
        else
        {
            for (int tick = 0; tick < 12; ++tick)
            {
                clock.advance(16);
                editor->timerCallback();
            }
            EXPECT_TRUE(editor->getPresetGlides().getGlides().empty()) << where;
            processor.apvts.copyState();
        }
        EXPECT_EQ(plain("buzz"), hands) << where;
        EXPECT_EQ(log.of("buzz").changes, changesByThen) << where << ": the glide wrote after the hand";
        EXPECT_NEAR(plain("mix"), 20.0f, 1.0e-3f) << where;
        EXPECT_TRUE(messages::runUntil([&] { return pm.isModified(); })) << where;
        editor.reset();
        settle();
        EXPECT_FALSE(log.anyOpen()) << where;
    }
}

TEST_F(EditorLifeTest, BypassEdgesClearParticlesResetMetersAndCentreTheMark)
{
    GainAudioProcessor processor;
    GainAudioProcessorEditor editor(processor);
    auto& particles = editor.getParticles();
    auto& overlay = editor.getBypassOverlay();
    editor.getInputMeter().setLevel(1.0f, 0.016f);

    particles.sparks.push_back({});
    overlay.markX = 10.0f;
    overlay.markBounces = 3;
    processor.apvts.getParameter("bypass")->setValueNotifyingHost(1.0f);
    editor.timerCallback();
    EXPECT_TRUE(particles.sparks.empty());
    EXPECT_EQ(overlay.markBounces, 0);
    EXPECT_GT(overlay.fade, 0.0f);
    EXPECT_EQ(editor.getEffectDrive().vfxDrive, 0.0f);
    EXPECT_EQ(editor.getLastRepaintArea(), editor.getLocalBounds()); // fading: the whole editor

    // The tips stay away while the scrim shows.
    auto* tips = dynamic_cast<GainAudioProcessorEditor::ScrimAwareTooltipWindow*>(editor.getTooltipWindow());
    ASSERT_NE(tips, nullptr);
    EXPECT_TRUE(tips->isScrimShowing());
    EXPECT_EQ(tips->getTipFor(editor.getAutoGainLamp()), "");

    particles.sparks.push_back({});
    processor.apvts.getParameter("bypass")->setValueNotifyingHost(0.0f);
    editor.timerCallback();
    EXPECT_TRUE(particles.sparks.empty());
}

TEST_F(EditorLifeTest, TooltipsFollowThePreferenceAndTheDialHasItsOwnTip)
{
    GainAudioProcessor processor;
    GainAudioProcessorEditor editor(processor);
    auto* first = editor.getTooltipWindow();
    ASSERT_NE(first, nullptr); // no preference: on
    editor.updateTooltipWindow();
    EXPECT_EQ(editor.getTooltipWindow(), first);

    editor.handleSettingsMenuResult(SettingsMenu::showTooltipsId);
    EXPECT_EQ(editor.getTooltipWindow(), nullptr);
    editor.handleSettingsMenuResult(SettingsMenu::showTooltipsId);
    EXPECT_NE(editor.getTooltipWindow(), nullptr);

    paintOnce(editor);
    editor.mouseMove(event(editor, {349.5f, 192.0f}, {}));
    EXPECT_EQ(editor.getTooltip(), "WUMP - Wumpen your sound");
    EXPECT_TRUE(editor.getDialInput().isHovered());
    editor.mouseMove(event(editor, {20.0f, 300.0f}, {}));
    EXPECT_EQ(editor.getTooltip(), "");
}

TEST_F(EditorLifeTest, AMenuResultAfterTheEditorClosedReachesNothing)
{
    GainAudioProcessor processor;
    const auto allPreferences = []
    {
        juce::SharedResourcePointer<WumpPrefs> prefs;
        return prefs->properties->getAllProperties();
    };
    auto editor = std::make_unique<GainAudioProcessorEditor>(processor);
    int folderOpenings = 0;
    editor->openPresetsFolder = [&](const juce::File&)
    {
        ++folderOpenings;
        return true;
    };
    const auto preferencesOpen = allPreferences();
    const auto stateOpen = processor.apvts.copyState().toXmlString();

    editor->showSettingsMenu();
    // Headless there is no screen to place a menu on: nothing is shown and the cog stays idle.
    const bool screens = !juce::Desktop::getInstance().getDisplays().displays.isEmpty();
    EXPECT_EQ(editor->getSettingsCog().menuShowing, screens);
    editor.reset(); // dismisses the menu; its callback finds no editor
    settle();

    // No menu or modal window is left behind, and the dismissal chose nothing: the processor's parameters and
    // every preference (scheme, effects, tooltips, rate) are as they were while the editor was open.
    EXPECT_FALSE(juce::PopupMenu::dismissAllActiveMenus());
    EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_EQ(processor.apvts.copyState().toXmlString(), stateOpen);
    EXPECT_EQ(allPreferences(), preferencesOpen);
    EXPECT_EQ(folderOpenings, 0);
}
