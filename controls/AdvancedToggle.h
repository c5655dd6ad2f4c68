#pragma once

#include "controls/HoverableButton.h"
#include "presets/Scheme.h"

// The key-cap button that opens and closes the advanced panel; its triangle
// flips over 200 ms, pointing down while the panel is closed and up while it is
// open.
class AdvancedToggle : public HoverableButton
{
public:
    AdvancedToggle();
    ~AdvancedToggle() override;

    void setOpen(bool shouldBeOpen);
    bool isOpen() const noexcept { return open; }
    float getFlipProgress() const noexcept { return openAnim.progress; }

    void paintButton(juce::Graphics&, bool highlighted, bool down) override;
    bool isAnimating() const override;

    const Scheme* scheme = nullptr;

private:
    bool open = false;
    AnimatedValue openAnim;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AdvancedToggle)
};
