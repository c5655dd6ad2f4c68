/*
 * Shows one host parameter as a text-only slider. paint draws the label and the value from
 * lastValue, which refresh keeps in step with the parameter. A drag is anchored by beginDrag
 * through fineDragMode's callback and writes through dragGesture. A double-click either opens the
 * inline field over the value column or writes the reset value once. The field and its committer
 * are made together in openTextEditor and dropped together on commit, cancel or destruction.
 */
#include "controls/TextSlider.h"
#include "presets/NumberText.h"

#include "controls/InlineEntryWiring.h"
#include "controls/ResetValue.h"
#include "gui/GuiCompat.h"
#include "gui/PaintHelpers.h"
#include "gui/TextFieldColours.h"
#include "gui/WumpFonts.h"

#include <cmath>

// getParameter gives null for an unknown ID, which is why every method below checks parameter
// before using it.
TextSlider::TextSlider(juce::AudioProcessorValueTreeState& apvts, const juce::String& paramID,
                       const juce::String& labelText)
    : label(labelText), parameter(apvts.getParameter(paramID))
{
    setMouseCursor(juce::MouseCursor::UpDownResizeCursor);
    setName(labelText);
}

TextSlider::~TextSlider()
{
    // A slider torn down mid-drag (the editor closing) must not leave the host
    // with a gesture that never ends.
    dragGesture.end();
    // The committer is dropped before the field it was wired to.
    committer.reset();
    textEditor.reset();
}

void TextSlider::setResetValueFunction(std::function<double(const juce::String&, double)> function)
{
    resetValueFunction = std::move(function);
}

void TextSlider::refresh()
{
    const float x = parameter != nullptr ? parameter->getValue() : 0.0f;
    // The threshold is in normalised units, so float noise between polls causes no repaint.
    if (std::abs(x - lastValue) > 1.0e-4f)
    {
        lastValue = x;
        repaint();
    }
}

juce::String TextSlider::formatValue(float value) const
{
    if (displayMode == decibels)
    {
        // Values within 0.05 dB of zero show as "0.0 dB". For example, 0.04 would otherwise print
        // as "+0.0 dB".
        if (std::abs(value) < 0.05f)
            value = 0.0f;
        auto text = juce::String(value, 1);
        // A negative zero would still print with a minus sign.
        if (text == "-0.0")
            text = "0.0";
        // Only positive values get a sign: 3.0 gives "+3.0 dB". Percent rounds to a whole number:
        // 42.6 gives "43 %".
        return (value > 0.0f ? "+" : "") + text + " dB";
    }
    return juce::String(juce::roundToInt(value)) + " %";
}

float TextSlider::shownValue(float normalised) const
{
    if (parameter == nullptr)
        return 0.0f;
    const auto& range = parameter->getNormalisableRange();
    // The position is clamped to 0..1 first, then mapped to the real range and snapped to its
    // legal steps.
    return range.snapToLegalValue(range.convertFrom0to1(juce::jlimit(0.0f, 1.0f, normalised)));
}

juce::String TextSlider::getValueText() const
{
    return formatValue(shownValue(lastValue));
}

double TextSlider::parseTypedValue(const juce::String& text)
{
    // For example, "-6 dB" leaves "-6" and "50 %" leaves "50".
    return parseDoubleText(text.trim().removeCharacters("% dDbB"));
}

juce::Font TextSlider::labelFont() const
{
    return getUiFont(11.0f, juce::Font::bold);
}

float TextSlider::getValueColumnWidth() const
{
    if (parameter == nullptr)
        return 0.0f;
    const auto& range = parameter->getNormalisableRange();
    const auto font = labelFont();
    // The column is measured at both range ends, so its width depends only on the range and not on
    // the current value.
    return juce::jmax(cmz::compat::stringWidth(font, formatValue(range.start)),
                      cmz::compat::stringWidth(font, formatValue(range.end)));
}

float TextSlider::getGroupOffset() const
{
    // The 14 px are a 7 px margin on each side. The group (label, 9 px gap, value column) is
    // centred in the content, and the offset is half the slack. Example: width 200 gives content
    // 186; a 60 px label and a 40 px column make a 109 px group, so the offset is 38.5. The offset
    // is 0 when the group does not fit.
    const float content = juce::jmax(static_cast<float>(getWidth()) - 14.0f, 0.0f);
    const float labelWidth = cmz::compat::stringWidth(labelFont(), label);
    return juce::jmax(0.0f, (content - (labelWidth + 9.0f + getValueColumnWidth())) / 2.0f);
}

juce::Rectangle<float> TextSlider::getValueTextArea() const
{
    const float content = juce::jmax(static_cast<float>(getWidth()) - 14.0f, 0.0f);
    const float column = getValueColumnWidth();
    // The area ends at the group's right edge and reaches 12 px further left than the column, to
    // leave room for the field. Continuing the example: x = 7 + 186 - 38.5 - 40 - 12 = 102.5,
    // width 52.
    return {7.0f + content - getGroupOffset() - column - 12.0f, 0.0f, column + 12.0f,
            static_cast<float>(juce::jmax(getHeight(), 0))};
}

void TextSlider::paint(juce::Graphics& g)
{
    if (scheme == nullptr)
        return;

    // Dragging wins over hover, and hover over idle.
    const float brighten = dragging ? 0.34f : (hovered ? 0.22f : 0.1f);
    g.setColour(scheme->panelAccent.brighter(brighten));
    g.fillPath(makeChamferedRect(getLocalBounds().toFloat(), 8.0f, 2.0f, 8.0f, 2.0f));

    const float content = juce::jmax(static_cast<float>(getWidth()) - 14.0f, 0.0f);
    const float height = static_cast<float>(juce::jmax(getHeight(), 0));
    const float offset = getGroupOffset();
    const float column = getValueColumnWidth();
    g.setFont(labelFont());

    // The open field sits over the value, so the value text is not drawn under it.
    if (textEditor == nullptr)
    {
        g.setColour(scheme->primary);
        g.drawText(getValueText(), juce::Rectangle<float>(7.0f, 0.0f, juce::jmax(content - offset, 0.0f), height),
                   juce::Justification::centredRight, false);
    }

    // The label is right-aligned 9 px before a value column as wide as the widest
    // value, so it never moves.
    g.setColour(scheme->dim);
    g.drawText(label, juce::Rectangle<float>(7.0f, 0.0f, juce::jmax(content - column - 9.0f - offset, 0.0f), height),
               juce::Justification::centredRight, false);
}

void TextSlider::mouseEnter(const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void TextSlider::mouseExit(const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void TextSlider::beginDrag(const juce::MouseEvent& event)
{
    dragStartY = event.getPosition().y;
    // Later moves are measured from these anchors. parameter is non-null here because mouseDown
    // and mouseDrag return first when it is null.
    dragStartNormalised = parameter->getValue();
    dragStartValue = shownValue(dragStartNormalised);
}

void TextSlider::mouseDown(const juce::MouseEvent& event)
{
    // A press while the field is open, or a second button during a drag, does nothing.
    if (parameter == nullptr || textEditor != nullptr || dragging)
        return;
    // The gesture begins at the drag's first change, not here: a still press sends the host nothing.
    dragging = true;
    fineDragMode.begin(event);
    // From here on, dragCutOff can end the drag through endDrag.
    dragCutOff.watch();
    repaint();
}

void TextSlider::mouseDrag(const juce::MouseEvent& event)
{
    if (!dragging || parameter == nullptr)
        return;

    // Shift pressed or released mid-drag re-anchors here, so the value never jumps.
    fineDragMode.follow(event);

    const float dy = static_cast<float>(dragStartY - event.getPosition().y);
    float normalised = 0.0f;
    if (!fineDrag)
    {
        // The coarse mode covers the whole range in 160 px. Example: 40 px up from 0.25 reaches
        // 0.5.
        normalised = juce::jlimit(0.0f, 1.0f, dy / 160.0f + dragStartNormalised);
    }
    else
    {
        const auto& range = parameter->getNormalisableRange();
        const float step = displayMode == decibels ? 0.1f : 1.0f;
        // The anchor is rounded to the step, then one step is added per 8 px. Example in percent:
        // a start of 49.6 becomes 50, and 24 px up adds 3 steps to reach 53.
        float value = std::roundf(dragStartValue / step) * step + std::roundf(dy * 0.125f) * step;
        // The value is clamped to the real range ends, then snapped and converted back to
        // normalised.
        value = juce::jlimit(range.convertFrom0to1(0.0f), range.convertFrom0to1(1.0f), value);
        normalised = range.convertTo0to1(range.snapToLegalValue(value));
    }

    dragGesture.write(normalised);
    // refresh updates lastValue and repaints now, rather than at the next timer poll.
    refresh();
}

void TextSlider::mouseUp(const juce::MouseEvent&)
{
    endDrag();
}

void TextSlider::endDrag()
{
    // endDrag is reached from mouseUp and from dragCutOff, so a second call must do nothing.
    if (!dragging)
        return;
    dragging = false;
    dragCutOff.stop();
    dragGesture.end();
    repaint();
}

void TextSlider::mouseDoubleClick(const juce::MouseEvent& event)
{
    if (parameter == nullptr)
        return;

    // A double-click on the value column edits the value; anywhere else it resets.
    if (getValueTextArea().contains(event.position))
    {
        openTextEditor();
        return;
    }

    const double target = resetValueOf(*parameter, resetValueFunction);
    // The reset target is in real units and is converted to normalised before the single write.
    ChangeGesture::writeOnce(parameter, parameter->getNormalisableRange().convertTo0to1(static_cast<float>(target)));
    refresh();
}

void TextSlider::openTextEditor()
{
    if (textEditor != nullptr || parameter == nullptr || scheme == nullptr)
        return;

    // Reading the parameter first makes the field start from its current value.
    refresh();
    textEditor = std::make_unique<juce::TextEditor>();
    auto& editor = *textEditor;
    addAndMakeVisible(editor);
    // The field covers the value area exactly, on whole pixels.
    editor.setBounds(getValueTextArea().getSmallestIntegerContainer());
    editor.setFont(labelFont());
    editor.setText(getValueText(), false);
    editor.selectAll();
    editor.setJustification(juce::Justification::centredRight);
    editor.setIndents(2, 0);
    editor.setBorder({});
    // No letters can be typed, so a unit is never entered, though the parser would drop one.
    editor.setInputRestrictions(0, "0123456789.-+ %");
    editor.applyFontToAllText(labelFont());
    TextFieldColours()
        .withBackground(juce::Colours::transparentBlack)
        .withText(scheme->primary)
        .withHighlight(scheme->primary.withAlpha(static_cast<juce::uint8>(89)))
        .withHighlightedText(scheme->primary)
        .withFocusedOutline(juce::Colours::transparentBlack)
        .withShadow(juce::Colours::transparentBlack)
        .applyTo(editor);

    committer = wireInlineEntry(editor, *this, &TextSlider::commitTextEdit, &TextSlider::cancelTextEdit);
    repaint();
}

void TextSlider::commitTextEdit()
{
    if (textEditor == nullptr)
        return;

    if (parameter != nullptr)
    {
        const auto& range = parameter->getNormalisableRange();
        // The clamp limits are the snapped range ends. Example with 0..100: typing 150 writes 100.
        const float low = range.snapToLegalValue(range.start);
        const float high = range.snapToLegalValue(range.end);
        const float typed = static_cast<float>(parseTypedValue(textEditor->getText()));
        const float value = range.snapToLegalValue(juce::jlimit(low, high, typed));
        ChangeGesture::writeOnce(parameter, range.convertTo0to1(value));
    }

    committer.reset();
    textEditor.reset();
    // lastValue is updated before the repaint, so the new value is drawn at once.
    refresh();
    repaint();
}

void TextSlider::cancelTextEdit()
{
    if (textEditor == nullptr)
        return;
    committer.reset();
    // Cancelling writes nothing; the parameter keeps its value.
    textEditor.reset();
    repaint();
}
