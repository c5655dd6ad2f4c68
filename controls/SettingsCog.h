#pragma once

#include "controls/HoverableButton.h"
#include "presets/Scheme.h"

// The gear button that opens the settings menu; it stays highlighted while the
// menu is open.
class SettingsCog : public HoverableButton
{
public:
    SettingsCog();
    ~SettingsCog() override;

    void paintButton(juce::Graphics&, bool highlighted, bool down) override;

    bool menuShowing = false;
    const Scheme* scheme = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SettingsCog)
};
