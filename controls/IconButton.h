#pragma once

#include "controls/HoverableButton.h"
#include "presets/Scheme.h"

// A square icon button of the preset bar: shuffle, previous, next or save.
class IconButton : public HoverableButton
{
public:
    enum Kind
    {
        shuffle = 0,
        previous = 1,
        next = 2,
        save = 3
    };

    IconButton(int iconKind, const juce::String& name);
    ~IconButton() override;

    void paintButton(juce::Graphics&, bool highlighted, bool down) override;

    // The shuffle glyph placed in a button of the given size: fitted, proportions
    // kept, into the bounds inset by 0.215 of the height.
    static juce::Path makeShufflePath(float width, float height);

    const int iconKind;
    const Scheme* scheme = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(IconButton)
};
