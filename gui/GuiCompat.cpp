#include "gui/GuiCompat.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace cmz::compat
{
juce::int64 steadyClockMilliseconds() noexcept
{
    const auto nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    return (juce::int64)(nanoseconds / 1000000);
}

juce::Font fontFromTypeface(const juce::Typeface::Ptr& typeface, float height)
{
    return juce::Font(typeface).withHeight(height);
}

juce::Font fontFromFamily(const juce::String& family, float height, int styleFlags)
{
    return juce::Font(family, height, styleFlags);
}

float stringWidth(const juce::Font& font, const juce::String& text)
{
    return font.getStringWidthFloat(text);
}

namespace
{
// JUCE 7 keeps the software renderer's current state (transform, quality) out of reach behind a protected
// member; a pointer to that member, formed in a class derived from the renderer, reads it without copying
// any of JUCE's internals. JUCE 8 contexts on other platforms simply take the fallback paths.
struct SoftwareRendererState : juce::LowLevelGraphicsSoftwareRenderer
{
    static juce::RenderingHelpers::SoftwareRendererSavedState* of(juce::Graphics& g)
    {
        auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*>(&g.getInternalContext());
        if (renderer == nullptr)
            return nullptr;
        return (renderer->*(&SoftwareRendererState::stack)).operator->();
    }
};

// One pass of a running-sum box of radius r along a line of n samples spaced by `step`; samples beyond the
// ends count as 0, as if the line were padded with transparency.
void boxLine(juce::uint8* line, int n, int step, int r, std::vector<juce::uint16>& scratch)
{
    scratch.resize((size_t)n);
    for (int i = 0; i < n; ++i)
        scratch[(size_t)i] = line[i * step];

    const int window = 2 * r + 1;
    int sum = 0;
    for (int i = 0; i < std::min(r, n); ++i)
        sum += scratch[(size_t)i];

    for (int i = 0; i < n; ++i)
    {
        if (i + r < n)
            sum += scratch[(size_t)(i + r)];
        if (i - r - 1 >= 0)
            sum -= scratch[(size_t)(i - r - 1)];
        line[i * step] = (juce::uint8)((sum + window / 2) / window);
    }
}
} // namespace

juce::RenderingHelpers::SoftwareRendererSavedState* softwareRendererStateOf(juce::Graphics& g)
{
    return SoftwareRendererState::of(g);
}

std::optional<DeviceView> deviceViewOf(juce::Graphics& g)
{
    auto* state = SoftwareRendererState::of(g);
    if (state == nullptr)
        return std::nullopt;
    return DeviceView{state->transform.getTransform(), state->interpolationQuality};
}

WholePixelSplit splitAtWholePixels(const juce::AffineTransform& toDevice)
{
    const float wholeX = std::floor(toDevice.getTranslationX()), wholeY = std::floor(toDevice.getTranslationY());
    return {{(int)wholeX, (int)wholeY}, toDevice.translated(-wholeX, -wholeY)};
}

void applySingleChannelBoxBlur(const juce::Image::BitmapData& bitmap, int radius)
{
    if (radius < 1 || bitmap.width < 1 || bitmap.height < 1 || bitmap.pixelFormat != juce::Image::SingleChannel)
        return;

    // Up to three passes that share the radius between them: together they reach exactly `radius` pixels
    // (so a margin of radius + 1 around a shape always holds its blur) and approach a Gaussian.
    const int passes = std::min(3, radius);
    std::vector<juce::uint16> scratch;

    for (int pass = 0; pass < passes; ++pass)
    {
        const int r = radius / passes + (pass < radius % passes ? 1 : 0);
        for (int y = 0; y < bitmap.height; ++y)
            boxLine(bitmap.getLinePointer(y), bitmap.width, bitmap.pixelStride, r, scratch);

        for (int x = 0; x < bitmap.width; ++x)
            boxLine(bitmap.getPixelPointer(x, 0), bitmap.height, bitmap.lineStride, r, scratch);
    }
}

void applySingleChannelBoxBlur(juce::Image& singleChannelImage, int radius)
{
    if (!singleChannelImage.isValid())
        return;
    const juce::Image::BitmapData bitmap(singleChannelImage, juce::Image::BitmapData::readWrite);
    applySingleChannelBoxBlur(bitmap, radius);
}

void drawDropShadowForPath(juce::Graphics& g, const juce::Path& path, juce::Colour colour, int radius,
                           juce::Point<int> offset)
{
    radius = std::max(1, radius);
    const auto area = (path.getBounds().getSmallestIntegerContainer() + offset)
                          .expanded(radius + 1)
                          .getIntersection(g.getClipBounds().expanded(radius + 1));

    if (area.getWidth() <= 2 || area.getHeight() <= 2)
        return;

    juce::Image rendered(juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true);
    {
        juce::Graphics imageGraphics(rendered);
        imageGraphics.setColour(juce::Colours::white);
        imageGraphics.fillPath(
            path, juce::AffineTransform::translation((float)(offset.x - area.getX()), (float)(offset.y - area.getY())));
    }
    applySingleChannelBoxBlur(rendered, radius);

    g.setColour(colour);
    g.drawImageAt(rendered, area.getX(), area.getY(), true);
}
} // namespace cmz::compat
