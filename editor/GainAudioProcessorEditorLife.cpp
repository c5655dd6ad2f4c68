// The editor's time-driven side: the 16 ms tick (glides, drive, overlay, particles, meters, pacing), painting,
// the settings menu, tooltips and preset-change glides.
#include "editor/GainAudioProcessorEditor.h"

#include "gui/AnimationClock.h"
#include "gui/AnimationSteps.h"
#include "gui/RebuildGate.h"
#include "gui/StaleMouseButtons.h"
#include "gui/WindowGravity.h"
#include "editor/SettingsMenu.h"

#include "plugin/GainAudioProcessor.h"
#include "plugin/StateParameterIds.h"
#include "presets/PresetManager.h"
#include "presets/WumpPrefs.h"

#include <cmath>
#include <limits>

namespace
{
juce::Rectangle<int> scaledArea(juce::Rectangle<float> logical, float scale)
{
    return logical.transformedBy(juce::AffineTransform::scale(scale)).getSmallestIntegerContainer();
}

// The dial screen with a margin: the title, the dial with its particles and the readout are all drawn in it.
const juce::Rectangle<float> dialScreenArea{213.0f, 31.0f, 271.0f, 328.0f};
// The canvas of the backdrop, and how much of its grain texture one tick makes when it needs a new one.
const juce::Rectangle<float> canvasArea{0.0f, 0.0f, 700.0f, 358.0f};
constexpr int noiseSlicePixels = 400000;

juce::Rectangle<int> unite(juce::Rectangle<int> a, juce::Rectangle<int> b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return a.getUnion(b);
}
} // namespace

//==============================================================================
juce::AudioProcessorValueTreeState& GainAudioProcessorEditor::parameterTreeOf(GainAudioProcessor& p)
{
    return p.apvts;
}

void GainAudioProcessorEditor::snapshotParameterValues()
{
    presetGlides.snapshot(getStateParameterIds());
}

void GainAudioProcessorEditor::startParameterGlides()
{
    presetGlides.start();
}

//==============================================================================
void GainAudioProcessorEditor::updateTooltipWindow()
{
    juce::SharedResourcePointer<WumpPrefs> prefs;
    if (!prefs->getBool(WumpPrefs::tooltipsKey, true))
    {
        tooltipWindow.reset();
        return;
    }
    if (tooltipWindow != nullptr)
        return;
    tooltipWindow = std::make_unique<ScrimAwareTooltipWindow>(this, 120, [this] { return bypassOverlay.isVisible(); });
    tooltipWindow->setLookAndFeel(&lookAndFeel);
}

//==============================================================================
void GainAudioProcessorEditor::showSettingsMenu()
{
    // With no screen at all (a headless session) JUCE cannot place a menu and would crash trying.
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        return;
    settingsCog.menuShowing = true;
    settingsCog.repaint();
    auto menu = SettingsMenu::build(SettingsMenu::readState(processor), &lookAndFeel);
    // The host may close the window while the menu is open: the result then finds no editor.
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&settingsCog).withMinimumWidth(180),
                       [safe = juce::Component::SafePointer<GainAudioProcessorEditor>(this)](int id)
                       {
                           if (safe != nullptr)
                               safe->handleSettingsMenuResult(id);
                       });
}

void GainAudioProcessorEditor::handleSettingsMenuResult(int id)
{
    settingsCog.menuShowing = false;
    settingsCog.repaint();

    SettingsMenu::Actions actions;
    actions.applyScheme = [this](int index) { applyColourScheme(index); };
    actions.effectsTurnedOff = [this]
    {
        particles.sparks.clear();
        particles.streaks.clear();
    };
    actions.tooltipsChanged = [this] { updateTooltipWindow(); };
    actions.repaint = [this] { repaint(); };
    actions.openFolder = openPresetsFolder;
    SettingsMenu::handleResult(id, processor, actions);
}

//==============================================================================
bool GainAudioProcessorEditor::resizedRecently() const
{
    return AnimationClock::hiResSeconds() - lastResizeTime < 0.25;
}

void GainAudioProcessorEditor::restartDialAnimations()
{
    animation::run(dialHover, dialInput.isHovered());
    animation::run(dialPress, dialInput.isDragging());
}

double GainAudioProcessorEditor::macroResetValue() const
{
    auto* parameter = processor.apvts.getParameter("wump");
    if (parameter == nullptr)
        return std::numeric_limits<double>::quiet_NaN();
    return getResetValue("wump", parameter->convertFrom0to1(parameter->getDefaultValue()));
}

juce::Rectangle<float> GainAudioProcessorEditor::getSmallBypassTextArea() const
{
    return BypassOverlay::smallTextArea(brandBadge.getTextBounds(), brandBadge.getPosition().toFloat());
}

//==============================================================================
void GainAudioProcessorEditor::paint(juce::Graphics& g)
{
    // The first paint after a step of the panel animation starts the timer's interval again, so the next step
    // comes a whole interval after this frame: however long a step and its frame take, the message loop gets
    // back to the mouse and keyboard before the next one, instead of running overdue ticks back to back.
    if (stepAwaitingPaint)
    {
        stepAwaitingPaint = false;
        startTimer(16);
    }
    framePacer.countFrame();
    EditorPainter::Frame frame(getCurrentScheme());
    frame.scale = scale;
    frame.resizing = resizedRecently();
    frame.macro = (float)macroSlider.getValue();
    frame.smoothedMacro = effectDrive.smoothedMacro;
    frame.jitterA = jitterA;
    frame.jitterB = jitterB;
    frame.dialHover = dialHover.getValue();
    frame.dialPress = dialPress.getValue();
    frame.bypassVisible = bypassOverlay.isVisible();
    frame.valueEntryOpen = dialInput.getValueEntry() != nullptr;
    frame.knobDrawable = knobDrawable.get();
    frame.markDrawable = markDrawable.get();
    frame.particles = &particles;
    // A meter or a readout beside the screen repaints the editor behind it: that needs the backdrop only.
    frame.staticOnly = !g.clipRegionIntersects(scaledArea(dialScreenArea, scale));
    dialInput.dialHitArea = EditorPainter::dialHitArea();
    const auto readoutArea = painter.paint(g, frame);
    if (!frame.staticOnly)
        dialInput.readoutHitArea = readoutArea;
}

void GainAudioProcessorEditor::paintOverChildren(juce::Graphics& g)
{
    if (!bypassOverlay.isVisible())
        return;
    BypassOverlay::PaintContext context{getCurrentScheme(),        scale,
                                        getLocalBounds(),          brandBadge.getBoundsInParent(),
                                        getSmallBypassTextArea(),  (float)getHeight() / juce::jmax(scale, 0.01f),
                                        effectDrive.smoothedMacro, markColourDrawables};
    bypassOverlay.paint(g, context);
}

//==============================================================================
void GainAudioProcessorEditor::timerCallback()
{
    presetGlides.advance();

    const double now = AnimationClock::hiResSeconds();
    const float dt = takeTickStep(now, lastTickTime);

    stepAdvancedAnimation(dt);

    const bool bypassed = isBypassOn(processor.apvts.getParameter("bypass"));
    if (bypassed != lastBypassed)
    {
        lastBypassed = bypassed;
        particles.sparks.clear();
        particles.streaks.clear();
        inputMeter.reset();
        outputMeter.reset();
        if (bypassed)
            bypassOverlay.restartMark();
        repaint();
    }
    const bool effectsOn = processor.vfxEnabled.load();
    bypassOverlay.step(dt, bypassed, effectsOn, (float)getLogicalHeight());

    // Each peak is taken once: the audio thread raises it again until the next tick.
    const float inputPeak = processor.takeInputPeak();
    const float outputPeak = processor.takeOutputPeak();
    const auto macro = (float)macroSlider.getValue();
    effectDrive.step(macro, outputPeak, bypassed, dt);

    const bool effectsActive = effectsOn && !bypassed;
    const float input = effectsActive ? effectDrive.vfxDrive : 0.0f;
    jitterA = makeJitter(input, 0.2f, 3.0f, vfxRandom);
    jitterB = makeJitter(input, 0.3f, 2.0f, vfxRandom);

    particles.centreX = EditorPainter::dialCentreX;
    particles.centreY = EditorPainter::dialCentreY;
    particles.intensity = input;
    particles.step(dt);

    if (!bypassed)
    {
        inputMeter.setLevel(inputPeak, dt);
        outputMeter.setLevel(outputPeak, dt);
        inputReadout.refresh();
        outputReadout.refresh();
    }
    if (erosionPad != nullptr)
        erosionPad->refresh();
    if (advancedPanel != nullptr)
    {
        const bool panelShown = advancedOpen || advancedAnimating;
        advancedPanel->curve.updateAnalyser(dt, panelShown && !bypassed);
        if (advancedOpen)
        {
            advancedPanel->setSampleRate(processor.getSampleRate());
            advancedPanel->refresh();
        }
    }
    for (auto* slider : {mixSlider.get(), drySlider.get()})
        if (slider != nullptr)
            slider->refresh();
    knobDimming.apply(advancedPanel.get());

    // Idle work that would otherwise land inside a frame: the grain texture for a new size, a slice per tick
    // (about 2 ms), and the first paint of the hidden panel's layers.
    if (painter.advanceNoise(noiseSlicePixels))
        repaint(scaledArea(canvasArea, scale));
    keepWindowPixelsOnResize();
    warmHiddenPanel();

    dialHover.tick();
    dialPress.tick();
    // Cached copies stood in while the window was resized: paint again, so they are remade (a few per paint)
    // until every one is crisp.
    if (RebuildGate::standIns() != seenStandIns && !RebuildGate::isHeld())
    {
        seenStandIns = RebuildGate::standIns();
        repaint();
    }
    decideRepaint(now, bypassed, macro);
}

void GainAudioProcessorEditor::keepWindowPixelsOnResize()
{
    // Asked once per window (a host may move the editor to a new one): a resize then exposes only what it adds.
    auto* peer = getPeer();
    if (peer != nullptr && peer->getNativeHandle() != keptWindow)
    {
        keptWindow = peer->getNativeHandle();
        windowgravity::keepContentsOnResize(*peer);
    }
}

void GainAudioProcessorEditor::parentHierarchyChanged()
{
    juce::AudioProcessorEditor::parentHierarchyChanged();
    if (auto* peer = getPeer())
        stalemousebuttons::forget(*peer);
}

void GainAudioProcessorEditor::warmHiddenPanel()
{
    auto* peer = getPeer();
    if (peer == nullptr || advancedPanel == nullptr || advancedOpen || advancedAnimating ||
        resizedRecently())
        return;
    const float display = (float)peer->getPlatformScaleFactor();
    if (std::abs(scale * display - panelWarmedAt) > 1.0e-6f)
    {
        panelWarmedAt = scale * display;
        // The panel and the glass are placed while they are hidden too, where the next opening puts them.
        const auto transform = juce::AffineTransform::scale(scale);
        for (const auto& slot : EditorLayout::slots())
            if (slot.onlyWithPanel)
                if (auto* child = getLayoutChild(slot))
                {
                    child->setBounds(slot.bounds);
                    child->setTransform(transform);
                }
        std::vector<juce::Component*> parts{screenGlass.get(), erosionPad.get(), &syncBadge};
        for (int i = 0; i < EditorLayout::numKnobs; ++i)
            if (EditorLayout::knobKind(i) == EditorLayout::KnobKind::effect)
                parts.push_back(getKnob(i));
        for (auto* child : advancedPanel->getChildren())
            parts.push_back(child);
        parts.push_back(advancedPanel.get());
        panelWarmer.start(*this, parts, display);
    }
    panelWarmer.warmNext();
}

void GainAudioProcessorEditor::wireKnobDimming()
{
    using L = EditorLayout::Knob;
    knobDimming.followers = {{{getKnob(L::dispAmountKnob), getKnob(L::dispFreqKnob)},
                              {getKnob(L::shiftKnob), getKnob(L::shiftFreqKnob), &syncBadge},
                              {getKnob(L::transientAmountKnob), getKnob(L::decayKnob)},
                              {getKnob(L::tightKnob)}}};
}

void GainAudioProcessorEditor::decideRepaint(double now, bool bypassed, float macro)
{
    PaintedState current;
    current.smoothedMacro = effectDrive.smoothedMacro;
    current.macroDrive = effectDrive.macroDrive;
    current.upper = juce::jlimit(0.0f, 1.0f, (macro / 127.0f - 0.5f) * 2.0f);
    current.dialGlow = 0.55f * juce::jmax(dialPress.getValue(), dialHover.getValue()) + 0.45f * dialPress.getValue();
    current.percent = EditorPainter::percentOf(macro);
    current.jitterA = jitterA;
    current.jitterB = jitterB;
    current.sparks = particles.sparks.size();
    current.streaks = particles.streaks.size();
    current.valueEntryOpen = dialInput.getValueEntry() != nullptr;
    current.blinkVisible = bypassOverlay.isVisible() && bypassOverlay.blinkVisible;
    current.outputLevel = effectDrive.outputLevel;
    const bool settled = juce::approximatelyEqual(bypassOverlay.fade, bypassed ? 1.0f : 0.0f);

    const auto& p = paintedState;
    const bool dialChanged = current.smoothedMacro != p.smoothedMacro || current.macroDrive != p.macroDrive ||
                             current.upper != p.upper || current.percent != p.percent ||
                             current.valueEntryOpen != p.valueEntryOpen || current.dialGlow != p.dialGlow;
    const bool animating = current.sparks > 0 || current.streaks > 0 || !settled || bypassOverlay.markMoving;
    // The output level is not drawn itself: it reaches the picture only through the jitter and the particles,
    // which are compared on their own. Counting it would repaint the whole dial screen at the pacing rate for
    // as long as audio plays, with the drive at 0 or the effects off.
    const bool effectsChanged = animating || current.jitterA != p.jitterA || current.jitterB != p.jitterB ||
                                current.sparks != p.sparks || current.streaks != p.streaks ||
                                current.blinkVisible != p.blinkVisible;

    const double interval = framePacer.interval(processor.vfxFrameHz.load(), now);
    if (!dialChanged && !framePacer.isDue(effectsChanged, now, interval))
        return;

    auto area = scaledArea(dialScreenArea, scale);
    const auto markBox = bypassOverlay.getMarkRepaintBox(scale);
    if (!settled)
    {
        area = getLocalBounds();
        markArea = markBox;
    }
    else if (bypassOverlay.markMoving)
    {
        area = unite(unite(area, markBox), markArea);
        markArea = markBox;
    }
    if (bypassOverlay.isVisible())
    {
        area = unite(area, scaledArea(getSmallBypassTextArea(), scale).expanded(2));
        const float logicalHeight = (float)getHeight() / juce::jmax(scale, 0.01f);
        area = unite(area, scaledArea(BypassOverlay::makeBypassTextPath(logicalHeight).getBounds(), scale).expanded(2));
    }

    paintedState = current;
    framePacer.repainted(now);
    lastRepaintArea = area;
    repaint(area);
}
