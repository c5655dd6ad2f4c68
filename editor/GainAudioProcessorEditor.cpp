#include "editor/GainAudioProcessorEditor.h"

#include "controls/ChangeGesture.h"
#include "editor/AccentColours.h"
#include "editor/KnobDrawable.h"
#include "gui/AnimationClock.h"
#include "gui/RebuildGate.h"
#include "gui/PaintHelpers.h"

#include "plugin/GainAudioProcessor.h"
#include "presets/PresetManager.h"
#include "presets/ThemeFiles.h"
#include "presets/WumpPrefs.h"

namespace
{
constexpr float panelAnimationSeconds = 0.2f;

// Keys belong to the host: no control takes the keyboard focus, neither by wanting it nor on a click (a click on a
// component that wants none still hands the focus on to the first one that does, where Return would click it and
// the host's shortcuts would stop). Only a text field, opened for a typed value or a name, holds the keys while it
// is open.
void leaveKeysToTheHost(juce::Component& c)
{
    if (dynamic_cast<juce::TextEditor*>(&c) != nullptr)
        return;
    c.setWantsKeyboardFocus(false);
    c.setMouseClickGrabsKeyboardFocus(false);
    for (auto* child : c.getChildren())
        leaveKeysToTheHost(*child);
}
} // namespace

//==============================================================================
GainAudioProcessorEditor::ScrimAwareTooltipWindow::ScrimAwareTooltipWindow(juce::Component* parent, int delayMs,
                                                                           std::function<bool()> scrimShowing)
    : juce::TooltipWindow(parent, delayMs), isScrimShowing(std::move(scrimShowing))
{
}

juce::String GainAudioProcessorEditor::ScrimAwareTooltipWindow::getTipFor(juce::Component& c)
{
    if (isScrimShowing && isScrimShowing())
        return {};
    return juce::TooltipWindow::getTipFor(c);
}

//==============================================================================
GainAudioProcessorEditor::GainAudioProcessorEditor(GainAudioProcessor& p) : juce::AudioProcessorEditor(p), processor(p)
{
    setLookAndFeel(&lookAndFeel);

    macroSlider.setSliderStyle(juce::Slider::LinearVertical);
    macroSlider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    macroSlider.setRange(0.0, 127.0, 0.0);
    addChildComponent(macroSlider);
    macroSlider.setInterceptsMouseClicks(false, false);
    macroAttachment =
        std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(processor.apvts, "wump", macroSlider);
    knobDrawable = makeKnobDrawable(getCurrentScheme());
    markDrawable = createLogoDrawable(getCurrentScheme(), getCurrentScheme().text);

    makeKnobs();

    addAndMakeVisible(softClipLamp);
    softClipAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(
        processor.apvts, "softClip", softClipLamp);
    addAndMakeVisible(autoGainLamp);
    autoGainAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(
        processor.apvts, "auto_gain", autoGainLamp);
    autoGainLamp.setTooltip("AUTO GAIN - takes the macros' own loudness back out of the output, after the soft clip, "
                            "so moving WUMP or FUZZ changes the sound and not the level.");

    updateTooltipWindow();

    addAndMakeVisible(syncBadge);
    syncAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(processor.apvts,
                                                                                            "shift_sync", syncBadge);
    syncBadge.setTooltip("SYNC - Locks the wobble to your project tempo");
    syncBadge.onClick = [this]
    {
        // SHIFT's value text follows the mode at once: a division name or a frequency.
        if (auto* shift = getKnob(EditorLayout::shiftKnob))
        {
            shift->updateTooltip();
            shift->repaint();
        }
    };

    settingsCog.onClick = [this] { showSettingsMenu(); };
    addAndMakeVisible(settingsCog);

    addAndMakeVisible(brandBadge);
    brandBadge.onClick = [this]
    {
        ChangeGesture::toggleOnce(processor.apvts.getParameter("bypass"));
        repaint();
    };
    brandBadge.isBypassed = [this] { return isBypassOn(processor.apvts.getParameter("bypass")); };

    if (processor.presetManager != nullptr)
    {
        presetBrowser = std::make_unique<PresetBrowser>(*processor.presetManager);
        addAndMakeVisible(*presetBrowser);
        installPresetHooks();
    }

    addAndMakeVisible(inputMeter);
    addAndMakeVisible(outputMeter);
    inputReadout.meter = &inputMeter;
    inputReadout.repaint();
    outputReadout.meter = &outputMeter;
    outputReadout.repaint();
    addAndMakeVisible(inputReadout);
    addAndMakeVisible(outputReadout);

    erosionPad = std::make_unique<ErosionPad>(processor.apvts);
    addAndMakeVisible(*erosionPad);

    advancedPanel = std::make_unique<AdvancedPanel>(processor.apvts);
    advancedPanel->setSampleRate(processor.getSampleRate()); // ignored unless above 0
    advancedPanel->curve.analysisFifo = &processor.analysisFifo;
    advancedPanel->curve.soloModeTarget = &processor.soloMode;
    addChildComponent(*advancedPanel);

    screenGlass = std::make_unique<ScreenGlass>();
    screenGlass->setStyle(2);
    screenGlass->setInterceptsMouseClicks(false, false);
    screenGlass->setOpaque(false);
    addChildComponent(*screenGlass);

    advancedToggle.setTooltip("ADVANCED - Explore more settings");
    advancedToggle.onClick = [this] { setAdvancedOpen(!advancedOpen); };
    addAndMakeVisible(advancedToggle);

    mixSlider = std::make_unique<TextSlider>(processor.apvts, "mix", "MIX");
    mixSlider->setTooltip("MIX - Blends the processed sound back in with the original");
    mixSlider->setResetValueFunction([this](const juce::String& id, double d) { return getResetValue(id, d); });
    addAndMakeVisible(*mixSlider);

    drySlider = std::make_unique<TextSlider>(processor.apvts, "dry_gain", "DRY");
    drySlider->displayMode = TextSlider::decibels;
    drySlider->repaint();
    drySlider->setTooltip(
        "DRY - Adjusts the gain of the unprocessed signal in the MIX blend. Does nothing at MIX 100 %");
    drySlider->setResetValueFunction([this](const juce::String& id, double d) { return getResetValue(id, d); });
    addAndMakeVisible(*drySlider);

    addAndMakeVisible(particles);

    addAndMakeVisible(resizeGrip);
    resizeGrip.setMouseCursor(juce::MouseCursor::BottomRightCornerResizeCursor);
    resizeGrip.getHeight = [this] { return getHeight(); };
    resizeGrip.setHeight = [this](int newHeight) { resizeFromGrip(newHeight); };
    resizeGrip.dragEnded = [this] { storeEditorScale(); };

    // The host may resize the window; the grip is our own, so the framework adds no corner of its own.
    setResizable(true, false);

    leaveKeysToTheHost(*this);

    {
        juce::SharedResourcePointer<WumpPrefs> prefs;
        advancedOpen = prefs->getBool(WumpPrefs::advancedOpenKey, true);
        advancedProgress = advancedOpen ? 1.0f : 0.0f;
        advancedAmount = advancedProgress;
        advancedToggle.setOpen(advancedOpen);
        advancedPanel->setVisible(advancedOpen);
        const auto limits = EditorLayout::resizeLimits(getLogicalHeight(), false);
        setResizeLimits(limits.minWidth, limits.minHeight, limits.maxWidth, limits.maxHeight);
        applyEditorScale(static_cast<float>(prefs->getDouble(WumpPrefs::editorScaleKey, 1.0)));
        updateAspectRatio();
    }

    loadUserThemes(getThemesFolder("WUMP", "CopperMoss"));
    applyColourScheme(processor.colourSchemeIndex.load());
    wireKnobDimming();

    startTimer(16);
    lastTickTime = AnimationClock::hiResSeconds();
}

GainAudioProcessorEditor::~GainAudioProcessorEditor()
{
    stopTimer();
    // A window closed in the middle of a grip drag keeps the size it had reached.
    if (gripScaleUnstored)
        storeEditorScale();
    // A knob's reset glide lands on its target too, not where the knob's last tick left it; before the preset
    // glides, so a preset loaded during a reset has the last word, as it had while the window was open.
    for (auto& knob : knobs)
        if (knob != nullptr)
            knob->finishResetGlide();
    // A preset still gliding lands on its own values, not where the last tick left it. Those values, and the last
    // write of a glide that ended just before, reach the tree's stored state here (copyState flushes them) while
    // the preset's change tracking still takes them for glide writes rather than edits.
    presetGlides.finish();
    processor.apvts.copyState();
    dismissEverythingPending();
    // Inline entries close without committing; their posted commits find no field and do nothing.
    for (auto& knob : knobs)
        if (knob != nullptr)
            knob->closeValueEditor();
    for (auto* slider : {mixSlider.get(), drySlider.get()})
        if (slider != nullptr)
            slider->cancelTextEdit();
    removePresetHooks();
    tooltipWindow.reset();
    setLookAndFeel(nullptr);

    // Whatever the panel did, a closed editor leaves the audio unsoloed and the analysis ring idle.
    processor.soloMode = 0;
    processor.analysisFifo.selectedTap.store(AnalysisFifo::none);
}

void GainAudioProcessorEditor::dismissEverythingPending()
{
    // Menus and dialogs end asynchronously; their callbacks are guarded, but nothing of ours may stay on
    // screen or modal once the window is gone.
    juce::PopupMenu::dismissAllActiveMenus();

    // A dialog left inside the editor would be orphaned: JUCE never deletes a dismissed modal component whose
    // parent is being deleted. Ending its modal state and taking it out of the editor lets its owner (its
    // modal callback, or JUCE for a self-deleting one) delete it once the modal state has ended.
    auto& modal = *juce::ModalComponentManager::getInstance();
    for (int i = modal.getNumModalComponents(); --i >= 0;)
    {
        auto* c = modal.getModalComponent(i);
        if (c == nullptr || !isParentOf(c))
            continue;
        c->exitModalState(0);
        if (auto* parent = c->getParentComponent())
            parent->removeChildComponent(c);
    }
}

//==============================================================================
void GainAudioProcessorEditor::installPresetHooks()
{
    auto& pm = *processor.presetManager;
    previousBeforePresetLoad = pm.getOnBeforePresetLoad();
    previousPresetChanged = pm.onPresetChanged;

    // The processor's own hook guards its state while the tree is replaced: it must still run, first.
    pm.setOnBeforePresetLoad(
        [this, previous = previousBeforePresetLoad]
        {
            if (previous)
                previous();
            // The preset has the knobs' values now: a reset glide under way stops where it stands, so the preset's
            // glide starts from there and nothing writes over it.
            for (auto& knob : knobs)
                if (knob != nullptr)
                    knob->stopResetGlide();
            // A load off the message thread (a starting preset that waited for the list, loaded holding the message
            // thread's lock) lands at once: a glide's writes, on the message thread, would each go to the host at
            // once, while it may be waiting for that lock.
            if (juce::MessageManager::getInstance()->isThisTheMessageThread())
                snapshotParameterValues();
        });
    pm.onPresetChanged = [this]
    {
        startParameterGlides();
        if (presetBrowser != nullptr)
            presetBrowser->refreshName();
        repaint();
    };
    // The glides write the parameters after the load: those writes are not edits of the loaded preset.
    previousNonUserChange = pm.isNonUserChange;
    pm.isNonUserChange = [this, previous = previousNonUserChange](const juce::String& id, float value)
    { return presetGlides.isGlideWrite(id, value) || (previous && previous(id, value)); };
    hooksInstalled = true;
}

void GainAudioProcessorEditor::removePresetHooks()
{
    if (!hooksInstalled || processor.presetManager == nullptr)
        return;
    processor.presetManager->setOnBeforePresetLoad(previousBeforePresetLoad);
    processor.presetManager->onPresetChanged = previousPresetChanged;
    processor.presetManager->isNonUserChange = previousNonUserChange;
    hooksInstalled = false;
}

//==============================================================================
juce::Component* GainAudioProcessorEditor::getLayoutChild(const EditorLayout::Slot& slot)
{
    using C = EditorLayout::Child;
    switch (slot.child)
    {
    case C::settingsCog:
        return &settingsCog;
    case C::brandBadge:
        return &brandBadge;
    case C::mixSlider:
        return mixSlider.get();
    case C::drySlider:
        return drySlider.get();
    case C::softClipLamp:
        return &softClipLamp;
    case C::autoGainLamp:
        return &autoGainLamp;
    case C::syncBadge:
        return &syncBadge;
    case C::knob:
        return getKnob(slot.knob);
    case C::inputMeter:
        return &inputMeter;
    case C::outputMeter:
        return &outputMeter;
    case C::inputReadout:
        return &inputReadout;
    case C::outputReadout:
        return &outputReadout;
    case C::advancedToggle:
        return &advancedToggle;
    case C::presetBrowser:
        return presetBrowser.get();
    case C::erosionPad:
        return erosionPad.get();
    case C::advancedPanel:
        return advancedPanel.get();
    case C::particles:
        return &particles;
    case C::screenGlass:
        return screenGlass.get();
    case C::resizeGrip:
        return &resizeGrip;
    case C::macroSlider:
        return &macroSlider;
    default:
        return nullptr;
    }
}

void GainAudioProcessorEditor::resized()
{
    lastResizeTime = AnimationClock::hiResSeconds();
    if (!applyingScale)
        scale = EditorLayout::scaleFromWidth(getWidth());
    // A window on screen changing its scale is being resized, usually by a drag: its cached copies stand in,
    // resampled, until the size rests, instead of being remade at every intermediate size.
    if (scale != laidOutScale && laidOutScale > 0.0f && getPeer() != nullptr)
        RebuildGate::holdFor(0.25);
    laidOutScale = scale;

    const auto transform = juce::AffineTransform::scale(scale);
    const bool panelShown = advancedOpen || advancedAnimating;
    const bool panelExists = hasAdvancedPanel();

    for (const auto& slot : EditorLayout::slots())
    {
        auto* child = getLayoutChild(slot);
        if (child == nullptr)
            continue;

        using C = EditorLayout::Child;
        if (slot.child == C::knob)
        {
            const auto g = EditorLayout::knobGeometry(EditorLayout::knobKind(slot.knob));
            static_cast<WumpKnob*>(child)->setLabelLayout(g.radius, g.labelTop, g.labelHeight, g.labelFontSize);
        }

        if (slot.child == C::resizeGrip)
        {
            child->setTransform({});
            child->setBounds(EditorLayout::resizeGripBounds(getWidth(), getHeight(), scale));
        }
        else
        {
            const bool placed = !slot.onlyWithPanel || (panelShown && (slot.child != C::screenGlass || panelExists));
            if (placed)
            {
                child->setBounds(slot.bounds);
                child->setTransform(transform);
            }
        }

        if (slot.shown == EditorLayout::Shown::withPanel)
            child->setVisible(panelShown && (slot.child != C::screenGlass || panelExists));
        else if (slot.shown == EditorLayout::Shown::never)
            child->setVisible(false);

        if (slot.front)
            child->toFront(false);

        if (slot.child == C::screenGlass)
        {
            std::vector<ScreenArea> areas;
            for (const auto& a : EditorLayout::glassAreas())
                areas.push_back({a.x, a.y, a.width, a.height, a.cornerRadius});
            screenGlass->setScreenAreas(areas);
        }
    }
}

//==============================================================================
void GainAudioProcessorEditor::applyEditorScale(float x)
{
    const juce::ScopedValueSetter<bool> setting(applyingScale, true);
    scale = EditorLayout::clampScale(x);
    const auto size = EditorLayout::windowSize(scale, getLogicalHeight());
    if (size.x == getWidth() && size.y == getHeight())
        resized(); // the transforms still follow the new scale
    else
        setBounds(getX(), getY(), size.x, size.y);
}

void GainAudioProcessorEditor::setEditorScale(float x)
{
    const float s = EditorLayout::clampScale(x);
    if (std::abs(s - scale) >= 0.0005f)
        applyEditorScale(s);
}

void GainAudioProcessorEditor::updateResizeLimits(bool animating)
{
    const auto limits = EditorLayout::resizeLimits(getLogicalHeight(), animating);
    // While animating the ratio goes first, so the new limits do not pull the window back to the old one.
    if (animating && getConstrainer() != nullptr)
        getConstrainer()->setFixedAspectRatio(0.0);
    setResizeLimits(limits.minWidth, limits.minHeight, limits.maxWidth, limits.maxHeight);
    if (!animating && getConstrainer() != nullptr)
        getConstrainer()->setFixedAspectRatio(limits.aspectRatio);
}

void GainAudioProcessorEditor::updateAspectRatio()
{
    if (auto* c = getConstrainer())
    {
        const int h = getLogicalHeight();
        c->setFixedAspectRatio(h > 0 ? static_cast<double>(EditorLayout::canvasWidth) / h : 0.0);
    }
}

void GainAudioProcessorEditor::resizeFromGrip(int newHeight)
{
    const float s = static_cast<float>(newHeight) / static_cast<float>(getLogicalHeight());
    setEditorScale(s);
    // A read and a write of the file at every step would cost the drag its smoothness on a slow disk.
    gripScaleUnstored = true;
}

void GainAudioProcessorEditor::storeEditorScale()
{
    gripScaleUnstored = false;
    juce::SharedResourcePointer<WumpPrefs> prefs;
    if (prefs->properties != nullptr)
        prefs->properties->setValue(WumpPrefs::editorScaleKey, static_cast<double>(scale));
}

//==============================================================================
void GainAudioProcessorEditor::setAdvancedOpen(bool open)
{
    if (open == advancedOpen)
        return;
    advancedOpen = open;
    advancedToggle.setOpen(open);

    // Visible while closing too: it stays in view as the window shrinks over it.
    if (advancedPanel != nullptr)
    {
        advancedPanel->setVisible(true);
        if (open)
            advancedPanel->refresh();
    }

    {
        juce::SharedResourcePointer<WumpPrefs> prefs;
        if (prefs->properties != nullptr)
            prefs->properties->setValue(WumpPrefs::advancedOpenKey, open);
    }

    if (!advancedAnimating)
    {
        advancedAnimating = true;
        animationScale = scale;
        updateResizeLimits(true);
    }
    resized();
}

void GainAudioProcessorEditor::stepAdvancedAnimation(float dtSeconds)
{
    if (!advancedAnimating)
        return;

    const float step = dtSeconds / panelAnimationSeconds;
    advancedProgress = juce::jlimit(0.0f, 1.0f, advancedProgress + (advancedOpen ? step : -step));
    advancedAmount = EditorLayout::openAmountFromProgress(advancedProgress);

    const bool ended = advancedOpen ? advancedProgress >= 1.0f : advancedProgress <= 0.0f;
    stepAwaitingPaint = true;
    if (!ended)
    {
        applyEditorScale(animationScale); // the width stays, the height follows the panel
        return;
    }

    const juce::ScopedValueSetter<bool> setting(applyingScale, true);
    advancedAmount = advancedOpen ? 1.0f : 0.0f;
    advancedAnimating = false;
    if (advancedPanel != nullptr)
        advancedPanel->setVisible(advancedOpen);
    updateResizeLimits(false);
    scale = animationScale;
    applyEditorScale(animationScale);
    resized();
}

//==============================================================================
const Scheme& GainAudioProcessorEditor::getCurrentScheme() const
{
    return scheme != nullptr ? *scheme : getScheme(0);
}

void GainAudioProcessorEditor::applyColourScheme(int index)
{
    const int n = getNumSchemes();
    index = std::max(0, juce::jlimit(0, std::max(0, n - 1), index));
    processor.colourSchemeIndex = index;
    scheme = &getScheme(index);
    lookAndFeel.scheme = scheme;

    if (presetBrowser != nullptr)
        presetBrowser->setScheme(scheme); // the bar, its four buttons and its pill

    for (auto& knob : knobs)
        if (knob != nullptr)
            knob->setScheme(scheme); // also recolours an open value editor

    for (auto* lamp : {&softClipLamp, &autoGainLamp})
    {
        lamp->scheme = scheme;
        lamp->repaint();
    }
    syncBadge.scheme = scheme;
    syncBadge.repaint();
    syncBadge.onColour = getAccentColour(*scheme, AccentRole::syncBadge);
    syncBadge.repaint();

    brandBadge.scheme = scheme;
    brandBadge.refreshLogo();
    brandBadge.repaint();
    settingsCog.scheme = scheme;
    settingsCog.repaint();
    resizeGrip.scheme = scheme;
    resizeGrip.repaint();
    particles.scheme = scheme;

    for (auto* meter : {&inputMeter, &outputMeter})
    {
        meter->scheme = scheme;
        meter->repaint();
    }
    for (auto* readout : {&inputReadout, &outputReadout})
    {
        readout->scheme = scheme;
        readout->repaint();
    }
    for (auto* meter : {&inputMeter, &outputMeter})
    {
        meter->hotColour = getAccentColour(*scheme, AccentRole::meterHot);
        meter->repaint();
    }

    if (erosionPad != nullptr)
    {
        erosionPad->scheme = scheme;
        erosionPad->repaint();
    }

    if (advancedPanel != nullptr)
    {
        advancedPanel->scheme = scheme;
        advancedPanel->curve.setScheme(scheme);
        advancedPanel->repaint();
        const int roles[] = {AccentRole::panelFirst, AccentRole::syncBadge, AccentRole::panelThird};
        for (int i = 0; i < AdvancedPanel::numGroups; ++i)
            advancedPanel->accentColours[i] = getAccentColour(*scheme, roles[i]);
        advancedPanel->accentsSet = true;
        advancedPanel->repaint();
    }

    if (screenGlass != nullptr)
    {
        if (screenGlass->getScheme() != scheme)
            screenGlass->setScheme(scheme);
        screenGlass->setStyle(isLightScheme(*scheme) ? 0 : 2);
    }

    advancedToggle.scheme = scheme;
    advancedToggle.repaint();
    for (auto* slider : {mixSlider.get(), drySlider.get()})
        if (slider != nullptr)
        {
            slider->scheme = scheme;
            slider->repaint();
        }

    knobDrawable = makeKnobDrawable(*scheme);
    markDrawable = createLogoDrawable(*scheme, scheme->text);
    const juce::Colour markColours[] = {scheme->text, scheme->primary, scheme->secondary, scheme->fxAccent};
    for (size_t i = 0; i < markColourDrawables.size(); ++i)
        markColourDrawables[i] = createLogoDrawable(*scheme, markColours[i]);
    repaint();
}

double GainAudioProcessorEditor::getResetValue(const juce::String& paramID, double defaultValue) const
{
    if (processor.presetManager != nullptr)
        if (const auto stored = processor.presetManager->getPresetValue(paramID))
            return static_cast<double>(*stored);
    return defaultValue;
}
