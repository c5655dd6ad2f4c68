#include "editor/ParticleGlow.h"

#include "gui/BlurGrid.h"
#include "gui/DeviceBlits.h"
#include "gui/GuiCompat.h"
#include "gui/WumpLnF.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// The blurred mask of drawBlurredPath: the path at `renderScale` on a grid that starts a margin of radius + 1
// before its bounds. Only the part of the grid that can reach the visible area is rendered (cut at whole
// grid cells, far enough out that the blur inside is untouched); `firstColumn` and `firstRow` say where that
// part starts on the full grid.
struct BlurMask
{
    juce::Image image;
    float left = 0.0f, top = 0.0f;
    int firstColumn = 0, firstRow = 0;
};

BlurMask makeBlurMask(const juce::Path& path, float radius, float renderScale, juce::Rectangle<float> visible)
{
    const auto grid = BlurGrid::of(path, radius, renderScale);
    if (grid.isTooSmall())
        return {};

    const int width = grid.width, height = grid.height;
    const int blurRadius = juce::jmax(1, juce::roundToInt(radius * renderScale));
    const float left = grid.left, top = grid.top;
    const int reach = blurRadius + 2;
    const int x0 = juce::jlimit(0, width, (int)std::floor((visible.getX() - left) * renderScale) - reach);
    const int x1 = juce::jlimit(0, width, (int)std::ceil((visible.getRight() - left) * renderScale) + reach);
    const int y0 = juce::jlimit(0, height, (int)std::floor((visible.getY() - top) * renderScale) - reach);
    const int y1 = juce::jlimit(0, height, (int)std::ceil((visible.getBottom() - top) * renderScale) + reach);
    if (x1 - x0 < 1 || y1 - y0 < 1)
        return {};

    BlurMask m{juce::Image(juce::Image::SingleChannel, x1 - x0, y1 - y0, true), left, top, x0, y0};
    {
        juce::Graphics mg(m.image);
        mg.setColour(juce::Colours::white);
        mg.fillPath(
            path,
            juce::AffineTransform::translation(-left, -top).scaled(renderScale).translated((float)-x0, (float)-y0));
    }
    cmz::compat::applySingleChannelBoxBlur(m.image, blurRadius);
    return m;
}

// For each device column (or row) from `start`, the mask cell that low-quality resampling takes there (the
// inverse transform of the pixel's corner, floored), counted from the rendered part; `outside` (a cell that
// reads as 0) where that lies off it.
std::vector<int> sourceIndices(int start, int count, float deviceScale, float deviceOffset, float gridOrigin,
                               float renderScale, int first, int size, int outside)
{
    std::vector<int> indices((size_t)count);
    for (int i = 0; i < count; ++i)
    {
        const float user = ((float)(start + i) - deviceOffset) / deviceScale;
        const int s = (int)std::floor((user - gridOrigin) * renderScale) - first;
        indices[(size_t)i] = s >= 0 && s < size ? s : outside;
    }
    return indices;
}

// x * y / 255, rounded, for bytes.
inline int multiply255(int x, int y)
{
    const int t = x * y + 128;
    return (t + (t >> 8)) >> 8;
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

    const auto visible = g.getClipBounds().toFloat();
    const auto a = makeBlurMask(path, radiusA, renderScale, visible);
    const auto b = makeBlurMask(path, radiusB, renderScale, visible);
    if (a.image.isNull() && b.image.isNull())
        return;

    const auto userArea = [renderScale](const BlurMask& m)
    {
        return juce::Rectangle<float>(m.left + (float)m.firstColumn / renderScale,
                                      m.top + (float)m.firstRow / renderScale, (float)m.image.getWidth() / renderScale,
                                      (float)m.image.getHeight() / renderScale);
    };
    const auto userUnion = a.image.isNull()   ? userArea(b)
                           : b.image.isNull() ? userArea(a)
                                              : userArea(a).getUnion(userArea(b));
    const auto area = userUnion.transformedBy(t).getSmallestIntegerContainer().getIntersection(
        visible.transformedBy(t).getSmallestIntegerContainer());
    if (area.isEmpty())
        return;

    // Each mask's rows are read through a copy with one transparent cell at the end, where every device pixel
    // off that mask points.
    const int widthA = a.image.isNull() ? 0 : a.image.getWidth(), heightA = a.image.isNull() ? 0 : a.image.getHeight();
    const int widthB = b.image.isNull() ? 0 : b.image.getWidth(), heightB = b.image.isNull() ? 0 : b.image.getHeight();
    const auto columnsA = sourceIndices(area.getX(), area.getWidth(), t.mat00, t.mat02, a.left, renderScale,
                                        a.firstColumn, widthA, widthA);
    const auto columnsB = sourceIndices(area.getX(), area.getWidth(), t.mat00, t.mat02, b.left, renderScale,
                                        b.firstColumn, widthB, widthB);
    const auto rowsA =
        sourceIndices(area.getY(), area.getHeight(), t.mat11, t.mat12, a.top, renderScale, a.firstRow, heightA, -1);
    const auto rowsB =
        sourceIndices(area.getY(), area.getHeight(), t.mat11, t.mat12, b.top, renderScale, b.firstRow, heightB, -1);

    // One scratch mask for every frame's glow, grown when a larger area comes along.
    static juce::Image scratch;
    if (scratch.isNull() || scratch.getWidth() < area.getWidth() || scratch.getHeight() < area.getHeight())
        scratch = juce::Image(juce::Image::SingleChannel, juce::jmax(area.getWidth(), scratch.getWidth()),
                              juce::jmax(area.getHeight(), scratch.getHeight()), false);

    // Each mask value times its layer's alpha, as filling the mask in the layer's colour would weigh it.
    int levelA[256], levelB[256];
    for (int v = 0; v < 256; ++v)
    {
        levelA[v] = multiply255(v, colourA.getAlpha());
        levelB[v] = multiply255(v, colourB.getAlpha());
    }

    {
        const juce::Image::BitmapData out(scratch, juce::Image::BitmapData::readWrite);
        std::vector<juce::uint8> lineA((size_t)widthA + 1), lineB((size_t)widthB + 1);
        const auto loadRow = [](juce::Image image, int row, std::vector<juce::uint8>& line)
        {
            std::fill(line.begin(), line.end(), (juce::uint8)0);
            if (row < 0)
                return;
            const juce::Image::BitmapData in(image, 0, row, image.getWidth(), 1, juce::Image::BitmapData::readOnly);
            for (int x = 0; x < image.getWidth(); ++x)
                line[(size_t)x] = *in.getPixelPointer(x, 0);
        };

        int lastA = -2, lastB = -2;
        for (int y = 0; y < area.getHeight(); ++y)
        {
            auto* row = out.getLinePointer(y);
            const int ra = rowsA[(size_t)y], rb = rowsB[(size_t)y];
            if (ra == lastA && rb == lastB && y > 0)
            {
                // Rows that read the same mask rows come out the same.
                std::memcpy(row, out.getLinePointer(y - 1), (size_t)area.getWidth() * (size_t)out.pixelStride);
                continue;
            }
            if (ra != lastA)
                loadRow(a.image, ra, lineA);
            if (rb != lastB)
                loadRow(b.image, rb, lineB);
            lastA = ra;
            lastB = rb;
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const int pa = levelA[lineA[(size_t)columnsA[(size_t)x]]];
                const int pb = levelB[lineB[(size_t)columnsB[(size_t)x]]];
                // The second layer over the first in the same colour covers 1 - (1 - a)(1 - b).
                row[x * out.pixelStride] = (juce::uint8)(255 - multiply255(255 - pa, 255 - pb));
            }
        }
    }

    g.setColour(colour.withAlpha(1.0f));
    deviceblit::drawImageAtDevicePixel(g, scratch.getClippedImage({0, 0, area.getWidth(), area.getHeight()}),
                                       area.getPosition(), true);
    g.setColour(colourB);
}
