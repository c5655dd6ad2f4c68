#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstdlib>

// Measurements on rendered pictures, so a test that writes a picture for people to look at also states what
// the picture must show: where two renders differ, whether a region holds a colour, where a line runs.
namespace picturemeasure
{
// The largest difference of any channel between two pixels, premultiplied as the image holds them.
inline int channelDistance(juce::Colour a, juce::Colour b)
{
    const auto pa = a.getPixelARGB(), pb = b.getPixelARGB();
    return juce::jmax(std::abs(int(pa.getRed()) - int(pb.getRed())), std::abs(int(pa.getGreen()) - int(pb.getGreen())),
                      std::abs(int(pa.getBlue()) - int(pb.getBlue())),
                      std::abs(int(pa.getAlpha()) - int(pb.getAlpha())));
}

// The largest difference of any channel, as the pictures read back, between two pictures of the same size.
inline int worstChannelDifference(const juce::Image& a, const juce::Image& b)
{
    int worst = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt(x, y), q = b.getPixelAt(x, y);
            for (const int d : {p.getRed() - q.getRed(), p.getGreen() - q.getGreen(), p.getBlue() - q.getBlue(),
                                p.getAlpha() - q.getAlpha()})
                worst = juce::jmax(worst, std::abs(d));
        }
    return worst;
}

// Whether nothing at all was drawn: every pixel fully transparent.
inline bool isClear(const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getAlpha() != 0)
                return false;
    return true;
}

// The smallest rectangle holding every pixel where the two same-sized images differ by more than `tolerance`
// in some channel; empty when they match.
inline juce::Rectangle<int> differenceBounds(const juce::Image& a, const juce::Image& b, int tolerance = 0)
{
    jassert(a.getBounds() == b.getBounds());
    const juce::Image::BitmapData da(a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db(b, juce::Image::BitmapData::readOnly);
    int left = a.getWidth(), top = a.getHeight(), right = -1, bottom = -1;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (channelDistance(da.getPixelColour(x, y), db.getPixelColour(x, y)) > tolerance)
            {
                left = juce::jmin(left, x);
                right = juce::jmax(right, x);
                top = juce::jmin(top, y);
                bottom = juce::jmax(bottom, y);
            }
    if (right < 0)
        return {};
    return {left, top, right - left + 1, bottom - top + 1};
}

// How many pixels of `area` differ between the two images by more than `tolerance` in some channel.
inline int countDifferences(const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, int tolerance = 0)
{
    area = area.getIntersection(a.getBounds());
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (channelDistance(a.getPixelAt(x, y), b.getPixelAt(x, y)) > tolerance)
                ++n;
    return n;
}

// How many pixels of `area` lie within `tolerance` of a colour.
inline int countColour(const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    area = area.getIntersection(image.getBounds());
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (channelDistance(image.getPixelAt(x, y), colour) <= tolerance)
                ++n;
    return n;
}

// How many pixels of `area` are of a colour's hue: within `hueTolerance` (hue 0..1, around the circle) and at
// least `minimumSaturation` saturated and `minimumBrightness` bright, whatever the shading.
inline int countHue(const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, float hueTolerance,
                    float minimumSaturation = 0.4f, float minimumBrightness = 0.3f)
{
    area = area.getIntersection(image.getBounds());
    const float hue = colour.getHue();
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt(x, y);
            const float d = std::abs(c.getHue() - hue);
            if (juce::jmin(d, 1.0f - d) <= hueTolerance && c.getSaturation() >= minimumSaturation &&
                c.getBrightness() >= minimumBrightness)
                ++n;
        }
    return n;
}

// The topmost row of column x, between rows top and bottom, where the image differs from a reference render;
// -1 when the column matches throughout.
inline int topmostDifference(const juce::Image& image, const juce::Image& reference, int x, int top, int bottom,
                             int tolerance = 0)
{
    for (int y = juce::jmax(top, 0); y < juce::jmin(bottom, image.getHeight()); ++y)
        if (channelDistance(image.getPixelAt(x, y), reference.getPixelAt(x, y)) > tolerance)
            return y;
    return -1;
}

// The row of column x, between rows top and bottom, whose pixel stands out most from a ground colour: on a
// plain ground, where a line drawn across the column runs.
inline int mostDistinctRow(const juce::Image& image, juce::Colour ground, int x, int top, int bottom)
{
    int best = -1, bestDistance = -1;
    for (int y = juce::jmax(top, 0); y < juce::jmin(bottom, image.getHeight()); ++y)
        if (const int d = channelDistance(image.getPixelAt(x, y), ground); d > bestDistance)
        {
            best = y;
            bestDistance = d;
        }
    return best;
}
} // namespace picturemeasure
