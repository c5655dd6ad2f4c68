#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// The value texts, typed-text reading and drag laws of the rotary knob, kept apart from the component so
// that they can be read (and checked) as plain functions of the knob's unit and range.
namespace knobTexts
{
using TextFunction = std::function<juce::String(double)>;

// "1.5 kHz" for "Hz", "50%" (of the range maximum) for "%", else a whole number when within 0.05 of one,
// else two decimals, followed by " " and the unit when there is one.
juce::String valueText(double value, const juce::String& unit, double rangeMax);

// Reads "2.5k", "2.5 kHz", "2500hz", "-3 dB", "50%"; text without a number reads as 0. A "%" knob without a
// custom text takes the number as a percentage of the range maximum.
double parseText(const juce::String& text, const juce::String& unit, double rangeMax, bool hasCustomText);

// The smallest of the usual steps (0.001 .. 10) that changes a custom text twice in a row, so that a fine
// drag step always moves what is shown; 10 when none does.
double findTextStep(const TextFunction& text, double value);

// One fine-drag step at `value` for the knob's unit, interval and range.
double fineStep(const TextFunction& customText, const juce::String& unit, double value, double interval,
                double rangeMin, double rangeMax);

// Drag skew about a detent position `centre` (0..1) with power `power`: finer travel near the detent and
// coarser towards the ends, the same on both sides. The identity at a power of 1 or below.
double applyDragSkew(double position, double power, double centre);
double removeDragSkew(double position, double power, double centre);

// Whole number, halves away from zero (the readouts' rounding).
juce::String roundedText(double value);
} // namespace knobTexts
