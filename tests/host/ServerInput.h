#pragma once

// Pointer and keyboard input as a user's mouse and keyboard give it: through the X server's test extension, on a
// connection of its own, so the window under the pointer receives ordinary motion and button events and the window
// that holds the server's input focus (or, while none does, the one under the pointer) receives the keys.
//
// Include it after every other header: Xlib defines names such as None and Status as macros.
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

// Xlib names two event types KeyPress and KeyRelease as macros, which would stand in for juce::KeyPress in every
// file that includes this one; the events here are only ever made by the test extension.
#undef KeyPress
#undef KeyRelease

class ServerInput
{
public:
    explicit ServerInput(const juce::String& display)
        : connection(display.isNotEmpty() ? XOpenDisplay(display.toRawUTF8()) : nullptr)
    {
    }
    // A button still held by a test that stopped early is let go, and the pointer leaves for the screen's far
    // corner, where no test opens a window: the next test starts with the mouse up and over none of its windows.
    ~ServerInput()
    {
        if (connection == nullptr)
            return;
        if (available())
        {
            if (buttonDown != 0)
                release();
            const int screen = DefaultScreen(connection);
            moveTo({DisplayWidth(connection, screen) - 1, DisplayHeight(connection, screen) - 1});
        }
        XCloseDisplay(connection);
    }
    ServerInput(const ServerInput&) = delete;
    ServerInput& operator=(const ServerInput&) = delete;

    bool available() const
    {
        int event = 0, error = 0, major = 0, minor = 0;
        return connection != nullptr && XTestQueryExtension(connection, &event, &error, &major, &minor);
    }

    // Each call returns once the server has taken the event: it is on its way to its window.
    void moveTo(juce::Point<int> p)
    {
        XTestFakeMotionEvent(connection, -1, p.x, p.y, CurrentTime);
        XSync(connection, False);
    }
    // Buttons as X numbers them: 1 left, 3 right.
    void press(unsigned int button = 1) { setButton(button, true); }
    void release() { setButton(buttonDown, false); }
    void click(juce::Point<int> p, unsigned int button = 1)
    {
        moveTo(p);
        press(button);
        release();
    }

    // A key pressed and let go, such as XK_Return, XK_space, XK_Tab or XK_Escape.
    void key(KeySym symbol)
    {
        const auto code = XKeysymToKeycode(connection, symbol);
        XTestFakeKeyEvent(connection, code, True, CurrentTime);
        XTestFakeKeyEvent(connection, code, False, CurrentTime);
        XSync(connection, False);
    }

    // Gives a window the server's input focus, as a window manager does when the user clicks into it.
    void focus(::Window w)
    {
        XSetInputFocus(connection, w, RevertToPointerRoot, CurrentTime);
        XSync(connection, False);
    }

    // The window as the server has it: mapped, and how tall.
    bool isViewable(::Window w) const
    {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(connection, w, &attributes) != 0 && attributes.map_state == IsViewable;
    }
    int heightOf(::Window w) const
    {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(connection, w, &attributes) != 0 ? attributes.height : -1;
    }

private:
    void setButton(unsigned int button, bool down)
    {
        if (button == 0)
            return;
        XTestFakeButtonEvent(connection, button, down ? True : False, CurrentTime);
        XSync(connection, False);
        buttonDown = down ? button : 0;
    }

    Display* connection;
    unsigned int buttonDown = 0;
};
