#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// A colour scheme: a name and the 13 colours that the editor and every custom control paint with.
struct Scheme
{
    juce::String name;
    juce::Colour bg;
    juce::Colour bgAccent;
    juce::Colour panel;
    juce::Colour panelAccent;
    juce::Colour primary;
    juce::Colour secondary;
    juce::Colour text;
    juce::Colour dim;
    juce::Colour stripe;
    juce::Colour fxAccent;
    juce::Colour knobHiTop;
    juce::Colour knobHiMid;
    juce::Colour knobHiDeep;
};

// The process-wide registry of colour schemes: the six built-in schemes followed by the user's theme files.
//
// It is filled exactly once per process, under a thread-safe one-time initialiser, by whichever call reaches
// it first; every function below does so, so no caller ever sees it empty or still growing. After that it
// never changes, so `const Scheme*` pointers into it stay valid for the life of the process.

// Fills the registry (built-ins, then the theme files of the "Themes" folder beside the preferences file)
// on the first call in the process; later calls do nothing.
void registerBuiltInSchemes();

// The filled registry.
const std::vector<Scheme>& getSchemes();
int getNumSchemes();

// A negative index gives entry 0, an index at or past the end the last entry.
const Scheme& getScheme(int index);

// -1 when the name is empty; else the first entry whose name equals it ignoring case; -1 when none does.
int findSchemeIndex(const juce::String& name);

// The scheme names of the old integer scheme setting: 0 "RELAY", 1 "NAUTICA", 2 "HEAT", 3 "VOID";
// empty for any other index.
juce::String legacyThemeName(int index);

// The scheme for a stored name, else for the stored legacy index, else 0.
int resolveSchemeIndex(const juce::String& name, int legacyIndex);

// Kept for the editor's construction: the theme files are read together with the built-ins when the registry
// is filled, so a user theme stored in a project resolves in a new process before any editor has opened.
// When the registry is still empty this fills it reading themes from `folder`; otherwise it does nothing.
void loadUserThemes(const juce::File& folder);
