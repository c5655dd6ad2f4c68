/*
 * The editor forwards each mouse event here. Positions are turned from editor pixels into logical
 * units and tested against the hit areas the painter last stored. A press on the dial records a
 * start point and value. Each drag step recomputes from that start rather than adding to the last
 * step. Release and the drag cut-off both go through endDrag. The typed-value field's callbacks
 * are posted to the message queue and checked against entryGeneration, so one left over from a
 * closed field does nothing.
 */
#include "editor/MacroDialInput.h"
#include "presets/NumberText.h"

#include "controls/PlainValue.h"
#include "gui/TextFieldColours.h"
#include "gui/WumpFonts.h"

#include <cmath>

MacroDialInput::MacroDialInput(Host h) : host(std::move(h)) {}

MacroDialInput::~MacroDialInput()
{
    // The editor closed mid-drag: the host must still see the gesture end.
    gesture.end();
    valueEntryCommitter.reset();
    valueEntry.reset();
}

double MacroDialInput::dragValue(double startValue, float startY, float y) noexcept
{
    // 200 pixels × 0.635 = 127, the whole range; dragging up (smaller y) raises the value.
    // Starting at 64 and moving up 100 px gives 127.5, clamped to 127.
    return juce::jlimit(0.0, 127.0, startValue + (double)(startY - y) * valuePerPixel);
}

juce::String MacroDialInput::percentText(double value)
{
    // 127 shows as 100; 64 gives 50.39, shown as 50.
    return juce::String(std::lround(value * 100.0 / 127.0));
}

double MacroDialInput::valueFromPercentText(const juce::String& text)
{
    // A typed "50" gives 63.5; anything read above 100 is clamped first, so "999" gives 127.
    const double p = juce::jlimit(0.0, 100.0, parseDoubleText(text.trim()));
    return p * 127.0 / 100.0;
}

juce::Point<int> MacroDialInput::logical(juce::Point<float> pixels) const
{
    // The 0.01 floor keeps a zero or negative scale from dividing by zero; the int casts truncate.
    const float s = juce::jmax(host.scale(), 0.01f);
    return {(int)(pixels.x / s), (int)(pixels.y / s)};
}

void MacroDialInput::setHovered(bool over)
{
    // Cursor and animations are touched only when the hover state really changes.
    if (over == hovered)
        return;
    hovered = over;
    host.owner.setMouseCursor(over ? juce::MouseCursor::UpDownResizeCursor : juce::MouseCursor::NormalCursor);
    if (host.restartAnimations)
        host.restartAnimations();
}

void MacroDialInput::mouseMove(const juce::MouseEvent& e)
{
    lastMouse = e.position;
    setHovered(dialHitArea.contains(logical(e.position)));
}

void MacroDialInput::mouseExit(const juce::MouseEvent&)
{
    setHovered(false);
}

void MacroDialInput::mouseDown(const juce::MouseEvent& e)
{
    // While the field is open, presses on the editor do nothing here.
    if (valueEntry != nullptr)
        return;
    const auto p = logical(e.position);
    if (e.mods.isRightButtonDown() && (readoutHitArea.contains(p) || dialHitArea.contains(p)))
    {
        showValueEntry();
        return;
    }
    if (!dialHitArea.contains(p))
        return;
    dragStart = e.position;
    // Kept so each mouseDrag computes an absolute value from the press.
    dragStartValue = host.slider.getValue();
    // The gesture begins at the drag's first change, not here: a still press sends the host nothing.
    dragging = true;
    dragCutOff.watch();
    if (host.restartAnimations)
        host.restartAnimations();
}

void MacroDialInput::mouseDrag(const juce::MouseEvent& e)
{
    if (!dragging)
        return;
    writeValue(dragValue(dragStartValue, dragStart.y, e.position.y));
}

void MacroDialInput::mouseUp(const juce::MouseEvent&)
{
    endDrag();
}

void MacroDialInput::endDrag()
{
    dragging = false;
    dragCutOff.stop();
    gesture.end();
    if (host.restartAnimations)
        host.restartAnimations();
}

void MacroDialInput::mouseDoubleClick(const juce::MouseEvent& e)
{
    if (valueEntry != nullptr)
        return;
    const auto p = logical(e.position);
    if (readoutHitArea.contains(p))
    {
        showValueEntry();
        return;
    }
    // An empty resetValue means there is no reset; a NaN target is skipped below.
    if (!dialHitArea.contains(p) || !host.resetValue)
        return;
    const double target = host.resetValue();
    if (std::isfinite(target))
        writeAsOneEdit(juce::jlimit(0.0, 127.0, target));
}

void MacroDialInput::writeValue(double value)
{
    if (host.parameter == nullptr)
        host.slider.setValue(value, juce::sendNotificationSync);
    else
        gesture.write(normalisedOf(*host.parameter, (float)value));
}

void MacroDialInput::writeAsOneEdit(double value)
{
    writeValue(value);
    // During a drag the write joins the open gesture, which endDrag closes at release.
    if (!dragging)
        gesture.end();
}

juce::String MacroDialInput::getTooltip() const
{
    return dialHitArea.contains(logical(lastMouse)) ? "WUMP - Wumpen your sound" : juce::String();
}

void MacroDialInput::postEntryAction(void (MacroDialInput::*action)())
{
    juce::MessageManager::callAsync(
        [weak = juce::WeakReference<MacroDialInput>(this), generation = entryGeneration, action]
        {
            // The generation was captured at posting time; if the field was closed and reopened
            // since, it differs and the action is dropped.
            if (auto* self = weak.get();
                self != nullptr && self->valueEntry != nullptr && self->entryGeneration == generation)
                (self->*action)();
        });
}

void MacroDialInput::showValueEntry()
{
    if (valueEntry != nullptr)
        return;
    // Bumping the generation makes callbacks posted for an earlier field stale.
    ++entryGeneration;
    valueEntry = std::make_unique<juce::TextEditor>();
    auto& entry = *valueEntry;
    host.owner.addAndMakeVisible(entry);
    entry.setBounds(readoutHitArea);
    // The bounds are logical, and the host scale maps them to editor pixels as logical() maps them
    // back.
    entry.setTransform(juce::AffineTransform::scale(host.scale()));
    entry.setJustification(juce::Justification::centred);
    entry.setIndents(2, 4);
    entry.setBorder({});
    // At most three digits, with no sign or decimal point.
    entry.setInputRestrictions(3, "0123456789");
    entry.setFont(getDisplayFont(34.0f));

    const auto& scheme = host.scheme();
    TextFieldColours()
        .withBackground(juce::Colours::transparentBlack)
        .withOutline(juce::Colours::transparentBlack)
        .withFocusedOutline(juce::Colours::transparentBlack)
        .withText(scheme.text)
        .withHighlightedText(scheme.text)
        .withHighlight(scheme.primary.withAlpha((juce::uint8)0x59))
        .withCaret(scheme.primary)
        .applyTo(entry);
    entry.setText(percentText(host.slider.getValue()), false);
    // Selected so typing replaces the shown percentage.
    entry.selectAll();

    // Closing destroys the field: every path to it goes through the message queue.
    entry.onReturnKey = [this] { postEntryAction(&MacroDialInput::commitValueEntry); };
    entry.onFocusLost = [this] { postEntryAction(&MacroDialInput::commitValueEntry); };
    entry.onEscapeKey = [this] { postEntryAction(&MacroDialInput::closeValueEntry); };

    entry.grabKeyboardFocus();
    valueEntryCommitter = std::make_unique<OutsideClickCommitter>(
        entry,
        [weak = juce::WeakReference<MacroDialInput>(this), generation = entryGeneration]
        {
            // This checks only the generation; commitValueEntry itself returns early once the
            // field is gone.
            if (auto* self = weak.get(); self != nullptr && self->entryGeneration == generation)
                self->commitValueEntry();
        });
    host.owner.repaint();
}

void MacroDialInput::commitValueEntry()
{
    if (valueEntry == nullptr)
        return;
    const double value = valueFromPercentText(valueEntry->getText());
    // Also clamped to the slider's own range.
    writeAsOneEdit(juce::jlimit(host.slider.getMinimum(), host.slider.getMaximum(), value));
    closeValueEntry();
}

void MacroDialInput::closeValueEntry()
{
    // The committer goes before the field it watches, the same order as in the destructor.
    valueEntryCommitter.reset();
    valueEntry.reset();
    host.owner.repaint();
}
