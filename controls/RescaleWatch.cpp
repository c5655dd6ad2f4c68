#include "controls/RescaleWatch.h"

namespace
{
// The round trip to the screen and back through a scale leaves a little rounding, far below this; a change that
// moves the pointer less than this in the control would make no jump worth the name.
constexpr float unchanged = 0.01f;
} // namespace

void RescaleWatch::remember(const juce::MouseEvent& event)
{
    local = event.getEventRelativeTo(&control).position;
    screen = control.localPointToGlobal(local);
    remembered = true;
}

std::optional<juce::Point<float>> RescaleWatch::pointerNow() const
{
    if (!remembered)
        return std::nullopt;
    const auto now = control.getLocalPoint(nullptr, screen);
    if (now.getDistanceFrom(local) <= unchanged)
        return std::nullopt;
    return now;
}
