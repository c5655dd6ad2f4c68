#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// The editor's geometry on its logical canvas, 700 wide, 358 high with the advanced panel closed and 683 with
// it open, and the rules that turn a scale into a window size and a window size into a scale. Pure functions
// and constant tables, so the layout can be checked without building a window.
namespace EditorLayout
{
constexpr int canvasWidth = 700;
constexpr int closedHeight = 358;
constexpr int panelHeight = 325;
constexpr float minScale = 0.7f;
constexpr float maxScale = 2.5f;
constexpr int minWidth = 490;
constexpr int maxWidth = 1750;

// The fifteen knobs in creation order; the index is the knob's slot in the editor.
enum Knob
{
    fuzzKnob,
    wideKnob,
    dispAmountKnob,
    dispFreqKnob,
    shiftKnob,
    shiftFreqKnob,
    transientAmountKnob,
    decayKnob,
    tightKnob,
    inGainKnob,
    outGainKnob,
    inHpKnob,
    inLpKnob,
    outHpKnob,
    outLpKnob,
    numKnobs
};

enum class KnobKind
{
    large,
    effect,
    small,
    filter
};

// The knob's drawing geometry, handed to the knob before its bounds.
struct KnobGeometry
{
    float radius;
    float labelTop;
    float labelHeight;
    float labelFontSize;
};

KnobGeometry knobGeometry(KnobKind kind);

// Logical bounds of a knob of that kind centred at (cx, cy); an effect knob's cy counts from the panel's top.
juce::Rectangle<int> knobBounds(KnobKind kind, float cx, float cy);

enum class Child
{
    settingsCog,
    brandBadge,
    presetBrowser,
    mixSlider,
    drySlider,
    softClipLamp,
    autoGainLamp,
    syncBadge,
    knob,
    erosionPad,
    particles,
    macroSlider,
    inputMeter,
    outputMeter,
    inputReadout,
    outputReadout,
    advancedToggle,
    advancedPanel,
    screenGlass,
    resizeGrip
};

// When a child is shown: always (left alone by the layout), only while the panel is open or animating,
// or never (the four filter knobs are laid out but stay hidden).
enum class Shown
{
    untouched,
    withPanel,
    never
};

struct Slot
{
    Child child;
    int knob = -1; // the knob's index for Child::knob
    juce::Rectangle<int> bounds;
    Shown shown = Shown::untouched;
    bool front = false;
    bool onlyWithPanel = false; // bounds are set only while the panel is open or animating
};

// Every child in the order of the layout pass. The resize grip's row has empty bounds: it is placed in pixels
// (resizeGripBounds).
const std::vector<Slot>& slots();

// The knob kind and centre of each knob slot (cy of effect knobs relative to the panel's top).
KnobKind knobKind(int knob);
juce::Point<float> knobCentre(int knob);

// The two screens behind the fuzz-tone pad and the EQ curve, in the glass overlay's own coordinates.
struct GlassArea
{
    float x, y, width, height, cornerRadius;
};
const std::vector<GlassArea>& glassAreas();

// 0.7 below 0.7, else at most 2.5; a value that is not a number gives 1.
float clampScale(float x);

// The scale that a window width in pixels stands for.
float scaleFromWidth(int widthPixels);

// Logical height for an open amount e in 0..1: 358 closed, 683 open.
int logicalHeight(float openAmount);

// Window size in pixels for a scale and a logical height (products in single precision, ties to even).
juce::Point<int> windowSize(float scale, int logicalHeightValue);

// The eased open amount for a linear progress p in 0..1.
float openAmountFromProgress(float progress);

// Resize limits the host sees. While the panel animates, the height may pass through the whole range.
struct ResizeLimits
{
    int minWidth, minHeight, maxWidth, maxHeight;
    double aspectRatio; // 0: none
};
ResizeLimits resizeLimits(int logicalHeightValue, bool animating);

// The grip's square, flush with the window's bottom-right corner, in pixels.
juce::Rectangle<int> resizeGripBounds(int widthPixels, int heightPixels, float scale);
} // namespace EditorLayout
