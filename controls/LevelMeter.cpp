/*
 * Drives a vertical segment meter from linear peaks. setLevel turns a peak into dB, rises to it at
 * once but falls exponentially, and repaints only the band of segments whose lit state changed.
 * paint draws each segment inside the clip as unlit, as flat lit on light schemes, or as a haloed
 * tube on dark ones. Segments whose level is at or above 0 dB use the hot colour.
 */
#include "controls/LevelMeter.h"

#include "gui/PaintHelpers.h"

#include <cmath>

LevelMeter::LevelMeter()
{
    setInterceptsMouseClicks(false, false);
}

LevelMeter::~LevelMeter() = default;

int LevelMeter::litSegmentsFor(float level) noexcept
{
    // The level's fraction of the span above the floor, clamped to 0..1, times the segment count,
    // rounded to the nearest whole segment.
    return static_cast<int>(std::roundf(juce::jlimit(0.0f, 1.0f, (level - floorDb) / spanDb) * numSegments));
}

void LevelMeter::setLevel(float linearPeak, float dtSeconds)
{
    // A peak of infinity (a blown-up signal upstream) is ignored rather than latched; NaN and negative peaks
    // read as silence.
    if (std::isinf(linearPeak))
        return;
    // A peak of 1.0 is 0 dB and a peak of 0.5 about -6 dB. Anything below the floor reads as the
    // floor.
    const float target = linearPeak > 0.0f ? juce::jmax(20.0f * std::log10(linearPeak), floorDb) : floorDb;

    if (target < levelDb)
    {
        // A long pause (a stalled timer) falls no further than a quarter-second
        // step would.
        const float k = std::exp(-juce::jlimit(0.0f, 0.25f, dtSeconds) / 0.06f);
        levelDb += (1.0f - k) * (target - levelDb);
    }
    else
    {
        levelDb = target;
    }

    const int lit = litSegmentsFor(levelDb);
    if (lit != litCount)
    {
        const int previous = litCount;
        litCount = lit;
        // A negative previous count gives no band to bound, so the whole meter is repainted.
        if (previous < 0)
            repaint();
        else
            repaint(segmentsArea(juce::jmin(previous, lit), juce::jmax(previous, lit)));
    }
}

juce::Rectangle<int> LevelMeter::segmentsArea(int first, int last) const
{
    // Segment i spans avail + 3 - (i + 1) pitch + 0.05 pitch to 0.9 pitch below that; its halo reaches 3 further
    // out, and one more pixel takes the anti-aliased edge.
    const float avail = juce::jmax(static_cast<float>(getHeight()) - 6.0f, 0.0f);
    const float pitch = avail / numSegments;
    // The top is measured from the last index and the bottom from the first. This covers segments
    // first through last - 1, the ones that changed. A count going from 3 to 5 repaints segments 3
    // and 4, with 4 px to spare on each side.
    const float top = avail + 3.0f - static_cast<float>(last) * pitch - 4.0f;
    const float bottom = avail + 3.0f - static_cast<float>(first) * pitch + 4.0f;
    return juce::Rectangle<float>(0.0f, top, static_cast<float>(getWidth()), bottom - top)
        .getSmallestIntegerContainer()
        .getIntersection(getLocalBounds());
}

void LevelMeter::reset()
{
    // The level drops to the floor at once, with no fall; the meter repaints only if something was
    // lit.
    levelDb = floorDb;
    if (litCount != 0)
    {
        litCount = 0;
        repaint();
    }
}

void LevelMeter::paint(juce::Graphics& g)
{
    if (scheme == nullptr)
        return;

    // 3 px are kept clear at top and bottom. Each segment is 0.9 of the pitch tall, with a 0.05
    // pitch gap above and below it.
    const float avail = juce::jmax(static_cast<float>(getHeight()) - 6.0f, 0.0f);
    const float pitch = avail / numSegments;
    const float sh = 0.9f * pitch;
    const float sw = juce::jmax(static_cast<float>(getWidth()) - 6.0f, 0.0f);
    // The corner radius is a quarter of the segment height, at most 1.1 px.
    const float cr = juce::jmin(0.25f * sh, 1.1f);
    const bool light = isLightScheme(*scheme);
    const int lit = litSegmentsFor(levelDb);
    const auto unlit = scheme->dim.withMultipliedAlpha(0.28f);

    for (int i = 0; i < numSegments; ++i)
    {
        const float y = avail + 3.0f - static_cast<float>(i + 1) * pitch + 0.05f * pitch;
        const juce::Rectangle<float> segment(3.0f, y, sw, sh);
        // Segments, together with their 3 px halo and one more pixel, that fall outside the clip
        // are skipped. A band repaint from setLevel thus draws only its own segments.
        if (!g.clipRegionIntersects(segment.expanded(4.0f).getSmallestIntegerContainer()))
            continue;

        if (i >= lit)
        {
            g.setColour(unlit);
            g.fillRoundedRectangle(segment, cr);
            continue;
        }

        // A segment is hot when the dB level at its lower edge, floor + i * span / count, is 0 or
        // above.
        const bool hot = floorDb + static_cast<float>(i) * spanDb / numSegments >= 0.0f;
        const auto c = hot ? hotColour : scheme->primary;
        if (light)
        {
            g.setColour(c);
            g.fillRoundedRectangle(segment, cr);
            continue;
        }

        // Dark schemes: a soft halo, then a tube that is brightest along its
        // middle.
        g.setColour(c.withAlpha(static_cast<juce::uint8>(0x24)));
        g.fillRoundedRectangle(segment.expanded(1.5f), cr + 1.5f);
        g.setColour(c.withAlpha(static_cast<juce::uint8>(0x12)));
        g.fillRoundedRectangle(segment.expanded(3.0f), cr + 3.0f);

        const auto edge = c.withMultipliedBrightness(0.6f);
        // The gradient runs vertically through the segment: the darker edge colour at top and
        // bottom, and the brightest colour at its middle.
        juce::ColourGradient tube(edge, 3.0f + sw / 2.0f, y, edge, 3.0f + sw / 2.0f, y + sh, false);
        tube.addColour(0.5, c.brighter(0.55f));
        g.setGradientFill(tube);
        g.fillRoundedRectangle(segment, cr);
    }
}
