#include "gui/StaleMouseButtons.h"

bool stalemousebuttons::forget(juce::ComponentPeer& peer)
{
    // Far outside the window: the source finds no component there to send a mouse-up or an enter to.
    const auto outside = juce::Point<float>(-1.0e5f, -1.0e5f);
    bool released = false;
    for (auto& source : juce::Desktop::getInstance().getMouseSources())
    {
        // While a drag runs its source keeps the component it began on; gone, that component's window is gone too.
        if (source.getType() != juce::MouseInputSource::InputSourceType::mouse || !source.isDragging() ||
            source.getComponentUnderMouse() != nullptr)
            continue;
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutMouseButtons();
        peer.handleMouseEvent(source.getType(), outside, juce::ModifierKeys::currentModifiers,
                              juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                              juce::Time::currentTimeMillis());
        released = true;
    }
    return released;
}
