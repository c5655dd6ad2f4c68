#include "controls/LampBadge.h"

#include "gui/AnimationSteps.h"
#include "gui/PaintHelpers.h"

LampBadge::LampBadge()
    : HoverableButton("SoftClip"), stateAnim(animation::make(160, EaseCurve::sineOut, EaseCurve::sineOut))
{
    setClickingTogglesState(true);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    setPaintingIsUnclipped(true);
    setTooltip("SOFT CLIP - Rounds off peaks so nothing clips harshly");
    onStateChange = [this] { followState(); };
}

LampBadge::~LampBadge() = default;

void LampBadge::followState()
{
    // Every state message lands here, also toggles made by the parameter
    // attachment: the host's automation fades the lamp exactly as a click does.
    animation::run(stateAnim, getToggleState());
    startTimerIfIdle();
    repaintGlowArea();
}

int LampBadge::getGlowMargin() const noexcept
{
    return juce::jmax(12, juce::roundToInt(static_cast<float>(getHeight()) / 23.0f * 9.0f));
}

void LampBadge::repaintGlowArea()
{
    auto* parent = getParentComponent();
    if (parent == nullptr)
    {
        repaint();
        return;
    }
    const int m = getGlowMargin();
    const auto area = getBoundsInParent().expanded(m);
    parent->repaint(area.withSize(juce::jmax(0, area.getWidth()), juce::jmax(0, area.getHeight())));
}

void LampBadge::mouseEnter(const juce::MouseEvent& event)
{
    HoverableButton::mouseEnter(event);
    repaintGlowArea();
}

void LampBadge::mouseExit(const juce::MouseEvent& event)
{
    HoverableButton::mouseExit(event);
    repaintGlowArea();
}

bool LampBadge::isAnimating() const
{
    return animation::isMoving(stateAnim);
}

void LampBadge::paintButton(juce::Graphics& g, bool, bool)
{
    const auto& s = scheme != nullptr ? *scheme : getScheme(0);
    if (!stateAnimPrimed)
    {
        // An editor that opens on a lit lamp shows it lit at once, without a fade.
        animation::settle(stateAnim, getToggleState());
        stateAnimPrimed = true;
    }
    const float level = stateAnim.tick();
    if (animation::isMoving(stateAnim))
        repaintGlowArea();
    const float hover = hoverAnim.tick();
    drawLitKey(g, getLocalBounds().toFloat(), s, level, hover, juce::Colour());
}
