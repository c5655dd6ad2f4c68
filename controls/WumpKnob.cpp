/*
 * Drives a rotary knob bound to one parameter through a hidden slider and its attachment. The
 * slider holds the value for display, while drags, typed entries and reset glides all write
 * through writeValue and the single shared gesture. One 16 ms timer advances the hover and press
 * animations and the reset glide, and stops itself once none of them is moving. At each step the
 * glide compares the parameter with glideWritten and gives up if someone else moved it. The value
 * field and its committer are created and dropped together.
 */
#include "controls/WumpKnob.h"

#include "controls/InlineEntryWiring.h"
#include "controls/PlainValue.h"
#include "controls/ResetValue.h"
#include "gui/AnimationClock.h"
#include "gui/AnimationSteps.h"
#include "gui/TextFieldColours.h"
#include "gui/WumpFonts.h"

#include <cmath>

WumpKnob::WumpKnob(juce::AudioProcessorValueTreeState& apvts, const juce::String& paramID, const juce::String& name,
                   const juce::String& unitText)
    : knobName(name), unit(unitText), gesture(apvts.getParameter(paramID))
{
    hoverAnim = animation::make(90, EaseCurve::cubicOut, EaseCurve::sineIn);
    pressAnim = animation::make(60, EaseCurve::cubicOut, EaseCurve::sineIn);

    slider.setSliderStyle(juce::Slider::RotaryVerticalDrag);
    slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    // The slider gets no clicks; the knob handles every mouse event itself.
    slider.setInterceptsMouseClicks(false, false);
    addChildComponent(slider);
    // This runs whenever the attachment hands the slider a new value, including host automation
    // and preset loads.
    slider.onValueChange = [this]
    {
        updateTooltip();
        if (onValueChange)
            onValueChange();
        repaint();
    };
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(apvts, paramID, slider);
    // The parameter may be null for an unknown ID; the gesture was built from the same lookup.
    parameter = apvts.getParameter(paramID);

    setMouseCursor(juce::MouseCursor::UpDownResizeCursor);
    setName(name);
    updateTooltip();
}

WumpKnob::~WumpKnob()
{
    // The timer stops first, so no glide step runs during teardown.
    stopTimer();
    // Closed mid-drag or mid-glide: the host must still see the gesture end.
    gesture.end();
    // The committer is dropped before the field it was wired to.
    committer.reset();
    valueEditor.reset();
}

void WumpKnob::setValueTextFunction(std::function<juce::String(double)> function)
{
    valueTextFunction = std::move(function);
}

void WumpKnob::setTextParseFunction(std::function<double(const juce::String&)> function)
{
    textParseFunction = std::move(function);
}

void WumpKnob::setLabelLayout(float newRadius, float newLabelTop, float newLabelHeight, float newLabelFontSize)
{
    radius = newRadius;
    labelTop = newLabelTop;
    labelHeight = newLabelHeight;
    labelFontSize = newLabelFontSize;
    repaint();
}

void WumpKnob::setScheme(const Scheme* newScheme)
{
    scheme = newScheme;
    applyEditorColours();
    repaint();
}

void WumpKnob::updateTooltip()
{
    // The tooltip reads "name - description", or the name alone when there is no description.
    setTooltip(description.isEmpty() ? knobName : knobName + " - " + description);
}

juce::Point<float> WumpKnob::getKnobCentre() const noexcept
{
    // The centre is halfway across the width, and the arc inset plus the radius down from the top.
    return {static_cast<float>(getWidth()) / 2.0f, getArcInset() + radius};
}

double WumpKnob::getNormalisedValue() const
{
    const double value = slider.getValue();
    double x = 0.0;
    if (useParameterRange && parameter != nullptr)
    {
        // This uses the parameter's own, possibly skewed, mapping.
        x = parameter->getNormalisableRange().convertTo0to1(static_cast<float>(value));
    }
    else
    {
        const double low = slider.getMinimum();
        const double high = slider.getMaximum();
        // This is a linear mapping; a range that is empty or reversed gives 0.5. Example: 2.5 on
        // 0..10 gives 0.25, or 0.75 when inverted.
        x = high <= low ? 0.5 : (value - low) / (high - low);
    }
    x = juce::jlimit(0.0, 1.0, x);
    return inverted ? 1.0 - x : x;
}

juce::String WumpKnob::getValueText() const
{
    const double value = slider.getValue();
    if (valueTextFunction)
        return valueTextFunction(value);
    return knobTexts::valueText(value, unit, slider.getMaximum());
}

juce::String WumpKnob::getDisplayText() const
{
    // The field covers the label strip, so the strip shows no text under it.
    if (valueEditor != nullptr && hasLabelStrip())
        return {};
    if ((hovered || dragging) && valueEditor == nullptr)
        return getValueText();
    return knobName;
}

double WumpKnob::parseValueText(const juce::String& text) const
{
    if (textParseFunction)
        return textParseFunction(text);
    return knobTexts::parseText(text, unit, slider.getMaximum(), static_cast<bool>(valueTextFunction));
}

double WumpKnob::getFineStep(double value) const
{
    return knobTexts::fineStep(valueTextFunction, unit, value, slider.getInterval(), slider.getMinimum(),
                               slider.getMaximum());
}

double WumpKnob::getDetentPosition() const
{
    // Without a detent, the skew is centred at the middle of the travel.
    if (parameter == nullptr || snapDistance <= 0.0)
        return 0.5;
    const double position = toPosition(detentValue);
    return inverted ? 1.0 - position : position;
}

double WumpKnob::toPosition(double value) const
{
    // toPosition and fromPosition need a non-null parameter; callers check for one first.
    return parameter->getNormalisableRange().convertTo0to1(static_cast<float>(value));
}

double WumpKnob::fromPosition(double position) const
{
    return parameter->getNormalisableRange().convertFrom0to1(static_cast<float>(juce::jlimit(0.0, 1.0, position)));
}

// Every write goes to the parameter inside the knob's gesture, begun just before the first value that changes it,
// so a host in touch mode records only around a change; a value the parameter holds already is not sent. The
// attachment hands the value back to the slider at once, on the message thread.
void WumpKnob::writeValue(double value)
{
    // Without a parameter, the value goes straight to the slider and notifies it synchronously.
    if (parameter == nullptr)
        slider.setValue(value, juce::sendNotificationSync);
    else
        gesture.write(normalisedOf(*parameter, static_cast<float>(value)));
}

void WumpKnob::releaseGesture()
{
    if (!dragging && !glideActive)
        gesture.end();
}

void WumpKnob::startTimerIfIdle()
{
    // The guard keeps a running timer from being restarted by every hover or press.
    if (!isTimerRunning())
        startTimer(16);
}

//==============================================================================
void WumpKnob::mouseEnter(const juce::MouseEvent&)
{
    hovered = true;
    animation::run(hoverAnim, true);
    startTimerIfIdle();
    repaint();
}

void WumpKnob::mouseExit(const juce::MouseEvent&)
{
    hovered = false;
    animation::run(hoverAnim, false);
    startTimerIfIdle();
    repaint();
}

void WumpKnob::mouseDown(const juce::MouseEvent& event)
{
    // Whatever the press does, the hand has the value now: a reset glide under way writes no more.
    if (valueEditor != nullptr)
    {
        // While the field is open, a press only stops the glide and starts no drag.
        stopResetGlide();
        return;
    }
    if (event.mods.isRightButtonDown())
    {
        stopResetGlide();
        openValueEditor();
        return;
    }
    dragging = true;
    // A glide that has written carries its open gesture, which holds its changes, into the drag: one touch for the
    // host, never two. Otherwise the drag begins its gesture at its first change; a still press sends nothing.
    stopResetGlide();
    dragCutOff.watch();
    animation::run(pressAnim, true);
    startTimerIfIdle();
    repaint();
    // This comes last, after dragging is set, so the anchor is taken with the drag state already
    // in place.
    fineDragMode.begin(event);
}

void WumpKnob::beginDrag(const juce::MouseEvent& event)
{
    dragStartY = event.position.y;
    dragStartValue = slider.getValue();
    // toPosition ignores inversion, so the flip is applied here. getNormalisedValue already
    // includes it.
    double position = parameter != nullptr ? toPosition(dragStartValue) : getNormalisedValue();
    if (parameter != nullptr && inverted)
        position = 1.0 - position;
    // The anchor is kept in unskewed drag space, so the mouse moves it linearly; mouseDrag skews
    // it back.
    dragStartNormalised = knobTexts::removeDragSkew(position, dragSkew, getDetentPosition());
}

void WumpKnob::mouseDrag(const juce::MouseEvent& event)
{
    if (!dragging || parameter == nullptr)
        return;

    // Shift pressed or released mid-drag re-anchors here, so the value never jumps.
    fineDragMode.follow(event);

    const double dy = static_cast<double>(dragStartY - event.position.y);
    const auto& range = parameter->getNormalisableRange();
    double value = 0.0;

    if (!fineDrag)
    {
        // The coarse mode covers the whole travel in 200 px. Example: 50 px up from 0.3 gives
        // 0.55, before the skew is reapplied.
        double n = juce::jlimit(0.0, 1.0, dy / 200.0 + dragStartNormalised);
        n = juce::jlimit(0.0, 1.0, knobTexts::applyDragSkew(n, dragSkew, getDetentPosition()));
        value = fromPosition(inverted ? 1.0 - n : n);
        // Values near the detent land on it. Example: detent 0 with snap distance 0.5 turns 0.3
        // into 0.
        if (snapDistance > 0.0 && std::abs(value - detentValue) <= snapDistance)
            value = detentValue;
    }
    else
    {
        const double step = getFineStep(dragStartValue);
        // With a custom text function, the drag starts from the exact value; otherwise the start
        // is first rounded onto the step grid.
        const double base = valueTextFunction ? dragStartValue : std::round(dragStartValue / step) * step;
        // One step is taken per 8 px, and inversion reverses the direction. Example: 16 px up adds
        // 2 steps.
        value = base + std::round(dy * 0.125) * (inverted ? -1.0 : 1.0) * step;
        value = juce::jlimit(static_cast<double>(range.start), static_cast<double>(range.end), value);
    }

    writeValue(value);
}

void WumpKnob::mouseUp(const juce::MouseEvent&)
{
    endDrag();
}

void WumpKnob::endDrag()
{
    // endDrag is reached from mouseUp and from dragCutOff, so a second call must do nothing.
    if (!dragging)
        return;
    dragging = false;
    dragCutOff.stop();
    releaseGesture();
    animation::run(pressAnim, false);
    startTimerIfIdle();
    repaint();
}

void WumpKnob::mouseDoubleClick(const juce::MouseEvent& event)
{
    // This is the label strip's band. A double-click there opens the field; elsewhere it starts a
    // glide when there is a parameter.
    const juce::Rectangle<float> strip(0.0f, labelTop, static_cast<float>(getWidth()), labelHeight);
    if (hasLabelStrip() && strip.contains(event.position))
    {
        openValueEditor();
        return;
    }
    if (parameter != nullptr)
        startResetGlide();
}

void WumpKnob::startResetGlide()
{
    // Starting again ends any running glide first, releasing its gesture.
    stopResetGlide();
    const double target = resetValueOf(*parameter, resetValueFunction);
    glideFrom = slider.getValue();
    glideTo = target;
    glideStartMs = AnimationClock::millisecondCounter();
    // This baseline lets the first timer step tell whether someone else has written since.
    glideWritten = parameter->getValue();
    glideActive = true;
    startTimerIfIdle();
}

void WumpKnob::stopResetGlide()
{
    if (!glideActive)
        return;
    glideActive = false;
    releaseGesture();
}

bool WumpKnob::movedByAnotherHand() const
{
    // The tolerance is in normalised units.
    return std::abs(parameter->getValue() - glideWritten) > 1.0e-6f;
}

void WumpKnob::finishResetGlide()
{
    // The check comes first: if another hand moved the value, the target is not written.
    if (glideActive && movedByAnotherHand())
        stopResetGlide();
    if (!glideActive)
        return;
    // The final write goes through writeValue, like every glide step.
    writeValue(glideTo);
    stopResetGlide();
    repaint();
}

void WumpKnob::timerCallback()
{
    bool moving = false;
    if (animation::isMoving(hoverAnim))
    {
        hoverAnim.tick();
        moving = true;
    }
    if (animation::isMoving(pressAnim))
    {
        pressAnim.tick();
        moving = true;
    }
    if (moving)
        repaint();

    // Moved by another hand since the last step: the glide gives the value up rather than write over it.
    if (glideActive && movedByAnotherHand())
        stopResetGlide();

    // With no glide running, the timer stops once both animations are still.
    if (!glideActive)
    {
        if (!moving)
            stopTimer();
        return;
    }

    const double t = juce::jlimit(
        0.0, 1.0, static_cast<double>(AnimationClock::millisecondCounter() - glideStartMs) / glideDurationMs);
    // This is a cubic ease-out. At t = 0.5, eased is 1 - 0.125 = 0.875, so half the time covers
    // 87.5% of the distance.
    const double eased = 1.0 - std::pow(1.0 - t, 3.0);
    // The last step writes the exact target rather than an interpolated value.
    writeValue(t >= 1.0 ? glideTo : glideFrom + (glideTo - glideFrom) * eased);
    // Read back rather than computed: the parameter keeps its own legal steps.
    glideWritten = parameter->getValue();
    if (t >= 1.0)
    {
        glideActive = false;
        // The drag flag is the only thing that can keep the gesture open past this point.
        releaseGesture();
        if (!moving)
            stopTimer();
    }
    repaint();
}

//==============================================================================
void WumpKnob::openValueEditor()
{
    if (valueEditor != nullptr)
        return;

    juce::Rectangle<float> area;
    juce::Font font;
    if (hasLabelStrip())
    {
        // The field reaches 0.35 label heights above the strip. Defaults: y 54.75, height 20.25.
        area = {0.0f, labelTop - 0.35f * labelHeight, static_cast<float>(getWidth()), 1.35f * labelHeight};
        font = getDisplayFont(1.2f * labelHeight);
    }
    else
    {
        const float w = 1.6f * radius;
        const float h = juce::jmax(0.5f * radius, 12.0f);
        // Without a strip, the field is centred on the knob. At radius 28.5 it is 45.6 by 14.25.
        area = juce::Rectangle<float>(w, h).withCentre(getKnobCentre());
        font = getUiFontBold(juce::jmax(0.32f * radius, 8.0f));
    }

    valueEditor = std::make_unique<juce::TextEditor>();
    auto& editor = *valueEditor;
    addAndMakeVisible(editor);
    editor.setBounds(area.toNearestInt());
    editor.setFont(font);
    editor.setText(getValueText(), false);
    editor.selectAll();
    editor.setJustification(juce::Justification::centred);
    editor.setIndents(2, 1);
    editor.setBorder({});
    editor.setInputRestrictions(0, "0123456789.-+/ kKhHzZdDbBOoFfTt%");
    editor.applyFontToAllText(font);
    // setScheme calls this again, so the field follows scheme changes.
    applyEditorColours();

    // The field's own callbacks only post: it is closed later, never from inside
    // its key or focus handler.
    committer = wireInlineEntry(editor, *this, &WumpKnob::commitValueEditor, &WumpKnob::closeValueEditor);
    repaint();
}

void WumpKnob::applyEditorColours()
{
    if (valueEditor == nullptr)
        return;
    // Scheme 0 is used while none is set.
    const auto& s = scheme != nullptr ? *scheme : getScheme(0);
    TextFieldColours()
        .withBackground(hasLabelStrip() ? juce::Colours::transparentBlack : s.bg)
        .withText(s.primary)
        .withHighlight(s.primary.withAlpha(static_cast<juce::uint8>(0x4c)))
        .withHighlightedText(s.text)
        .withOutline(s.primary)
        .withFocusedOutline(juce::Colours::transparentBlack)
        .withShadow(juce::Colours::transparentBlack)
        .applyTo(*valueEditor);
}

void WumpKnob::commitValueEditor()
{
    if (valueEditor == nullptr)
        return;
    // A glide started while the field was open must not overwrite the value typed into it.
    stopResetGlide();
    // Typed values are clamped to the slider's range before writing.
    const double value = juce::jlimit(slider.getMinimum(), slider.getMaximum(), parseValueText(valueEditor->getText()));
    writeValue(value);
    // This closes the gesture opened by this write: the glide was stopped above, and no drag can
    // start while the field is open.
    releaseGesture();
    closeValueEditor();
}

void WumpKnob::closeValueEditor()
{
    // The committer is dropped before the field it was wired to.
    committer.reset();
    valueEditor.reset();
    repaint();
}
