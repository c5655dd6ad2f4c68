#pragma once

// A stand-in desktop window that records every repaint request reaching it, from the editor or any of its
// children, and paints what was asked for into an image the way a real window would, so that state a paint
// updates (frame counts, caches, animations ticked while painting) moves as it does on screen. No display needed.
#include "support/MessageWaits.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class RepaintRecorder : public juce::Component
{
public:
    class Peer : public juce::ComponentPeer
    {
    public:
        Peer(juce::Component& c, int flags) : juce::ComponentPeer(c, flags) {}

        std::vector<juce::Rectangle<int>> requests;
        juce::RectangleList<int> pending;
        int paints = 0;

        void repaint(const juce::Rectangle<int>& area) override
        {
            requests.push_back(area);
            pending.add(area.getIntersection(getBounds().withZeroOrigin()));
        }

        // Paints what was asked for since the last call, clipped as a window's paint is.
        void paintPending()
        {
            if (pending.isEmpty())
                return;
            const auto size = getBounds();
            if (image.getWidth() != size.getWidth() || image.getHeight() != size.getHeight())
                image = juce::Image(juce::Image::ARGB, juce::jmax(1, size.getWidth()), juce::jmax(1, size.getHeight()),
                                    true);
            juce::LowLevelGraphicsSoftwareRenderer context(image);
            context.clipToRectangleList(pending);
            pending.clear();
            ++paints;
            handlePaint(context);
        }

        // What the window shows: every paint so far, each drawn over the last.
        const juce::Image& getImage() const { return image; }

        void* getNativeHandle() const override { return nullptr; }
        void setVisible(bool) override {}
        void setTitle(const juce::String&) override {}
        void setBounds(const juce::Rectangle<int>& newBounds, bool) override
        {
            bounds = newBounds;
            handleMovedOrResized();
        }
        juce::Rectangle<int> getBounds() const override { return bounds; }
        juce::Point<float> localToGlobal(juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
        juce::Point<float> globalToLocal(juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
        void setMinimised(bool) override {}
        bool isMinimised() const override { return false; }
        void setFullScreen(bool) override {}
        bool isFullScreen() const override { return false; }
        void setIcon(const juce::Image&) override {}
        bool contains(juce::Point<int> p, bool) const override { return bounds.withZeroOrigin().contains(p); }
        OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
        juce::BorderSize<int> getFrameSize() const override { return {}; }
        bool setAlwaysOnTop(bool) override { return false; }
        void toFront(bool) override {}
        void toBehind(juce::ComponentPeer*) override {}
        bool isFocused() const override { return false; }
        void grabFocus() override {}
        void performAnyPendingRepaintsNow() override { paintPending(); }
        void setAlpha(float) override {}
        juce::StringArray getAvailableRenderingEngines() override { return {"Software Renderer"}; }
        void textInputRequired(juce::Point<int>, juce::TextInputTarget&) override {}

    private:
        juce::Rectangle<int> bounds;
        juce::Image image;
    };

    explicit RepaintRecorder(juce::Component& content)
    {
        setOpaque(true);
        addAndMakeVisible(content);
        setSize(content.getWidth(), content.getHeight());
        addToDesktop(0);
        setVisible(true);
    }

    ~RepaintRecorder() override
    {
        removeFromDesktop();
        removeAllChildren(); // the content belongs to the caller
    }

    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::black); }
    void childBoundsChanged(juce::Component* child) override { setSize(child->getWidth(), child->getHeight()); }

    Peer& peer() { return *static_cast<Peer*>(getPeer()); }

    // Called at the start of every round of runFrames(): a test moves its clock, feeds the processor and takes
    // the timer steps of the editor and its controls there, since a juce::Timer fires only as real time passes.
    std::function<void()> eachFrame;

    // Runs `frames` rounds of: eachFrame, delivery of every message posted so far, a paint of what was asked for.
    // A round is a step of the test's clock, never of real time, so a test's steps are the same on a loaded
    // machine, where one slow paint may take longer than a whole frame.
    void runFrames(int frames)
    {
        for (int i = 0; i < frames; ++i)
        {
            if (eachFrame)
                eachFrame();
            messages::flushPosted();
            peer().paintPending();
        }
    }

    // The names of the deepest visible components under the centre of each recorded request, for messages.
    juce::String describeRequests() const
    {
        juce::StringArray lines;
        auto* p = static_cast<Peer*>(getPeer());
        for (const auto& r : p->requests)
        {
            lines.addIfNotAlreadyThere(r.toString() + " over " + deepestAt(*this, r.getCentre().toFloat()));
            if (lines.size() > 20)
                break;
        }
        return lines.joinIntoString("\n");
    }

    // The name (or type) of the deepest visible component at p, whether or not it takes the mouse.
    static juce::String deepestAt(const juce::Component& parent, juce::Point<float> p)
    {
        for (int i = parent.getNumChildComponents(); --i >= 0;)
        {
            const auto& child = *parent.getChildComponent(i);
            const auto local = child.getLocalPoint(&parent, p);
            if (child.isVisible() && child.getLocalBounds().toFloat().contains(local))
                return deepestAt(child, local);
        }
        return parent.getName().isNotEmpty() ? parent.getName() : juce::String(typeid(parent).name());
    }

protected:
    juce::ComponentPeer* createNewPeer(int styleFlags, void*) override { return new Peer(*this, styleFlags); }
};
