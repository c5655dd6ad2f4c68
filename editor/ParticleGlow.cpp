#include "editor/ParticleGlow.h"

#include "editor/GuiCompat.h"
#include "editor/WumpLnF.h"

#include <cmath>
#include <vector>

namespace
{
// The blurred mask of drawBlurredPath: the path at `renderScale` with a margin of radius + 1 around it.
struct BlurMask
{
    juce::Image image;
    float left = 0.0f, top = 0.0f;
};

BlurMask makeBlurMask(const juce::Path& path, float radius, float renderScale)
{
    const auto bounds = path.getBounds();
    const float margin = radius + 1.0f;
    const int width = (int)std::ceil(juce::jmax(0.0f, bounds.getWidth() + 2 * margin) * renderScale);
    const int height = (int)std::ceil(juce::jmax(0.0f, bounds.getHeight() + 2 * margin) * renderScale);
    if (width <= 2 || height <= 2)
        return {};

    BlurMask m{juce::Image(juce::Image::SingleChannel, width, height, true), bounds.getX() - margin,
               bounds.getY() - margin};
    {
        juce::Graphics mg(m.image);
        mg.setColour(juce::Colours::white);
        mg.fillPath(path, juce::AffineTransform::translation(-m.left, -m.top).scaled(renderScale));
    }
    cmz::compat::applySingleChannelBoxBlur(m.image, juce::jmax(1, juce::roundToInt(radius * renderScale)));
    return m;
}

// For each device column (or row) from `start`, the mask pixel that low-quality resampling takes there: the
// inverse transform of the pixel's corner, floored; -1 outside the mask.
std::vector<int> sourceIndices(int start, int count, float deviceScale, float deviceOffset, float maskOrigin,
                               float renderScale, int maskSize)
{
    std::vector<int> indices((size_t)count);
    for (int i = 0; i < count; ++i)
    {
        const float user = ((float)(start + i) - deviceOffset) / deviceScale;
        const int s = (int)std::floor((user - maskOrigin) * renderScale);
        indices[(size_t)i] = s >= 0 && s < maskSize ? s : -1;
    }
    return indices;
}
} // namespace

void drawBlurredPathPair(juce::Graphics& g, const juce::Path& path, juce::Colour colour, float radiusA, float alphaA,
                         float radiusB, float alphaB, float renderScale)
{
    const auto colourA = colour.withAlpha(juce::jlimit(0.0f, 1.0f, alphaA));
    const auto colourB = colour.withAlpha(juce::jlimit(0.0f, 1.0f, alphaB));
    const auto low = juce::Graphics::lowResamplingQuality;

    const auto view = cmz::compat::deviceViewOf(g);
    const auto t = view ? view->transform : juce::AffineTransform();
    if (!view || t.mat01 != 0.0f || t.mat10 != 0.0f || t.mat00 <= 0.0f || t.mat11 <= 0.0f)
    {
        drawBlurredPath(g, path, colourA, radiusA, renderScale, low);
        drawBlurredPath(g, path, colourB, radiusB, renderScale, low);
        return;
    }

    const auto a = makeBlurMask(path, radiusA, renderScale);
    const auto b = makeBlurMask(path, radiusB, renderScale);
    if (a.image.isNull() && b.image.isNull())
        return;

    const auto userArea = [renderScale](const BlurMask& m)
    {
        return m.image.isNull() ? juce::Rectangle<float>()
                                : juce::Rectangle<float>(m.left, m.top, (float)m.image.getWidth() / renderScale,
                                                         (float)m.image.getHeight() / renderScale);
    };
    const auto userUnion = a.image.isNull()   ? userArea(b)
                           : b.image.isNull() ? userArea(a)
                                              : userArea(a).getUnion(userArea(b));
    const auto area = userUnion.transformedBy(t).getSmallestIntegerContainer().getIntersection(
        g.getClipBounds().toFloat().transformedBy(t).getSmallestIntegerContainer());
    if (area.isEmpty())
        return;

    const auto columns = [&](const BlurMask& m)
    {
        return m.image.isNull() ? std::vector<int>((size_t)area.getWidth(), -1)
                                : sourceIndices(area.getX(), area.getWidth(), t.mat00, t.mat02, m.left, renderScale,
                                                m.image.getWidth());
    };
    const auto rows = [&](const BlurMask& m)
    {
        return m.image.isNull() ? std::vector<int>((size_t)area.getHeight(), -1)
                                : sourceIndices(area.getY(), area.getHeight(), t.mat11, t.mat12, m.top, renderScale,
                                                m.image.getHeight());
    };
    const auto columnsA = columns(a), columnsB = columns(b), rowsA = rows(a), rowsB = rows(b);

    // One scratch mask for every frame's glow, grown when a larger area comes along.
    static juce::Image scratch;
    if (scratch.isNull() || scratch.getWidth() < area.getWidth() || scratch.getHeight() < area.getHeight())
        scratch = juce::Image(juce::Image::SingleChannel, juce::jmax(area.getWidth(), scratch.getWidth()),
                              juce::jmax(area.getHeight(), scratch.getHeight()), false);

    const int levelA = colourA.getAlpha(), levelB = colourB.getAlpha();
    {
        const juce::Image::BitmapData out(scratch, juce::Image::BitmapData::writeOnly);
        std::unique_ptr<juce::Image::BitmapData> inA, inB;
        if (a.image.isValid())
            inA = std::make_unique<juce::Image::BitmapData>(a.image, juce::Image::BitmapData::readOnly);
        if (b.image.isValid())
            inB = std::make_unique<juce::Image::BitmapData>(b.image, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < area.getHeight(); ++y)
        {
            auto* line = out.getLinePointer(y);
            const int ra = rowsA[(size_t)y], rb = rowsB[(size_t)y];
            const juce::uint8* lineA = ra >= 0 ? inA->getLinePointer(ra) : nullptr;
            const juce::uint8* lineB = rb >= 0 ? inB->getLinePointer(rb) : nullptr;
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const int ca = columnsA[(size_t)x], cb = columnsB[(size_t)x];
                const int pa = lineA != nullptr && ca >= 0 ? (lineA[ca * inA->pixelStride] * levelA + 127) / 255 : 0;
                const int pb = lineB != nullptr && cb >= 0 ? (lineB[cb * inB->pixelStride] * levelB + 127) / 255 : 0;
                // The second layer over the first in the same colour covers 1 - (1 - a)(1 - b).
                line[x * out.pixelStride] = (juce::uint8)(255 - ((255 - pa) * (255 - pb) + 127) / 255);
            }
        }
    }

    g.setColour(colour.withAlpha(1.0f));
    cmz::compat::drawImageAtDevicePixel(g, scratch.getClippedImage({0, 0, area.getWidth(), area.getHeight()}),
                                        area.getPosition(), true);
    g.setColour(colourB);
}
