#pragma once

#include "controls/HoverableButton.h"
#include "presets/Scheme.h"

// The small chamfered "SYNC" toggle. Hover brightens only its fill; its text
// shows the state.
class SyncBadge : public HoverableButton
{
public:
    SyncBadge();
    ~SyncBadge() override;

    void paintButton(juce::Graphics&, bool highlighted, bool down) override;

    const Scheme* scheme = nullptr;
    juce::Colour onColour{0xffffffff};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SyncBadge)
};
