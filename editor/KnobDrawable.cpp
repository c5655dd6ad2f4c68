/*
 * Builds the dial drawing from the embedded SVG text: each listed grey literal becomes a mix of
 * the scheme's background and text, the leftover grey becomes "none", and the result is parsed
 * into a drawable.
 */
#include "editor/KnobDrawable.h"

#include "gui/PaintHelpers.h"

#include <BinaryData.h>

namespace
{
struct KnobRecolour
{
    const char* literal;
    float shareTowardsText;
};

// Glow disc, outer rim, the two bodies' gradient ends and the cap overlay.
constexpr KnobRecolour knobRecolours[] = {
    {"#D9D9D9", 0.85f}, {"#131C13", 0.05f}, {"#343F37", 0.31f}, {"#1E271D", 0.31f}, {"#B7B6B6", 0.31f},
};
} // namespace

juce::String recolourKnobSvg(const juce::String& svgText, const Scheme& scheme, bool lightScheme)
{
    auto text = svgText;
    for (const auto& r : knobRecolours)
    {
        // Light schemes move less far towards the text colour: the glow's 0.85 becomes 0.255.
        const float k = lightScheme ? r.shareTowardsText * 0.3f : r.shareTowardsText;
        const auto colour = scheme.bg.interpolatedWith(scheme.text, k);
        // Matching ignores case, so lower-case hex in the SVG is caught too;
        // toDisplayString(false) drops the alpha, leaving six hex digits.
        text = text.replace(r.literal, "#" + colour.toDisplayString(false).toUpperCase(), true);
    }
    return text.replace("#2C2C2C", "none", true);
}

std::unique_ptr<juce::Drawable> makeKnobDrawable(const Scheme& scheme)
{
    const auto svg = juce::String::fromUTF8(BinaryData::knob_svg, BinaryData::knob_svgSize);
    const auto text = recolourKnobSvg(svg, scheme, isLightScheme(scheme));
    return juce::Drawable::createFromImageData(text.toRawUTF8(), text.getNumBytesAsUTF8());
}
