/*
 * Turns pointer input on the curve into parameter writes. A press first tests the header (on/off
 * box, IN/OUT, DRY/WET, SOLO) and otherwise starts a handle drag. beginDrag snapshots the handle's
 * values, each mouseDrag writes new values relative to that snapshot through dragGestures, and
 * endDrag, reached from mouseUp or from dragCutOff, closes the gestures. Ctrl switches a drag from
 * frequency and height to bell Q or filter slope. The wheel, double click and right-click entry
 * each write as one-off gestures.
 */
#include "controls/EqCurve.h"

#include "controls/EqCurveGeometry.h"
#include "controls/FrequencyText.h"
#include "controls/PlainValue.h"
#include "gui/AnimationSteps.h"

#include <cmath>

namespace
{
bool isFilter(int handle)
{
    return handle == EqCurve::highPassHandle || handle == EqCurve::lowPassHandle;
}

// One notifying write of a parameter as its own change gesture; nothing when it holds the value already.
void setInGesture(juce::RangedAudioParameter* p, float plainValue)
{
    if (p != nullptr)
        ChangeGesture::writeOnce(p, normalisedOf(*p, plainValue));
}
} // namespace

juce::RangedAudioParameter* EqCurve::handleFrequencyParam(int handle) const
{
    // Maps a handle to its frequency parameter. -1 or any other value gives nullptr, which callers
    // take as nothing to do.
    switch (handle)
    {
    case highPassHandle:
        return hpFreq;
    case lowPassHandle:
        return lpFreq;
    case bell1Handle:
        return bells[0].freq;
    case bell2Handle:
        return bells[1].freq;
    default:
        return nullptr;
    }
}

void EqCurve::setCursorFor(bool pointing)
{
    setMouseCursor(pointing ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void EqCurve::updateHover(juce::Point<float> p)
{
    const float w = float(getWidth());
    const bool onOff = eqgeometry::contains(eqgeometry::onOffBox(), p);
    // SOLO counts only where isSoloAvailable allows it, and IN/OUT not at all in the dry section,
    // matching where mouseDown reacts.
    const bool solo = isSoloAvailable() && eqgeometry::contains(eqgeometry::soloButton(), p);
    const bool inOut = !isDry && eqgeometry::contains(eqgeometry::inOutButton(w), p);
    const bool dryWet = eqgeometry::contains(eqgeometry::dryWetButton(w), p);
    // Only a change of hovered button updates the tooltip, animation, cursor and picture, so moves
    // within one button cost nothing.
    if (onOff != hoverOnOff || solo != hoverSolo || inOut != hoverInOut || dryWet != hoverDryWet)
    {
        hoverOnOff = onOff;
        hoverSolo = solo;
        hoverInOut = inOut;
        hoverDryWet = dryWet;
        updateTooltip();
        animation::run(onOffHover, hoverOnOff);
        setCursorFor(onOff || solo || inOut || dryWet);
        repaint();
    }
}

void EqCurve::mouseMove(const juce::MouseEvent& e)
{
    updateHover(e.position);
    // A header button takes the hover from any handle under it.
    if (hoverOnOff || hoverSolo || hoverInOut || hoverDryWet)
    {
        clearHandleHover();
        return;
    }
    const int h = hitTestHandle(e.position);
    if (h == hoveredHandle)
        return;
    hoveredHandle = h;
    updateTooltip();
    setCursorFor(h >= 0);
    repaint();
}

void EqCurve::mouseExit(const juce::MouseEvent&)
{
    if (hoverOnOff || hoverSolo || hoverInOut || hoverDryWet)
    {
        hoverOnOff = hoverSolo = hoverInOut = hoverDryWet = false;
        animation::run(onOffHover, false);
        updateTooltip();
        repaint();
    }
    clearHandleHover();
    setCursorFor(false);
}

void EqCurve::clearHandleHover()
{
    if (hoveredHandle == -1)
        return;
    hoveredHandle = -1;
    updateTooltip();
    repaint();
}

void EqCurve::beginDrag(int handle, juce::Point<float> p, bool fine)
{
    dragStart = p;
    dragFine = fine;
    if (isFilter(handle))
    {
        const bool high = handle == highPassHandle;
        const auto params = filterParams(high ? eqresponse::highPass : eqresponse::lowPass);
        // The fallbacks are the filters' off ends: 20 Hz for the high-pass, 20 kHz for the
        // low-pass.
        dragStartFreq = getParamValue(params.freq, high ? 20.0f : 20000.0f);
        dragOtherFreq = getParamValue(high ? lpFreq : hpFreq, high ? 20000.0f : 20.0f);
        dragStartGain = getParamValue(params.shelf, 0.0f);
        dragStartResonance = getParamValue(params.res, 0.70710677f);
        // A slope choice outside slopeOrder starts from position 0.
        dragSlopePosition = eqgeometry::slopePosition(getChoiceIndex(params.slope));
        return;
    }
    const auto& bell = bells[handle == bell1Handle ? 0 : 1];
    dragStartFreq = getParamValue(bell.freq, 1000.0f);
    dragStartGain = getParamValue(bell.gain, 0.0f);
    // The bell's Q is taken normalised (0..1), not plain, so fine drags and the wheel step it on
    // that scale.
    dragStartQ = bell.q != nullptr ? bell.q->getValue() : 0.0f;
}

void EqCurve::endDrag()
{
    // Returns at once when no drag is open, as when a cut-off has already ended it before mouseUp.
    if (draggedHandle < 0)
        return;
    dragCutOff.stop();
    dragGestures.endAll();
    otherFilterPushed = false;
    draggedHandle = -1;
    dragFine = false;
    setCursorFor(hoveredHandle >= 0);
    repaint();
}

void EqCurve::mouseDown(const juce::MouseEvent& e)
{
    const auto p = e.position;
    const float w = float(getWidth());
    // Header buttons are tested before handles, so a handle under a button cannot be grabbed
    // there.
    if (eqgeometry::contains(eqgeometry::onOffBox(), p))
    {
        if (auto* on = stageOnParam())
            ChangeGesture::writeOnce(on, isStageEnabled() ? 0.0f : 1.0f);
        resetParameterCache();
        repaint();
        return;
    }
    if (!isDry && eqgeometry::contains(eqgeometry::inOutButton(w), p))
    {
        setStage(false, !isOut);
        repaint();
        return;
    }
    if (eqgeometry::contains(eqgeometry::dryWetButton(w), p))
    {
        setStage(!isDry, isOut);
        // Solo is applied again once the section has switched.
        applySolo();
        repaint();
        return;
    }
    if (isSoloAvailable() && eqgeometry::contains(eqgeometry::soloButton(), p))
    {
        soloOn = !soloOn;
        applySolo();
        updateTooltip();
        repaint();
        return;
    }

    const int h = hitTestHandle(p);
    // A right click only opens the typed entry, and only on a handle; it never drags.
    if (e.mods.isRightButtonDown())
    {
        if (h >= 0)
            openFrequencyEntry(h);
        return;
    }
    if (h < 0)
        return;

    // No gesture yet: each parameter's begins at its first change.
    draggedHandle = h;
    // A pushed state left from an earlier drag must not make this one write the other filter.
    otherFilterPushed = false;
    beginDrag(h, p, e.mods.isCtrlDown());
    dragRescale.remember(e);
    dragCutOff.watch();
    setMouseCursor(dragFine ? juce::MouseCursor::UpDownResizeCursor : juce::MouseCursor::DraggingHandCursor);
    repaint();
}

void EqCurve::dragFrequencyAndHeight(const juce::MouseEvent& e)
{
    const float areaW = eqgeometry::areaWidth(float(getWidth()));
    const float areaH = eqgeometry::areaHeight(float(getHeight()));
    // The pointer's frequency divided by the press point's, so the handle moves by the same factor
    // wherever it was grabbed. Moving from the x of 1 kHz to that of 2 kHz takes a 500 Hz bell to
    // 1 kHz.
    const float ratio =
        eqgeometry::frequencyAtX(e.position.x, areaW) / std::max(eqgeometry::frequencyAtX(dragStart.x, areaW), 0.001f);
    // Every handle's height follows the hand's rise from where it was taken, never the pointer's own height: the
    // handle keeps the offset at which it was grabbed, and a hand that moves only across leaves the height alone.
    const float risenDb = (dragStart.y - e.position.y) / eqgeometry::halfScale(areaH) * eqgeometry::scaleDb;

    if (!isFilter(draggedHandle))
    {
        const auto& bell = bells[draggedHandle == bell1Handle ? 0 : 1];
        dragGestures.writePlain(bell.freq, ratio * dragStartFreq);
        dragGestures.writePlain(bell.gain, dragStartGain + risenDb);
        return;
    }

    const bool movingLowPass = draggedHandle == lowPassHandle;
    // The octave rule starts from where the other filter stands now (the host may be automating it), or, once
    // this drag has pushed it, from where the drag found it, so that it goes back there when the rule lets go.
    if (!otherFilterPushed)
        dragOtherFreq = getParamValue(movingLowPass ? hpFreq : lpFreq, movingLowPass ? 20.0f : 20000.0f);
    // Both frequencies are clamped to 20 Hz..20 kHz before the octave rule sees them.
    const float moved = juce::jlimit(20.0f, 20000.0f, ratio * dragStartFreq);
    const float other = juce::jlimit(20.0f, 20000.0f, dragOtherFreq);
    float hp = movingLowPass ? other : moved;
    float lp = movingLowPass ? moved : other;
    keepFiltersApart(hp, lp, movingLowPass);
    // Example: with the low-pass at 1500 Hz, dragging the high-pass to 1000 pushes it to 2000.
    // Dragging back to 500 satisfies the rule at 1500 again, and writeOther still writes that
    // value once to return it. After that pushes is false and the low-pass is left alone.
    const bool pushes = (movingLowPass ? hp : lp) != other;
    const bool writeOther = pushes || otherFilterPushed;
    otherFilterPushed = pushes;
    if (!movingLowPass || writeOther)
        dragGestures.writePlain(hpFreq, hp);
    if (movingLowPass || writeOther)
        dragGestures.writePlain(lpFreq, lp);

    // Where the filter now sits, as its parameter took it (snapped to the range's steps).
    const auto* movedParam = movingLowPass ? lpFreq : hpFreq;
    const float f = getParamValue(movedParam, movingLowPass ? lp : hp);
    if (movingLowPass ? f >= 20000.0f : f <= 20.0f)
        return; // at its off end the filter has no height to edit

    // The filter's own reading at its corner rises with the hand, whatever the bells make of the curve around it
    // as the frequency moves: a shelf reads half its gain there, every cut its resonance.
    const auto params = filterParams(movingLowPass ? eqresponse::lowPass : eqresponse::highPass);
    if (getChoiceIndex(params.slope) == eqresponse::shelf && params.slope != nullptr)
        dragGestures.writePlain(params.shelf, dragStartGain + 2.0f * risenDb);
    else
        dragGestures.writePlain(params.res, dragStartResonance * std::pow(10.0f, risenDb / 20.0f));
}

void EqCurve::dragInFineMode(const juce::MouseEvent& e)
{
    const float dy = e.position.y - dragStart.y;
    if (!isFilter(draggedHandle))
    {
        // Moving up 90 px adds 1 to the normalised Q, the whole range; moving down lowers it.
        dragGestures.write(bells[draggedHandle == bell1Handle ? 0 : 1].q, dragStartQ - dy / 90.0f);
        return;
    }
    auto* slope = draggedHandle == highPassHandle ? hpSlope : lpSlope;
    if (slope == nullptr)
        return;
    const int index = eqgeometry::slopeAtPosition(eqgeometry::fineDragSlopePosition(dy, dragSlopePosition));
    // Written only when the step lands on a new choice, so holding still opens no gesture.
    if (index != getChoiceIndex(slope))
        dragGestures.writePlain(slope, float(index));
}

void EqCurve::followRescale(const juce::MouseEvent& e)
{
    if (const auto pointer = dragRescale.pointerNow())
    {
        // The other filter still gives way from where it stood at the press, as it would without the rescale.
        const float other = dragOtherFreq;
        // beginDrag refills dragOtherFreq from the parameters, hence the copy kept across it.
        beginDrag(draggedHandle, *pointer, dragFine);
        dragOtherFreq = other;
    }
    // Taken on every drag event, so the next rescale is measured from this one.
    dragRescale.remember(e);
}

void EqCurve::mouseDrag(const juce::MouseEvent& e)
{
    if (draggedHandle < 0)
        return;
    followRescale(e);
    const bool fine = e.mods.isCtrlDown();
    // Pressing or releasing Ctrl mid-drag re-anchors at the current pointer and values, so the new
    // mode starts where the old one left them instead of jumping.
    if (fine != dragFine)
    {
        beginDrag(draggedHandle, e.position, fine);
        setMouseCursor(fine ? juce::MouseCursor::UpDownResizeCursor : juce::MouseCursor::DraggingHandCursor);
    }
    if (fine)
        dragInFineMode(e);
    else
        dragFrequencyAndHeight(e);
    // Marks the response paths for rebuilding.
    curveDirty = true;
    repaint();
}

void EqCurve::mouseUp(const juce::MouseEvent& e)
{
    if (draggedHandle < 0)
        return;
    endDrag();
    // The pointer may end over another handle or over none, so the hover is found again.
    hoveredHandle = hitTestHandle(e.position);
    updateTooltip();
    setCursorFor(hoveredHandle >= 0);
    repaint();
}

void EqCurve::mouseDoubleClick(const juce::MouseEvent& e)
{
    const int h = hitTestHandle(e.position);
    if (h < 0)
        return;
    // Each reset is its own one-shot gesture, given the parameter's default in normalised form, as
    // writeOnce takes it.
    auto resetToDefault = [](juce::RangedAudioParameter* p)
    {
        if (p != nullptr)
            ChangeGesture::writeOnce(p, p->getDefaultValue());
    };
    // A filter gets its frequency, resonance and shelf gain back but keeps its slope; a bell gets
    // only its gain back, keeping frequency and Q.
    if (isFilter(h))
    {
        const auto f = filterParams(h == highPassHandle ? eqresponse::highPass : eqresponse::lowPass);
        resetToDefault(f.freq);
        resetToDefault(f.res);
        resetToDefault(f.shelf);
    }
    else
        resetToDefault(bells[h == bell1Handle ? 0 : 1].gain);
    curveDirty = true;
    resetParameterCache();
    repaint();
}

void EqCurve::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // During a drag the wheel acts on the dragged handle, otherwise on the one under the pointer.
    const int h = draggedHandle >= 0 ? draggedHandle : hitTestHandle(e.position);
    if (h < 0)
        return;
    const float d = wheel.isReversed ? -wheel.deltaY : wheel.deltaY;

    if (!isFilter(h))
    {
        auto* q = bells[h == bell1Handle ? 0 : 1].q;
        // A bell's Q moves by 0.6 of the wheel delta on the normalised scale; a zero step writes
        // nothing.
        const float step = 0.6f * d;
        if (std::abs(step) < 1.0e-6f || q == nullptr)
            return;
        ChangeGesture::writeOnce(q, q->getValue() + step);
    }
    else
    {
        auto* slope = h == highPassHandle ? hpSlope : lpSlope;
        if (slope == nullptr)
            return;
        // A new handle or a change of direction drops what had built up.
        if (h != wheelHandle || (d > 0.0f) != (wheelAccumulator > 0.0f))
        {
            wheelHandle = h;
            wheelAccumulator = 0.0f;
        }
        wheelAccumulator += d;
        // Each quarter of wheel delta is one slope step: three events of 0.1 make 0.3, which is
        // one step, with 0.05 kept.
        const int steps = int(wheelAccumulator * 4.0f); // truncated toward zero
        if (steps == 0)
            return;
        wheelAccumulator -= float(steps) * 0.25f;
        const int position = juce::jlimit(0, 3, eqgeometry::slopePosition(getChoiceIndex(slope)) + steps);
        const int index = eqgeometry::slopeAtPosition(position);
        if (index != getChoiceIndex(slope))
            setInGesture(slope, float(index));
    }
    curveDirty = true;
    resetParameterCache();
    repaint();
}

void EqCurve::openFrequencyEntry(int handle)
{
    auto* param = handleFrequencyParam(handle);
    if (param == nullptr)
        return;
    const juce::Rectangle<float> area(1.0f, 1.0f, eqgeometry::areaWidth(float(getWidth())),
                                      eqgeometry::areaHeight(float(getHeight())));
    const auto p = handlePosition(handle, area);
    // A 62 x 16 field centred on the handle.
    const juce::Rectangle<int> field(juce::roundToInt(p.x) - 31, juce::roundToInt(p.y) - 8, 62, 16);
    const Scheme& s = scheme != nullptr ? *scheme : getScheme(0);
    // The entry may call back after this curve is gone; the SafePointer turns that call into
    // nothing.
    juce::Component::SafePointer<EqCurve> self(this);
    frequencyEntry.open(*this, field, formatFrequency(getParamValue(param, 1000.0f)), s,
                        [self, handle](const juce::String& text)
                        {
                            if (self != nullptr)
                                self->applyEnteredFrequency(handle, text);
                        });
}

void EqCurve::applyEnteredFrequency(int handle, const juce::String& text)
{
    auto* param = handleFrequencyParam(handle);
    if (param == nullptr)
        return;
    const auto& range = param->getNormalisableRange();
    const float current = getParamValue(param, 1000.0f);
    float v = parseFrequencyText(text, current);
    // Text that names no finite frequency keeps the current value; a number beyond the range takes its end.
    if (std::isnan(v))
        v = current;
    v = juce::jlimit(range.start, range.end, v);

    // A bell, or a filter whose partner parameter is missing, is written directly, without the
    // octave rule.
    if (!isFilter(handle) || hpFreq == nullptr || lpFreq == nullptr)
        setInGesture(param, v);
    else
    {
        const bool lowPass = handle == lowPassHandle;
        // The other filter's value comes from its parameter as it stands now, with its off end as
        // the fallback.
        float hp = lowPass ? getParamValue(hpFreq, 20.0f) : v;
        float lp = lowPass ? v : getParamValue(lpFreq, 20000.0f);
        keepFiltersApart(hp, lp, lowPass);
        // Each filter in a gesture of its own and only when the entry changes it: the other one only when the
        // octave rule pushes it.
        EditGestures entry;
        entry.writePlain(hpFreq, hp);
        entry.writePlain(lpFreq, lp);
    }
    curveDirty = true;
    resetParameterCache();
    repaint();
}
