#pragma once

// Presses, moves, releases and keys as a window's peer receives them from the X event loop, so that JUCE's own
// dispatch runs (the desktop's global mouse listeners, focus, modal state). Each action gets its own time
// stamps, a second after the last, so only a deliberate double click counts as one.
#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <initializer_list>

class PeerMouse
{
public:
    void press(juce::Component& c, juce::Point<float> local, juce::ModifierKeys button)
    {
        time += 1000;
        send(c, local, {});
        send(c, local, button);
    }
    void moveHeld(juce::Component& c, juce::Point<float> local, juce::ModifierKeys button) { send(c, local, button); }
    void release(juce::Component& c, juce::Point<float> local) { send(c, local, {}); }

    // A press, moves through `path` (offsets from the press) and a release, all with the left button.
    void drag(juce::Component& c, juce::Point<float> from, std::initializer_list<juce::Point<float>> path)
    {
        press(c, from, juce::ModifierKeys::leftButtonModifier);
        auto last = from;
        for (auto offset : path)
        {
            last = from + offset;
            moveHeld(c, last, juce::ModifierKeys::leftButtonModifier);
        }
        release(c, last);
    }

    void click(juce::Component& c, juce::Point<float> local, juce::ModifierKeys button)
    {
        press(c, local, button);
        release(c, local);
    }

    void doubleClick(juce::Component& c, juce::Point<float> local)
    {
        click(c, local, juce::ModifierKeys::leftButtonModifier);
        time -= 940; // the second press 60 ms after the first
        click(c, local, juce::ModifierKeys::leftButtonModifier);
    }

    static void key(juce::Component& c, int keyCode)
    {
        ASSERT_NE(c.getPeer(), nullptr);
        c.getPeer()->handleKeyPress(juce::KeyPress(keyCode));
    }

    static juce::Point<int> onScreen(juce::Component& c, juce::Point<float> local)
    {
        return c.localPointToGlobal(local).roundToInt();
    }

private:
    void send(juce::Component& c, juce::Point<float> local, juce::ModifierKeys mods)
    {
        auto* peer = c.getPeer();
        ASSERT_NE(peer, nullptr);
        const auto at = peer->getComponent().getLocalPoint(&c, local);
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, mods,
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               ++time);
    }

    juce::int64 time = juce::Time::currentTimeMillis();
};

// The buttons the window tests press with.
inline const juce::ModifierKeys left{juce::ModifierKeys::leftButtonModifier};
inline const juce::ModifierKeys right{juce::ModifierKeys::rightButtonModifier};
