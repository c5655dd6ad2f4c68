#include "editor/GainAudioProcessorEditor.h"
#include "editor/AccentColours.h"
#include "gui/PaintHelpers.h"

#include "plugin/GainAudioProcessor.h"
#include "presets/PresetManager.h"
#include "presets/Scheme.h"
#include "presets/WumpPrefs.h"
#include "support/TemporaryAppData.h"

#include <gtest/gtest.h>

namespace
{
class EditorTest : public ::testing::Test
{
protected:
    // Each test starts from no preferences file and no presets but the built-in ones.
    TemporaryAppData folders;

    void setPreference(const char* key, const juce::var& value)
    {
        juce::SharedResourcePointer<WumpPrefs> prefs;
        prefs->properties->setValue(key, value);
        prefs->properties->saveIfNeeded();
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

    editor.resizeFromGrip(1024);
    EXPECT_NEAR(editor.getScale(), 1024.0f / 683.0f, 1e-6f);
    EXPECT_EQ(editor.getWidth(), 1049);
    EXPECT_NEAR(storedScale(), 1024.0 / 683.0, 1e-6);

    editor.resizeFromGrip(100);
    EXPECT_FLOAT_EQ(editor.getScale(), 0.7f);
    EXPECT_EQ(editor.getWidth(), 490);
    EXPECT_NEAR(storedScale(), 0.7, 1e-6);

    // A change below 0.0005 resizes nothing but is still stored.
    setPreference(WumpPrefs::editorScaleKey, 2.0);
    editor.resizeFromGrip(478);
    EXPECT_EQ(editor.getWidth(), 490);
    EXPECT_NEAR(storedScale(), 0.7, 1e-6);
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
        EXPECT_EQ(&editor.getCurrentScheme(), &getScheme(c.applied));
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
    // The modal state ended with the editor, and the dialog, no longer inside it, is deleted as it asked.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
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
    for (int i = 0; i < getNumSchemes(); ++i)
    {
        editor.applyColourScheme(i);
        const auto* s = &getScheme(i);
        EXPECT_EQ(editor.getBrandBadge().scheme, s);
        EXPECT_EQ(editor.getResizeGrip().scheme, s);
        EXPECT_EQ(editor.getParticles().scheme, s);
        EXPECT_EQ(editor.getScreenGlass()->getScheme(), s);
        EXPECT_EQ(editor.getScreenGlass()->getStyle(), isLightScheme(*s) ? 0 : 2) << s->name;
        EXPECT_EQ(dynamic_cast<WumpLnF&>(editor.getLookAndFeel()).scheme, s);
    }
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

TEST_F(EditorTest, KnobsCarryTheirLabelsTooltipsAndSettings)
{
    GainAudioProcessor processor;
    GainAudioProcessorEditor editor(processor);
    const struct
    {
        int knob;
        const char* name;
        const char* tooltipStart;
        int markerStyle;
        bool bipolar, parameterRange, inverted;
        double detent, snap, skew;
    } cases[] = {
        {EditorLayout::fuzzKnob, "FUZZ", "FUZZ - Adds some fuzzy", 0, false, false, false, 0.0, 0.0, 1.0},
        {EditorLayout::wideKnob, "WIDE", "WIDE - Gives your sound", 0, false, false, false, 0.0, 0.0, 1.0},
        {EditorLayout::dispAmountKnob, "AMOUNT", "AMOUNT - Smears", 1, false, false, false, 0.0, 0.0, 1.0},
        {EditorLayout::dispFreqKnob, "FREQ", "FREQ - Where that swoop", 0, false, true, false, 0.0, 0.0, 1.0},
        {EditorLayout::shiftKnob, "SHIFT", "SHIFT - Slides", 2, true, false, false, 64.0, 0.03150177001953125, 2.5},
        {EditorLayout::shiftFreqKnob, "X OVER", "X OVER - Keeps", 0, false, true, false, 0.0, 0.0, 1.0},
        {EditorLayout::transientAmountKnob, "AMOUNT", "AMOUNT - Sharpens", 1, true, false, false, 0.0, 2.5, 1.0},
        {EditorLayout::decayKnob, "DECAY", "DECAY - How long", 0, false, true, true, 0.0, 0.0, 1.0},
        {EditorLayout::tightKnob, "TIGHT", "TIGHT - Tightens", 0, false, false, false, 0.0, 0.0, 1.0},
        {EditorLayout::inGainKnob, "IN", "IN - Level going into", 0, true, false, false, 0.0, 0.5, 1.0},
        {EditorLayout::outGainKnob, "OUT", "OUT - Level coming out", 0, true, false, false, 0.0, 0.5, 1.0},
        {EditorLayout::inHpKnob, "IN HP", "IN HP - Cuts the lows", 0, false, false, false, 0.0, 0.0, 1.0},
        {EditorLayout::outLpKnob, "OUT LP", "OUT LP - Cuts the highs", 0, false, false, false, 0.0, 0.0, 1.0},
    };
    for (const auto& c : cases)
    {
        auto* knob = editor.getKnob(c.knob);
        ASSERT_NE(knob, nullptr) << c.name;
        EXPECT_EQ(knob->getName(), c.name);
        EXPECT_TRUE(knob->getTooltip().startsWith(c.tooltipStart)) << knob->getTooltip();
        EXPECT_EQ(knob->markerStyle, c.markerStyle) << c.name;
        EXPECT_EQ(knob->bipolar, c.bipolar) << c.name;
        EXPECT_EQ(knob->useParameterRange, c.parameterRange) << c.name;
        EXPECT_EQ(knob->inverted, c.inverted) << c.name;
        EXPECT_DOUBLE_EQ(knob->detentValue, c.detent) << c.name;
        EXPECT_DOUBLE_EQ(knob->snapDistance, c.snap) << c.name;
        EXPECT_DOUBLE_EQ(knob->dragSkew, c.skew) << c.name;
        EXPECT_TRUE(static_cast<bool>(knob->resetValueFunction)) << c.name;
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
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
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
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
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
        EXPECT_EQ(editor.getOutputMeter().scheme, &s);
        EXPECT_EQ(editor.getKnob(EditorLayout::wideKnob)->scheme, &s);
        EXPECT_EQ(editor.getMixSlider()->scheme, &s);
        EXPECT_EQ(editor.getSettingsCog().scheme, &s);
        EXPECT_EQ(editor.getAdvancedToggle().scheme, &s);
        EXPECT_EQ(editor.getSoftClipLamp().scheme, &s);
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
        EXPECT_EQ(panel->scheme, &s);
        EXPECT_EQ(panel->accentColours[0], getAccentColour(s, 0)) << s.name;
        EXPECT_EQ(panel->accentColours[1], getAccentColour(s, 1)) << s.name;
        EXPECT_EQ(panel->accentColours[2], getAccentColour(s, 2)) << s.name;
        EXPECT_EQ(editor.getErosionPad()->scheme, &s);
        EXPECT_EQ(editor.getPresetBrowser()->getPill().scheme, &s);
    }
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
