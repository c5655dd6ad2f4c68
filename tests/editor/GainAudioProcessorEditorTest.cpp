#include "editor/GainAudioProcessorEditor.h"
#include "editor/AccentColours.h"
#include "controls/PresetMenuLevels.h"
#include "gui/PaintHelpers.h"

#include "plugin/GainAudioProcessor.h"
#include "presets/PresetManager.h"
#include "presets/Scheme.h"
#include "presets/PreferencesWriter.h"
#include "presets/WumpPrefs.h"
#include "controls/MouseEvents.h"
#include "support/FileWriteCounter.h"
#include "support/ManualAnimationClock.h"
#include "support/MessageWaits.h"
#include "support/PresetLibrary.h"
#include "support/TemporaryAppData.h"
#include "tests/presets/PresetTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <typeinfo>

namespace
{
class EditorTest : public ::testing::Test
{
protected:
    // Each test starts from no preferences file and no presets but the built-in ones.
    TemporaryAppData folders;

    // Sets a preference the editor's way, and waits for the writer to have it in the file.
    void setPreference(const char* key, const juce::var& value)
    {
        {
            juce::SharedResourcePointer<WumpPrefs> prefs;
            prefs->properties->setValue(key, value);
        }
        ASSERT_TRUE(PreferencesWriter::getInstance().waitUntilIdle(messages::generousLimitMs));
    }

    double storedScale()
    {
        juce::SharedResourcePointer<WumpPrefs> prefs;
        return prefs->getDouble(WumpPrefs::editorScaleKey, -1.0);
    }

    // Runs the panel animation to its end in 16 ms steps, checking the width at every step.
    static int runAnimation(GainAudioProcessorEditor& editor, int expectedWidth)
    {
        int steps = 0;
        while (editor.isAdvancedAnimating() && steps < 100)
        {
            editor.stepAdvancedAnimation(0.016f);
            EXPECT_EQ(editor.getWidth(), expectedWidth);
            ++steps;
        }
        return steps;
    }
};
} // namespace

TEST_F(EditorTest, FirstOpenWithoutPreferencesIsOpenAtScaleOne)
{
    GainAudioProcessor processor;
    GainAudioProcessorEditor editor(processor);
    EXPECT_EQ(editor.getWidth(), 700);
    EXPECT_EQ(editor.getHeight(), 683);
    EXPECT_FLOAT_EQ(editor.getScale(), 1.0f);
    EXPECT_TRUE(editor.isAdvancedOpen());
    EXPECT_FALSE(editor.isAdvancedAnimating());
    EXPECT_TRUE(editor.isResizable());
}

TEST_F(EditorTest, StoredScaleAndPanelStateAreRestored)
{
    const struct
    {
        double stored;
        bool open;
        int width, height;
    } cases[] = {
        {0.7, false, 490, 251},  {0.7, true, 490, 478},   {1.5, false, 1050, 537}, {1.5, true, 1050, 1024},
        {2.5, false, 1750, 895}, {2.5, true, 1750, 1708}, {0.2, true, 490, 478},   {9.0, false, 1750, 895},
    };
    for (const auto& c : cases)
    {
        setPreference(WumpPrefs::editorScaleKey, c.stored);
        setPreference(WumpPrefs::advancedOpenKey, c.open);
        GainAudioProcessor processor;
        GainAudioProcessorEditor editor(processor);
        EXPECT_EQ(editor.getWidth(), c.width) << c.stored << " " << c.open;
        EXPECT_EQ(editor.getHeight(), c.height) << c.stored << " " << c.open;
        EXPECT_EQ(editor.isAdvancedOpen(), c.open);
    }
}

TEST_F(EditorTest, PanelAnimationKeepsTheWidthAndTheScale)
{
    setPreference(WumpPrefs::editorScaleKey, 1.5);
    setPreference(WumpPrefs::advancedOpenKey, false);
    GainAudioProcessor processor;
    GainAudioProcessorEditor editor(processor);
    ASSERT_EQ(editor.getHeight(), 537);

    editor.toggleAdvancedOpen();
    EXPECT_TRUE(editor.isAdvancedAnimating());
    const int steps = runAnimation(editor, 1050);
    EXPECT_EQ(steps, 13); // 200 ms in 16 ms steps
    EXPECT_EQ(editor.getHeight(), 1024);
    EXPECT_FLOAT_EQ(editor.getScale(), 1.5f);
    EXPECT_FLOAT_EQ(editor.getAdvancedAmount(), 1.0f);

    juce::SharedResourcePointer<WumpPrefs> prefs;
    EXPECT_TRUE(prefs->getBool(WumpPrefs::advancedOpenKey, false));

    // The host sees the open panel's aspect ratio again.
    ASSERT_NE(editor.getConstrainer(), nullptr);
    EXPECT_DOUBLE_EQ(editor.getConstrainer()->getFixedAspectRatio(), 700.0 / 683.0);
    EXPECT_EQ(editor.getConstrainer()->getMaximumHeight(), 1707);
}

TEST_F(EditorTest, ToggleTwiceReversesWithoutAJump)
{
    GainAudioProcessor processor;
    GainAudioProcessorEditor editor(processor);
    ASSERT_EQ(editor.getHeight(), 683);

    editor.toggleAdvancedOpen();
    int last = editor.getHeight();
    for (int i = 0; i < 5; ++i) // 80 ms of closing
    {
        editor.stepAdvancedAnimation(0.016f);
        EXPECT_LE(editor.getHeight(), last);
        EXPECT_GE(editor.getHeight(), last - 60);
        last = editor.getHeight();
    }
    EXPECT_LT(last, 683);
    editor.toggleAdvancedOpen();
    editor.stepAdvancedAnimation(0.016f);
    EXPECT_GE(editor.getHeight(), last);
    EXPECT_LE(editor.getHeight(), last + 60);
    runAnimation(editor, 700);
    EXPECT_EQ(editor.getHeight(), 683);
    EXPECT_TRUE(editor.isAdvancedOpen());
}

TEST_F(EditorTest, GripResizeScalesClampsAndStores)
{
    GainAudioProcessor processor;
    GainAudioProcessorEditor editor(processor);

    // Each drag stores the scale it settles on when it ends.
    const auto endDrag = [&editor] { editor.getResizeGrip().dragEnded(); };
    editor.resizeFromGrip(1024);
    EXPECT_NEAR(editor.getScale(), 1024.0f / 683.0f, 1e-6f);
    EXPECT_EQ(editor.getWidth(), 1049);
    endDrag();
    EXPECT_NEAR(storedScale(), 1024.0 / 683.0, 1e-6);

    editor.resizeFromGrip(100);
    EXPECT_FLOAT_EQ(editor.getScale(), 0.7f);
    EXPECT_EQ(editor.getWidth(), 490);
    endDrag();
    EXPECT_NEAR(storedScale(), 0.7, 1e-6);

    // A change below 0.0005 resizes nothing but is still stored.
    setPreference(WumpPrefs::editorScaleKey, 2.0);
    editor.resizeFromGrip(478);
    EXPECT_EQ(editor.getWidth(), 490);
    endDrag();
    EXPECT_NEAR(storedScale(), 0.7, 1e-6);
}

TEST_F(EditorTest, AWindowClosedInTheMiddleOfAGripDragKeepsTheSizeTheDragReached)
{
    GainAudioProcessor processor;
    {
        GainAudioProcessorEditor editor(processor);
        editor.resizeFromGrip(1024);
        EXPECT_EQ(storedScale(), -1.0); // nothing stored at a step
    }
    EXPECT_NEAR(storedScale(), 1024.0 / 683.0, 1e-6);
}

TEST_F(EditorTest, AGripDragWritesThePreferencesOnceWhenItEnds)
{
    GainAudioProcessor processor;
    GainAudioProcessorEditor editor(processor);
    auto& grip = editor.getResizeGrip();
    FileWriteCounter writes(WumpPrefs::getPreferencesFile());
    ASSERT_TRUE(writes.isWatching());

    // A press on the grip and 20 steps of 4 pixels down, each in the editor's own coordinates: the grip moves
    // with the corner it sits in.
    const auto inGrip = [&](float editorY)
    { return grip.getLocalPoint(&editor, juce::Point<float>(editor.getWidth() - 5.0f, editorY)); };
    const auto pressedAt = static_cast<float>(editor.getHeight() - 5);
    grip.mouseDown(mouse::at(grip, inGrip(pressedAt)));
    for (int step = 1; step <= 20; ++step)
        grip.mouseDrag(mouse::at(grip, inGrip(pressedAt + 4.0f * static_cast<float>(step))));
    EXPECT_EQ(editor.getHeight(), 683 + 80);
    EXPECT_EQ(writes.count(), 0);

    grip.mouseUp(mouse::at(grip, inGrip(pressedAt + 80.0f)));
    // Written by the preferences writer, on its own thread, just after.
    ASSERT_TRUE(PreferencesWriter::getInstance().waitUntilIdle(messages::generousLimitMs));
    EXPECT_EQ(writes.count(), 1);
    EXPECT_NEAR(storedScale(), 763.0 / 683.0, 1e-6);
}

TEST_F(EditorTest, HostResizeDerivesTheScaleFromTheWidth)
{
    GainAudioProcessor processor;
    GainAudioProcessorEditor editor(processor);
    const struct
    {
        int width, height;
        float scale;
    } cases[] = {{1050, 1024, 1.5f}, {490, 478, 0.7f}, {1750, 1708, 2.5f}, {2000, 1952, 2.5f}, {700, 683, 1.0f}};
    for (const auto& c : cases)
    {
        editor.setSize(c.width, c.height);
        EXPECT_FLOAT_EQ(editor.getScale(), c.scale) << c.width;
    }
    // A host resize does not write the preference.
    EXPECT_DOUBLE_EQ(storedScale(), -1.0);
}

namespace
{
// The control painted on its own at 1:1, as it would draw itself into the editor.
juce::Image paintAlone(juce::Component& c)
{
    return c.createComponentSnapshot(c.getLocalBounds(), true, 1.0f);
}

// Every channel within `tolerance`; alpha only when asked for.
::testing::AssertionResult sameColour(juce::Colour actual, juce::Colour expected, int tolerance, bool withAlpha = true)
{
    const auto near = [tolerance](int a, int b) { return std::abs(a - b) <= tolerance; };
    if (near(actual.getRed(), expected.getRed()) && near(actual.getGreen(), expected.getGreen()) &&
        near(actual.getBlue(), expected.getBlue()) && (!withAlpha || near(actual.getAlpha(), expected.getAlpha())))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "painted " << actual.toDisplayString(true) << ", expected "
                                         << expected.toDisplayString(true);
}

// The colour most of the picture's painted pixels show (the control's ground), ignoring alpha below `minAlpha`.
juce::Colour dominantColour(const juce::Image& image, int minAlpha = 255)
{
    std::map<juce::uint32, int> counts;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt(x, y);
            if (c.getAlpha() >= minAlpha)
                ++counts[c.getARGB()];
        }
    juce::uint32 best = 0;
    int bestCount = 0;
    for (const auto& [argb, count] : counts)
        if (count > bestCount)
        {
            best = argb;
            bestCount = count;
        }
    return juce::Colour(best);
}

// Whether two pictures are the same pixel for pixel.
bool samePicture(const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

// The ground of the settings cog at rest: panelAccent brightened by 0.1, seen in its square top-right corner.
juce::Colour cogGround(GainAudioProcessorEditor& editor)
{
    auto& cog = editor.getSettingsCog();
    return paintAlone(cog).getPixelAt(cog.getWidth() - 2, 1);
}
} // namespace

TEST_F(EditorTest, ColourSchemeIndexIsClamped)
{
    GainAudioProcessor processor;
    GainAudioProcessorEditor editor(processor);
    const int n = getNumSchemes();
    ASSERT_GE(n, 6);
    const struct
    {
        int requested, applied;
    } cases[] = {{-3, 0}, {2, 2}, {n - 1, n - 1}, {99, n - 1}};
    for (const auto& c : cases)
    {
        editor.applyColourScheme(c.requested);
        EXPECT_EQ(processor.colourSchemeIndex.load(), c.applied) << c.requested;
        EXPECT_TRUE(sameColour(cogGround(editor), getScheme(c.applied).panelAccent.brighter(0.1f), 1)) << c.requested;
    }
}

TEST_F(EditorTest, ResetValuesComeFromTheCurrentPreset)
{
    TemporaryAppData::presetsBelow(folders.user()).createDirectory();
    TemporaryAppData::presetsBelow(folders.user())
        .getChildFile("Quiet Dry.xml")
        .replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Parameters>\n"
                         "  <PARAM id=\"dry_gain\" value=\"-7.5\"/>\n  <PARAM id=\"mix\" value=\"40\"/>\n"
                         "</Parameters>\n");
    GainAudioProcessor processor;
    processor.presetManager->refreshPresetList();
    ASSERT_TRUE(processor.presetManager->loadPresetByName("Quiet Dry"));

    GainAudioProcessorEditor editor(processor);
    EXPECT_DOUBLE_EQ(editor.getResetValue("dry_gain", 0.0), -7.5);
    EXPECT_DOUBLE_EQ(editor.getResetValue("mix", 100.0), 40.0);
    // Not stored in the preset, or unknown: the default the control passes.
    EXPECT_DOUBLE_EQ(editor.getResetValue("no_such_parameter", 3.25), 3.25);

    // Without a preset manager every reset is the default.
    processor.presetManager.reset();
    EXPECT_DOUBLE_EQ(editor.getResetValue("dry_gain", 1.5), 1.5);
}

TEST_F(EditorTest, PresetHooksChainToTheProcessorsAndComeBackOnClose)
{
    TemporaryAppData::presetsBelow(folders.user()).createDirectory();
    TemporaryAppData::presetsBelow(folders.user())
        .getChildFile("Any.xml")
        .replaceWithText("<Parameters><PARAM id=\"mix\" value=\"50\"/></Parameters>");
    GainAudioProcessor processor;
    auto& pm = *processor.presetManager;
    ASSERT_TRUE(presets_test::listTakenIn(pm));
    int before = 0;
    bool loadingSeen = false;
    pm.setOnBeforePresetLoad([&] { ++before; });
    pm.onPresetChanged = nullptr;

    {
        GainAudioProcessorEditor editor(processor);
        pm.loadPreset(0);
        EXPECT_EQ(before, 1); // the hook the editor replaced still ran
    }
    EXPECT_TRUE(static_cast<bool>(pm.getOnBeforePresetLoad()));
    EXPECT_FALSE(static_cast<bool>(pm.onPresetChanged));
    pm.loadPreset(0);
    EXPECT_EQ(before, 2);

    // With the processor's own hooks: state loading is still guarded while an editor is open, and the hooks
    // are the processor's again after it closes.
    GainAudioProcessor fresh;
    auto& freshPm = *fresh.presetManager;
    const auto original = freshPm.getOnBeforePresetLoad();
    {
        GainAudioProcessorEditor editor(fresh);
        freshPm.setOnAfterPresetLoad([&] { loadingSeen = fresh.isLoadingState.load(); });
        freshPm.loadPreset(0);
        EXPECT_TRUE(loadingSeen);
    }
    ASSERT_TRUE(static_cast<bool>(freshPm.getOnBeforePresetLoad()));
    fresh.isLoadingState = false;
    freshPm.getOnBeforePresetLoad()();
    EXPECT_TRUE(fresh.isLoadingState.load());
    fresh.isLoadingState = false;
}

TEST_F(EditorTest, ClosingReleasesSoloAndTheAnalysisTap)
{
    GainAudioProcessor processor;
    {
        GainAudioProcessorEditor editor(processor);
        processor.soloMode = 2;
        processor.analysisFifo.selectedTap = AnalysisFifo::output;
    }
    EXPECT_EQ(static_cast<int>(processor.soloMode), 0);
    EXPECT_EQ(processor.analysisFifo.selectedTap.load(), 0);
}

TEST_F(EditorTest, ClosingEndsAModalDialogAndDismissesMenus)
{
    GainAudioProcessor processor;
    juce::Component::SafePointer<juce::Component> dialog;
    bool callbackRan = false;
    {
        GainAudioProcessorEditor editor(processor);
        auto* d = new juce::Component();
        editor.addAndMakeVisible(d);
        dialog = d;
        d->enterModalState(false, juce::ModalCallbackFunction::create([&](int) { callbackRan = true; }), true);
        ASSERT_TRUE(d->isCurrentlyModal());
    }
    // The modal state ended with the editor, and the dialog, no longer inside it, is deleted as it asked, once
    // the update the end of the modal state posted has run.
    ASSERT_TRUE(messages::flushPosted());
    EXPECT_TRUE(callbackRan);
    EXPECT_EQ(dialog.getComponent(), nullptr);
}

TEST_F(EditorTest, BadgeClicksToggleBypassAndBack)
{
    GainAudioProcessor processor;
    GainAudioProcessorEditor editor(processor);
    auto* bypass = processor.apvts.getParameter("bypass");
    ASSERT_NE(bypass, nullptr);
    const float first = bypass->getValue();
    auto& badge = editor.getBrandBadge();
    ASSERT_TRUE(static_cast<bool>(badge.onClick));
    badge.onClick();
    EXPECT_NE(bypass->getValue(), first);
    EXPECT_EQ(badge.isBypassed(), bypass->getValue() > 0.5f);
    badge.onClick();
    EXPECT_EQ(bypass->getValue(), first);
    EXPECT_EQ(badge.isBypassed(), first > 0.5f);
}

TEST_F(EditorTest, GripCallbacksResizeTheEditor)
{
    GainAudioProcessor processor;
    GainAudioProcessorEditor editor(processor);
    auto& grip = editor.getResizeGrip();
    ASSERT_TRUE(static_cast<bool>(grip.getHeight));
    EXPECT_EQ(grip.getHeight(), 683);
    grip.setHeight(683 + 341); // scale 1024 / 683
    EXPECT_EQ(editor.getHeight(), 1024);
    EXPECT_EQ(editor.getWidth(), 1049);
    // The grip stays a corner square in pixels, above every child but the tooltip window.
    EXPECT_EQ(grip.getBounds(), juce::Rectangle<int>(1049 - 21, 1024 - 21, 21, 21));
    EXPECT_TRUE(grip.getTransform().isIdentity());
    for (auto* child : editor.getChildren())
        if (child != &grip && !child->isAlwaysOnTop())
            EXPECT_LT(editor.getIndexOfChildComponent(child), editor.getIndexOfChildComponent(&grip));
}

TEST_F(EditorTest, SchemesReachTheChildren)
{
    GainAudioProcessor processor;
    GainAudioProcessorEditor editor(processor);
    ASSERT_NE(editor.getScreenGlass(), nullptr);
    auto& badge = editor.getBrandBadge();
    auto& grip = editor.getResizeGrip();
    auto& glass = *editor.getScreenGlass();
    int glassesToldApart = 0;
    for (int i = 0; i < getNumSchemes(); ++i)
    {
        editor.applyColourScheme(i);
        const auto& s = getScheme(i);

        // The grip's hatching in dim: the middle stroke crosses the centre of this pixel.
        const auto gripSide = grip.getBounds().getWidth();
        const auto hatch = paintAlone(grip).getPixelAt(gripSide - 5, gripSide - 4);
        EXPECT_GT(hatch.getAlpha(), 60) << s.name;
        EXPECT_TRUE(sameColour(hatch, s.dim, 3, false)) << s.name;

        // The look-and-feel's menus are grounded in the panel colour.
        juce::Image menu(juce::Image::ARGB, 120, 60, true);
        {
            juce::Graphics g(menu);
            editor.getLookAndFeel().drawPopupMenuBackground(g, 120, 60);
        }
        EXPECT_TRUE(sameColour(menu.getPixelAt(60, 30), s.panel, 1)) << s.name;

        // The badge's name is written in text at 0.72 alpha (neither hovered nor bypassed): its most solid pixel.
        const auto badgePicture = paintAlone(badge);
        const auto nameArea = badge.getTextBounds().getSmallestIntegerContainer().getIntersection(
            badgePicture.getBounds());
        juce::Colour ink;
        for (int y = nameArea.getY(); y < nameArea.getBottom(); ++y)
            for (int x = nameArea.getX(); x < nameArea.getRight(); ++x)
                if (badgePicture.getPixelAt(x, y).getAlpha() > ink.getAlpha())
                    ink = badgePicture.getPixelAt(x, y);
        EXPECT_TRUE(sameColour(ink, s.text, 3, false)) << s.name;
        EXPECT_NEAR(ink.getAlpha(), 0.72f * 255.0f, 2.0f) << s.name;

        // The glass paints what a fresh one given the scheme paints.
        ScreenGlass freshGlass;
        freshGlass.setBounds(glass.getLocalBounds());
        freshGlass.setScreenAreas(glass.getScreenAreas());
        freshGlass.setStyle(isLightScheme(s) ? 0 : 2);
        freshGlass.setScheme(&s);
        const auto glassPicture = paintAlone(glass);
        EXPECT_TRUE(samePicture(glassPicture, paintAlone(freshGlass))) << s.name;
        // ...and not what it paints with the first scheme, where the glints' text colour differs.
        if (!isLightScheme(s) && s.text != getScheme(0).text)
        {
            freshGlass.setScheme(&getScheme(0));
            EXPECT_FALSE(samePicture(glassPicture, paintAlone(freshGlass))) << s.name;
            ++glassesToldApart;
        }
        EXPECT_EQ(glass.getStyle(), isLightScheme(s) ? 0 : 2) << s.name;
        EXPECT_EQ(editor.getParticles().scheme, &s);
    }
    EXPECT_GT(glassesToldApart, 0);
    const int prism = findSchemeIndex("PRISM");
    ASSERT_GE(prism, 0);
    editor.applyColourScheme(prism);
    EXPECT_EQ(editor.getScreenGlass()->getStyle(), 0);
}

namespace
{
void setPlain(GainAudioProcessor& p, const char* id, float plainValue)
{
    auto* param = p.apvts.getParameter(id);
    ASSERT_NE(param, nullptr) << id;
    param->setValueNotifyingHost(param->convertTo0to1(plainValue));
}
} // namespace

TEST_F(EditorTest, KnobsCarryTheirLabelsAndTooltips)
{
    GainAudioProcessor processor;
    GainAudioProcessorEditor editor(processor);
    const struct
    {
        int knob;
        const char* name;
        const char* tooltipStart;
    } cases[] = {
        {EditorLayout::fuzzKnob, "FUZZ", "FUZZ - Adds some fuzzy"},
        {EditorLayout::wideKnob, "WIDE", "WIDE - Gives your sound"},
        {EditorLayout::dispAmountKnob, "AMOUNT", "AMOUNT - Smears"},
        {EditorLayout::dispFreqKnob, "FREQ", "FREQ - Where that swoop"},
        {EditorLayout::shiftKnob, "SHIFT", "SHIFT - Slides"},
        {EditorLayout::shiftFreqKnob, "X OVER", "X OVER - Keeps"},
        {EditorLayout::transientAmountKnob, "AMOUNT", "AMOUNT - Sharpens"},
        {EditorLayout::decayKnob, "DECAY", "DECAY - How long"},
        {EditorLayout::tightKnob, "TIGHT", "TIGHT - Tightens"},
        {EditorLayout::inGainKnob, "IN", "IN - Level going into"},
        {EditorLayout::outGainKnob, "OUT", "OUT - Level coming out"},
        {EditorLayout::inHpKnob, "IN HP", "IN HP - Cuts the lows"},
        {EditorLayout::outLpKnob, "OUT LP", "OUT LP - Cuts the highs"},
    };
    for (const auto& c : cases)
    {
        auto* knob = editor.getKnob(c.knob);
        ASSERT_NE(knob, nullptr) << c.name;
        EXPECT_EQ(knob->getName(), c.name);
        EXPECT_TRUE(knob->getTooltip().startsWith(c.tooltipStart)) << knob->getTooltip();
    }

    // What shows only in the knob's picture: the signs or arrows beside it, and an arc from the top.
    const struct
    {
        int knob;
        int markerStyle;
        bool bipolar;
    } drawn[] = {{EditorLayout::fuzzKnob, 0, false},           {EditorLayout::dispAmountKnob, 1, false},
                 {EditorLayout::shiftKnob, 2, true},           {EditorLayout::transientAmountKnob, 1, true},
                 {EditorLayout::inGainKnob, 0, true},          {EditorLayout::outGainKnob, 0, true},
                 {EditorLayout::decayKnob, 0, false},          {EditorLayout::tightKnob, 0, false}};
    for (const auto& d : drawn)
    {
        EXPECT_EQ(editor.getKnob(d.knob)->markerStyle, d.markerStyle) << d.knob;
        EXPECT_EQ(editor.getKnob(d.knob)->bipolar, d.bipolar) << d.knob;
    }
}

namespace
{
float plainValue(GainAudioProcessor& p, const char* id)
{
    return p.apvts.getRawParameterValue(id)->load();
}

// Runs the message loop until the parameter reads `expected`: the knob's value reaches the parameter through a
// posted update.
bool waitForValue(GainAudioProcessor& p, const char* id, double expected, double tolerance)
{
    return messages::runUntil([&] { return std::abs(plainValue(p, id) - expected) <= tolerance; });
}

juce::MouseEvent knobMouse(WumpKnob& knob, juce::Point<float> position, juce::Point<float> down, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position,
                            juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier),
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                            juce::MouseInputSource::defaultTiltY, &knob, &knob, now, down, now, clicks, false);
}

// An editor over a processor with no current preset, so nothing glides under the knobs, and SHIFT free-running
// in semitones: where the knob tests start.
class EditorKnobTest : public EditorTest
{
protected:
    GainAudioProcessor processor;

private:
    static std::unique_ptr<GainAudioProcessorEditor> makeEditor(GainAudioProcessor& p)
    {
        p.presetManager.reset();
        auto made = std::make_unique<GainAudioProcessorEditor>(p);
        setPlain(p, "shift_sync", 0.0f);
        return made;
    }

    std::unique_ptr<GainAudioProcessorEditor> owned = makeEditor(processor);

protected:
    GainAudioProcessorEditor& editor = *owned;
};

// Which knob, its parameter and the value it starts from.
struct KnobStart
{
    const char* what;
    int knob;
    const char* id;
    float start;
};
} // namespace

// A coarse drag covers the knob's whole travel in 200 pixels, through the parameter's own map, finer near a
// detent where it has a skew, snapping onto the detent inside its band; the arc then stands where the drag
// left the travel (the frequency and decay knobs follow their parameters' maps, DECAY upside down). The
// expected values are worked from those rules and the parameters' ranges.
TEST_F(EditorKnobTest, KnobDragsMoveTheParameterAsDesigned)
{
    const struct
    {
        KnobStart k;
        float upward; // pixels
        double expected, tolerance;
        double travel; // where the knob's arc then stands, 0..1
    } cases[] = {
        // 25 of 0..127 is 0.197 of the travel; 60 px add 0.3: 63.1, whole steps.
        {{"FUZZ", EditorLayout::fuzzKnob, "buzz", 25.0f}, 60.0f, 63.0, 1e-4, 63.0 / 127.0},
        // Past the top the value stays at the end.
        {{"FUZZ", EditorLayout::fuzzKnob, "buzz", 100.0f}, 60.0f, 127.0, 1e-4, 1.0},
        // 4000 Hz sits at the middle of the centred map; 50 px reach 3/4: 4000 x sqrt(18500 / 4000).
        {{"DISP FREQ", EditorLayout::dispFreqKnob, "disp_freq", 4000.0f}, 50.0f, 8602.3, 0.06, 0.75},
        // 1400 Hz is the middle of 50..5000; 3/4 is 1400 x sqrt(5000 / 1400).
        {{"X OVER", EditorLayout::shiftFreqKnob, "shift_freq", 1400.0f}, 50.0f, 2645.8, 0.06, 0.75},
        // Inverted: up shortens the decay, so the parameter falls, to 100 x (19.7675 / 100)^0.5.
        {{"DECAY", EditorLayout::decayKnob, "ts_speed", 100.0f}, 50.0f, 44.46, 0.006, 0.75},
        // 3 dB down by 10 px of 48 dB per 200 px: 0.6 dB, outside the half-decibel band of 0 dB.
        {{"IN", EditorLayout::inGainKnob, "in_gain", 3.0f}, -10.0f, 0.6, 1e-4, 24.6 / 48.0},
        // 12 px reach 0.12 dB, inside it: exactly 0 dB.
        {{"IN", EditorLayout::inGainKnob, "in_gain", 3.0f}, -12.0f, 0.0, 0.0, 0.5},
        // 10 % down by 8 px of 200 % per 200 px: 2 %, inside the 2.5 band of 0.
        {{"transient AMOUNT", EditorLayout::transientAmountKnob, "ts_amount", 10.0f}, -8.0f, 0.0, 0.0, 0.5},
        // SHIFT is skewed by a power of 2.5 about 64: 20 px (0.2 of the half travel) move 0.2^2.5 of it, 65.15
        // rather than the 76.7 of a straight travel.
        {{"SHIFT", EditorLayout::shiftKnob, "shift", 64.0f}, 20.0f, 65.15, 0.011, 65.15 / 127.0},
        // 3 px reach 64.01, inside the band that reads OFF: exactly 64.
        {{"SHIFT", EditorLayout::shiftKnob, "shift", 64.0f}, 3.0f, 64.0, 0.0, 64.0 / 127.0},
    };
    for (const auto& c : cases)
    {
        auto* knob = editor.getKnob(c.k.knob);
        ASSERT_NE(knob, nullptr) << c.k.what;
        setPlain(processor, c.k.id, c.k.start);
        ASSERT_FLOAT_EQ(plainValue(processor, c.k.id), c.k.start) << c.k.what;
        const auto from = knob->getKnobCentre();
        const auto to = from - juce::Point<float>(0.0f, c.upward);
        knob->mouseDown(knobMouse(*knob, from, from));
        knob->mouseDrag(knobMouse(*knob, to, from));
        knob->mouseUp(knobMouse(*knob, to, from));
        EXPECT_FALSE(knob->isDragging()) << c.k.what;
        EXPECT_TRUE(waitForValue(processor, c.k.id, c.expected, c.tolerance))
            << c.k.what << " from " << c.k.start << " by " << c.upward << " px reads " << plainValue(processor, c.k.id)
            << ", expected " << c.expected;
        EXPECT_NEAR(knob->getNormalisedValue(), c.travel, 1e-3) << c.k.what << " from " << c.k.start;
    }
}

// A double-click on the face glides to the reset value, here the parameter's default (no preset to return to),
// easing out over 180 ms: halfway through it has covered 1 - 0.5^3 of the way.
TEST_F(EditorTest, KnobDoubleClicksGlideToTheDefault)
{
    GainAudioProcessor processor;
    processor.presetManager.reset();
    GainAudioProcessorEditor editor(processor);
    const struct
    {
        KnobStart k;
        double target;
    } cases[] = {
        {{"FUZZ", EditorLayout::fuzzKnob, "buzz", 100.0f}, 25.0},
        {{"DISP FREQ", EditorLayout::dispFreqKnob, "disp_freq", 8000.0f}, 1500.0},
        {{"IN", EditorLayout::inGainKnob, "in_gain", 6.0f}, 0.0},
        {{"SHIFT", EditorLayout::shiftKnob, "shift", 100.0f}, 64.0},
        {{"DECAY", EditorLayout::decayKnob, "ts_speed", 300.0f}, 100.0},
    };
    for (const auto& c : cases)
    {
        auto* knob = editor.getKnob(c.k.knob);
        ASSERT_NE(knob, nullptr) << c.k.what;
        setPlain(processor, c.k.id, c.k.start);
        ManualAnimationClock clock(5000); // the glide moves only when the test says

        const auto face = knob->getKnobCentre();
        knob->mouseDoubleClick(knobMouse(*knob, face, face, 2));
        EXPECT_TRUE(knob->isGliding()) << c.k.what;
        EXPECT_EQ(knob->getValueEditor(), nullptr) << c.k.what;

        clock.advance(90);
        knob->advanceAnimations();
        const double halfway = c.k.start + (c.target - c.k.start) * 0.875;
        EXPECT_NEAR(knob->getSlider().getValue(), halfway, 0.01 * std::abs(c.target - c.k.start) + 0.5) << c.k.what;

        clock.advance(90);
        knob->advanceAnimations();
        EXPECT_FALSE(knob->isGliding()) << c.k.what;
        EXPECT_TRUE(waitForValue(processor, c.k.id, c.target, 1e-3))
            << c.k.what << " reads " << plainValue(processor, c.k.id) << ", expected " << c.target;
    }
}

// A typed value is read in the knob's unit (percent of the full scale, kHz, dB, the SHIFT and DECAY texts),
// clamped to the range, and reads back in the knob's own words.
TEST_F(EditorKnobTest, KnobTypedValuesLandAsDesigned)
{
    const struct
    {
        KnobStart k;
        const char* typed;
        double expected, tolerance;
        const char* shown;
    } cases[] = {
        {{"FUZZ", EditorLayout::fuzzKnob, "buzz", 25.0f}, "40", 51.0, 1e-4, "40%"}, // 40 % of 127 is 50.8
        {{"DISP FREQ", EditorLayout::dispFreqKnob, "disp_freq", 1500.0f}, "2.5k", 2500.0, 1e-3, "2.5 kHz"},
        {{"IN", EditorLayout::inGainKnob, "in_gain", 0.0f}, "-3 dB", -3.0, 1e-4, "-3.0 dB"},
        {{"IN", EditorLayout::inGainKnob, "in_gain", 0.0f}, "99", 24.0, 1e-4, "24.0 dB"},
        {{"SHIFT", EditorLayout::shiftKnob, "shift", 64.0f}, "500hz", 95.5, 1e-3, "+500 Hz"},
        {{"DECAY", EditorLayout::decayKnob, "ts_speed", 100.0f}, "50 ms", 79.07, 0.006, "50.00 ms"},
    };
    for (const auto& c : cases)
    {
        auto* knob = editor.getKnob(c.k.knob);
        ASSERT_NE(knob, nullptr) << c.k.what;
        setPlain(processor, c.k.id, c.k.start);
        knob->openValueEditor();
        auto* entry = knob->getValueEditor();
        ASSERT_NE(entry, nullptr) << c.k.what;
        entry->setText(c.typed);
        knob->commitValueEditor();
        EXPECT_EQ(knob->getValueEditor(), nullptr) << c.k.what;
        EXPECT_TRUE(waitForValue(processor, c.k.id, c.expected, c.tolerance))
            << c.k.what << " typed " << c.typed << " reads " << plainValue(processor, c.k.id);
        EXPECT_EQ(knob->getValueText(), c.shown) << c.k.what << " typed " << c.typed;
    }
}

TEST_F(EditorTest, KnobValueTextsFollowTheParameterAndSync)
{
    GainAudioProcessor processor;
    GainAudioProcessorEditor editor(processor);

    setPlain(processor, "in_gain", 6.0f);
    EXPECT_EQ(editor.getKnob(EditorLayout::inGainKnob)->getValueText(), "6.0 dB");
    setPlain(processor, "out_gain", -12.3f);
    EXPECT_EQ(editor.getKnob(EditorLayout::outGainKnob)->getValueText(), "-12.3 dB");
    setPlain(processor, "ts_speed", 100.0f);
    EXPECT_EQ(editor.getKnob(EditorLayout::decayKnob)->getValueText(), "39.53 ms");
    EXPECT_NEAR(editor.getKnob(EditorLayout::decayKnob)->parseValueText("50 ms"), 79.07, 1e-2);

    auto* shift = editor.getKnob(EditorLayout::shiftKnob);
    setPlain(processor, "shift_sync", 0.0f);
    setPlain(processor, "shift", 79.75f);
    EXPECT_EQ(shift->getValueText(), "+250 Hz");
    EXPECT_NEAR(shift->parseValueText("500hz"), 95.5, 1e-3);
    // Clicking SYNC switches the text at once.
    editor.getSyncBadge().triggerClick();
    ASSERT_TRUE(messages::flushPosted()); // the click is posted
    EXPECT_TRUE(editor.isShiftSynced());
    EXPECT_EQ(shift->getValueText().substring(0, 1), "+");
    EXPECT_EQ(editor.formatShiftValue(79.75), "+1/2");
    EXPECT_NEAR(editor.parseShiftText("+1/4"), 88.868, 1e-3);
}

TEST_F(EditorTest, WideTurnsTheParticlesOutwardOnce)
{
    GainAudioProcessor processor;
    setPlain(processor, "wd_wide", 0.0f);
    GainAudioProcessorEditor editor(processor);
    auto& particles = editor.getParticles();
    EXPECT_FALSE(particles.outward);

    particles.sparks.push_back({});
    setPlain(processor, "wd_wide", 40.0f);
    EXPECT_TRUE(particles.outward);
    EXPECT_TRUE(particles.sparks.empty());

    particles.sparks.push_back({});
    setPlain(processor, "wd_wide", 90.0f);
    EXPECT_EQ(particles.sparks.size(), 1u);

    setPlain(processor, "wd_wide", 0.0f);
    EXPECT_FALSE(particles.outward);
    EXPECT_TRUE(particles.sparks.empty());
}

TEST_F(EditorTest, LayoutPlacesEveryChildAndHidesThePanelsWithIt)
{
    GainAudioProcessor processor;
    GainAudioProcessorEditor editor(processor);
    editor.applyEditorScale(1.5f);

    for (const auto& slot : EditorLayout::slots())
    {
        auto* child = editor.getLayoutChild(slot);
        if (child == nullptr || slot.child == EditorLayout::Child::resizeGrip)
            continue;
        // The glass covers only a panel that exists.
        if (slot.child == EditorLayout::Child::screenGlass && !editor.hasAdvancedPanel())
            continue;
        EXPECT_EQ(child->getBounds(), slot.bounds) << static_cast<int>(slot.child) << " " << slot.knob;
        EXPECT_EQ(child->getTransform(), juce::AffineTransform::scale(1.5f));
    }
    for (int k = EditorLayout::dispAmountKnob; k <= EditorLayout::tightKnob; ++k)
        EXPECT_TRUE(editor.getKnob(k)->isVisible()) << k;
    EXPECT_TRUE(editor.getSyncBadge().isVisible());

    editor.setAdvancedOpen(false);
    for (int i = 0; i < 20; ++i)
        editor.stepAdvancedAnimation(0.05f);
    ASSERT_FALSE(editor.isAdvancedAnimating());
    EXPECT_EQ(editor.getHeight(), 537);
    for (int k = EditorLayout::dispAmountKnob; k <= EditorLayout::tightKnob; ++k)
        EXPECT_FALSE(editor.getKnob(k)->isVisible()) << k;
    EXPECT_FALSE(editor.getSyncBadge().isVisible());
    EXPECT_FALSE(editor.getScreenGlass()->isVisible());
    EXPECT_FALSE(editor.getAdvancedToggle().isOpen());
    for (int k = EditorLayout::inHpKnob; k <= EditorLayout::outLpKnob; ++k)
        EXPECT_FALSE(editor.getKnob(k)->isVisible()) << k;
    EXPECT_TRUE(editor.getKnob(EditorLayout::fuzzKnob)->isVisible());

    // The toggle's click opens it again.
    editor.getAdvancedToggle().triggerClick();
    ASSERT_TRUE(messages::flushPosted()); // the click is posted
    EXPECT_TRUE(editor.isAdvancedOpen());
    EXPECT_TRUE(editor.getAdvancedToggle().isOpen());
}

TEST_F(EditorTest, AccentsReachBadgeAndMeters)
{
    GainAudioProcessor processor;
    GainAudioProcessorEditor editor(processor);
    for (int i = 0; i < getNumSchemes(); ++i)
    {
        editor.applyColourScheme(i);
        const auto& s = getScheme(i);
        EXPECT_EQ(editor.getSyncBadge().onColour, getAccentColour(s, AccentRole::syncBadge)) << s.name;
        EXPECT_EQ(editor.getInputMeter().hotColour, getAccentColour(s, AccentRole::meterHot)) << s.name;
        // A silent meter shows its unlit segments: dim at 0.28 of its alpha.
        const auto unlit = dominantColour(paintAlone(editor.getOutputMeter()), 1);
        EXPECT_TRUE(sameColour(unlit, s.dim, 4, false)) << s.name;
        EXPECT_NEAR(unlit.getAlpha(), 0.28f * s.dim.getAlpha(), 2.0f) << s.name;

        // The knob's inner face, on the side away from its pointer, is bg mixed towards text.
        auto* wide = editor.getKnob(EditorLayout::wideKnob);
        const auto centre = wide->getKnobCentre();
        const float angle = static_cast<float>(wide->getNormalisedValue()) * 1.5f * juce::MathConstants<float>::pi -
                            0.75f * juce::MathConstants<float>::pi;
        const float away = 0.5f * 0.712f * wide->radius;
        const auto facePoint = centre + juce::Point<float>(-std::sin(angle), std::cos(angle)) * away;
        const auto face = paintAlone(*wide).getPixelAt(juce::roundToInt(facePoint.x), juce::roundToInt(facePoint.y));
        EXPECT_TRUE(sameColour(face, s.bg.interpolatedWith(s.text, isLightScheme(s) ? 0.093f : 0.31f), 3)) << s.name;

        // MIX at rest and the cog at rest are grounded in panelAccent brightened by 0.1.
        EXPECT_TRUE(sameColour(dominantColour(paintAlone(*editor.getMixSlider())), s.panelAccent.brighter(0.1f), 1))
            << s.name;
        EXPECT_TRUE(sameColour(cogGround(editor), s.panelAccent.brighter(0.1f), 1)) << s.name;

        // The toggle's key face at rest is bg mixed towards text.
        const auto keyFace = paintAlone(editor.getAdvancedToggle()).getPixelAt(4, 8);
        EXPECT_TRUE(sameColour(keyFace, s.bg.interpolatedWith(s.text, isLightScheme(s) ? 0.063f : 0.21f), 2))
            << s.name;
        // The lamp's face glows from its centre: a lit lamp in primary mixed towards text, an unlit one in bg
        // tinted by a greyed text.
        auto& lamp = editor.getSoftClipLamp();
        const auto glow = lamp.getToggleState() ? s.primary.interpolatedWith(s.text, 0.45f)
                                                : s.bg.interpolatedWith(s.text.withMultipliedSaturation(0.25f), 0.2f);
        EXPECT_TRUE(sameColour(paintAlone(lamp).getPixelAt(lamp.getWidth() / 2, 10), glow, 6)) << s.name;
    }
}

TEST_F(EditorTest, SlidersAndLampsAreWired)
{
    GainAudioProcessor processor;
    GainAudioProcessorEditor editor(processor);
    ASSERT_NE(editor.getMixSlider(), nullptr);
    ASSERT_NE(editor.getDrySlider(), nullptr);
    EXPECT_EQ(editor.getDrySlider()->displayMode, TextSlider::decibels);
    EXPECT_TRUE(editor.getMixSlider()->getTooltip().startsWith("MIX - Blends"));
    EXPECT_TRUE(editor.getAutoGainLamp().getTooltip().startsWith("AUTO GAIN - takes"));
    EXPECT_TRUE(editor.getSoftClipLamp().getTooltip().startsWith("SOFT CLIP"));
    EXPECT_EQ(editor.getSyncBadge().getTooltip(), "SYNC - Locks the wobble to your project tempo");
    EXPECT_EQ(editor.getAdvancedToggle().getTooltip(), "ADVANCED - Explore more settings");

    auto* autoGain = processor.apvts.getParameter("auto_gain");
    const bool before = editor.getAutoGainLamp().getToggleState();
    autoGain->setValueNotifyingHost(before ? 0.0f : 1.0f);
    EXPECT_NE(editor.getAutoGainLamp().getToggleState(), before);
    EXPECT_EQ(editor.getInputReadout().meter, &editor.getInputMeter());
}

TEST_F(EditorTest, PanelPadAndGlassFollowThePanelState)
{
    GainAudioProcessor processor;
    GainAudioProcessorEditor editor(processor);
    auto* panel = editor.getAdvancedPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(editor.getErosionPad(), nullptr);
    EXPECT_EQ(panel->curve.analysisFifo, &processor.analysisFifo);
    EXPECT_EQ(panel->curve.soloModeTarget, &processor.soloMode);

    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(editor.getErosionPad()->isVisible());
    EXPECT_TRUE(editor.getScreenGlass()->isVisible());
    EXPECT_EQ(panel->getBounds(), juce::Rectangle<int>(0, 358, 700, 325));
    EXPECT_EQ(editor.getScreenGlass()->getBounds(), juce::Rectangle<int>(0, 358, 700, 325));
    ASSERT_EQ(editor.getScreenGlass()->getScreenAreas().size(), 2u);
    EXPECT_FLOAT_EQ(editor.getScreenGlass()->getScreenAreas()[1].x, 169.0f);
    // The glass lies over the pad and the effect knobs, the panel under them.
    const auto index = [&](juce::Component* c) { return editor.getIndexOfChildComponent(c); };
    EXPECT_LT(index(panel), index(editor.getErosionPad()));
    EXPECT_LT(index(editor.getErosionPad()), index(editor.getScreenGlass()));
    EXPECT_LT(index(editor.getKnob(EditorLayout::shiftKnob)), index(editor.getScreenGlass()));
    EXPECT_LT(index(panel), index(editor.getKnob(EditorLayout::tightKnob)));

    editor.setAdvancedOpen(false);
    EXPECT_TRUE(panel->isVisible()); // stays while the window shrinks over it
    for (int i = 0; i < 10; ++i)
        editor.stepAdvancedAnimation(0.05f);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(editor.getErosionPad()->isVisible());
    EXPECT_FALSE(editor.getScreenGlass()->isVisible());
}

TEST_F(EditorTest, AccentsReachThePanel)
{
    GainAudioProcessor processor;
    GainAudioProcessorEditor editor(processor);
    for (int i = 0; i < getNumSchemes(); ++i)
    {
        editor.applyColourScheme(i);
        const auto& s = getScheme(i);
        auto* panel = editor.getAdvancedPanel();
        EXPECT_TRUE(panel->accentsSet);
        EXPECT_EQ(panel->accentColours[0], getAccentColour(s, 0)) << s.name;
        EXPECT_EQ(panel->accentColours[1], getAccentColour(s, 1)) << s.name;
        EXPECT_EQ(panel->accentColours[2], getAccentColour(s, 2)) << s.name;
        // The panel is grounded in panel, the pad's screen in bg, the preset pill at rest in panel brightened by
        // 0.1.
        EXPECT_TRUE(sameColour(dominantColour(paintAlone(*panel)), s.panel, 1)) << s.name;
        auto& pad = *editor.getErosionPad();
        EXPECT_TRUE(sameColour(paintAlone(pad).getPixelAt(1, pad.getHeight() / 2), s.bg, 1)) << s.name;
        auto& pill = editor.getPresetBrowser()->getPill();
        EXPECT_TRUE(sameColour(dominantColour(paintAlone(pill)), s.panel.brighter(0.1f), 1)) << s.name;
    }
}

// The preset menu's levels are as long as the screen holds at the scale the editor is drawn at: its own scale
// times the scale the host gives its window.
TEST_F(EditorTest, PresetMenuLevelsFollowTheEditorScaleAndTheHostScale)
{
    GainAudioProcessor processor;
    GainAudioProcessorEditor editor(processor);
    auto& bar = *editor.getPresetBrowser();
    const auto rowsAt = [&](float editorScale, float hostScale)
    {
        editor.setScaleFactor(hostScale);
        editor.setEditorScale(editorScale);
        return bar.presetMenuRowsThatFit(0);
    };

    const auto atOne = rowsAt(1.0f, 1.0f);
    const auto atLargest = rowsAt(2.5f, 1.0f);
    EXPECT_GT(atOne, atLargest * 2) << atOne << " rows at scale 1, " << atLargest << " at 2.5";
    EXPECT_LT(atOne, atLargest * 3) << atOne << " rows at scale 1, " << atLargest << " at 2.5";
    // The same size on the screen, however it is shared between the editor and the host.
    EXPECT_EQ(rowsAt(1.25f, 2.0f), atLargest);
    EXPECT_EQ(rowsAt(1.0f, 1.0f), atOne);
}

// Two factory presets named "PAD 033", one in "Keys" and one in "keys" (one folder of the menu), in a
// level twice as long as the editor's menu holds at scale 2.5, with as many names before them as a level holds but
// one: a cut into two ranges of equal size would fall between them. The menu the editor's bar opens shows each
// with its folder, wherever the cut falls.
TEST_F(EditorTest, PresetsOfOneNameInTheMenuAtTheLargestScaleShowTheirFolders)
{
    GainAudioProcessor processor;
    GainAudioProcessorEditor editor(processor);
    editor.setEditorScale(2.5f);
    auto& bar = *editor.getPresetBrowser();
    const auto rows = bar.presetMenuRowsThatFit(0);
    ASSERT_GT(rows, 2);

    const auto factoryKeys = folders.factoryPresets().getChildFile("Keys");
    const auto otherKeys = folders.factoryPresets().getChildFile("keys");
    ASSERT_TRUE(factoryKeys.createDirectory());
    ASSERT_TRUE(otherKeys.createDirectory());
    for (int i = 0; i < rows - 1; ++i)
    {
        ASSERT_TRUE(preset_library::writeFile(
            factoryKeys.getChildFile("Choir " + juce::String(i).paddedLeft('0', 3) + ".xml"),
            preset_library::presetText(1)));
        ASSERT_TRUE(preset_library::writeFile(
            factoryKeys.getChildFile("Voice " + juce::String(i).paddedLeft('0', 3) + ".xml"),
            preset_library::presetText(2)));
    }
    ASSERT_TRUE(preset_library::writeFile(factoryKeys.getChildFile("PAD 033.xml"), preset_library::presetText(3)));
    ASSERT_TRUE(preset_library::writeFile(otherKeys.getChildFile("PAD 033.xml"), preset_library::presetText(4)));
    ASSERT_TRUE(preset_library::writeFile(folders.userPresets().getChildFile("Zed.xml"), preset_library::presetText(5)));
    processor.presetManager->refreshPresetList();
    ASSERT_EQ(processor.presetManager->getPresets().size(), static_cast<size_t>(2 * rows + 1));

    std::vector<juce::String> shared;
    int levels = 0;
    const std::function<void(const juce::PopupMenu&)> find = [&](const juce::PopupMenu& level)
    {
        ++levels;
        for (juce::PopupMenu::MenuItemIterator it(level); it.next();)
        {
            const auto& item = it.getItem();
            if (item.subMenu != nullptr)
                find(PresetMenuLevels::levelOpenedBy(item));
            else if (item.text.containsIgnoreCase("PAD 033"))
                shared.push_back(item.text);
        }
    };
    // The menu is shaped beside the message thread for the rows the bar holds at this scale; an opening then shows
    // it, each level made as its row is shown.
    ASSERT_TRUE(messages::runUntil([&] { return bar.isPresetMenuShaped(); }));
    find(bar.buildPresetMenu());

    EXPECT_GT(levels, 2) << "the folder was not cut into ranges";
    ASSERT_EQ(shared.size(), 2u);
    for (const auto& text : shared)
        EXPECT_TRUE(text.startsWithIgnoreCase("Keys/PAD 033")) << text;
    EXPECT_FALSE(shared[0].equalsIgnoreCase(shared[1]));
}

TEST_F(EditorTest, PresetBarFollowsLoadsAndIsAbsentWithoutAManager)
{
    TemporaryAppData::presetsBelow(folders.user()).createDirectory();
    TemporaryAppData::presetsBelow(folders.user())
        .getChildFile("Alpha.xml")
        .replaceWithText("<Parameters><PARAM id=\"mix\" value=\"50\"/></Parameters>");
    TemporaryAppData::presetsBelow(folders.user())
        .getChildFile("Beta.xml")
        .replaceWithText("<Parameters><PARAM id=\"mix\" value=\"60\"/></Parameters>");
    GainAudioProcessor processor;
    ASSERT_TRUE(presets_test::listTakenIn(*processor.presetManager));
    {
        GainAudioProcessorEditor editor(processor);
        ASSERT_NE(editor.getPresetBrowser(), nullptr);
        ASSERT_TRUE(processor.presetManager->loadPresetByName("Beta"));
        EXPECT_EQ(editor.getPresetBrowser()->getPill().getDisplayText(), "Beta");
    }

    processor.presetManager.reset();
    GainAudioProcessorEditor bare(processor);
    EXPECT_EQ(bare.getPresetBrowser(), nullptr);
    EXPECT_DOUBLE_EQ(bare.getKnob(EditorLayout::fuzzKnob)->resetValueFunction("buzz", 12.0), 12.0);
}

// Keys belong to the host. A control that took the keyboard focus on a click would keep it: Return would click the
// last button again and the host's shortcuts would stop at it. A click on a control that does not want the focus
// would still hand it to the first one that does. Only a text field takes the keys, while it is open.
TEST_F(EditorTest, NoControlTakesTheKeyboardFocus)
{
    GainAudioProcessor processor;
    GainAudioProcessorEditor editor(processor);
    ASSERT_NE(editor.getPresetBrowser(), nullptr);

    juce::StringArray taking;
    std::function<void(juce::Component&)> visit = [&](juce::Component& c)
    {
        if (dynamic_cast<juce::TextEditor*>(&c) != nullptr)
            return;
        if (c.getWantsKeyboardFocus() || c.getMouseClickGrabsKeyboardFocus())
            taking.add(juce::String(typeid(c).name()) + " \"" + c.getName() + "\"" +
                       (c.getWantsKeyboardFocus() ? " wants the focus" : "") +
                       (c.getMouseClickGrabsKeyboardFocus() ? " takes it on a click" : ""));
        for (auto* child : c.getChildren())
            visit(*child);
    };
    visit(editor);
    EXPECT_TRUE(taking.isEmpty()) << taking.joinIntoString("\n");
}
