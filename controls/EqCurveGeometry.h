#pragma once

#include <juce_graphics/juce_graphics.h>

// The EQ curve's coordinates and the small rules of its editing, free of any component so they can be
// checked as tables. The curve area is (1, 1, W, H) inside a component of size w x h.
namespace eqgeometry
{
inline constexpr float minimumHz = 20.0f;
inline constexpr float maximumHz = 20000.0f;
inline constexpr float scaleDb = 18.0f; // the level that reaches the top or bottom of the scale

// The slope choices in the order that Ctrl-drag and the wheel step through: Shelf, 12, 24, 48 dB/oct.
inline constexpr int slopeOrder[4] = {2, 0, 1, 3};

// Position of a slope index in slopeOrder; 0 when it is not one of them.
int slopePosition(int slopeIndex);

// The slope index at a position of slopeOrder, the position clamped to 0..3.
int slopeAtPosition(int position);

float areaWidth(float componentWidth);   // W = max(w - 2, 0)
float areaHeight(float componentHeight); // H = max(h - 2, 0)

// Half the scale's height in pixels: max(H / 2 - 6, 1).
float halfScale(float areaHeightPixels);

// x of frequency f (clamped to 20 Hz .. 20 kHz) in an area starting at left with width W.
float xForFrequency(float f, float left, float areaWidthPixels);

// y of a level in dB in an area starting at top with height H (the scale ends at +-18 dB).
float yForDb(float db, float top, float areaHeightPixels);

// The frequency under x in an area (1, 1, W, H).
float frequencyAtX(float x, float areaWidthPixels);

// Points of the response curve of a component w wide: two per pixel of W, 220 to 1600 segments.
int curveSegmentCount(float componentWidth);

// Keeps the low-pass at least an octave above the high-pass; start and end are the high-pass parameter's
// range. The filter that is not moving gives way, and at the range's ends both stop an octave apart.
void keepFiltersApart(float& hp, float& lp, bool movingLowPass, float rangeStart, float rangeEnd);

// The Ctrl-drag slope position: a step every 30 px of vertical movement (the first after 15 px), upward
// toward 48 dB/oct, clamped to the ends.
int fineDragSlopePosition(float dragDistanceY, int startPosition);

// The spectrum's height at a level in dB: 0 at the analyser's floor (-84 dB), 1 at its ceiling (+6 dB).
float spectrumFraction(float levelDb);

// Point `bin` of a spectrum line of `numBins` points at height `fraction` in an area (1, 1, W, H).
juce::Point<float> spectrumPoint(int bin, int numBins, float fraction, float areaWidthPixels, float areaHeightPixels);

// The parts of a component w x h whose pixels can change when the spectrum line (and the fill under it) moves
// from `before` to `after` (heights as spectrumFraction gives them): around each line segment that moved, a box
// over both of its positions with a margin for the stroke and its antialiasing, gathered into a few columns.
// Below both lines the fill is unchanged, so it is left out; an unchanged spectrum gives an empty list.
juce::RectangleList<int> spectrumChangeArea(const float* before, const float* after, int numBins, float componentWidth,
                                            float componentHeight);

// Header elements of the curve in a component w wide.
juce::Rectangle<float> onOffBox();
juce::Rectangle<float> soloButton();
juce::Rectangle<float> inOutButton(float componentWidth);
juce::Rectangle<float> dryWetButton(float componentWidth);

// x >= left, y >= top, x < right, y < bottom.
bool contains(juce::Rectangle<float> r, juce::Point<float> p);

// Round halves away from zero, as the curve does for choice indexes and slope steps.
int roundHalfAway(float v);
} // namespace eqgeometry
