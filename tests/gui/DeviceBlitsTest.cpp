#include "gui/DeviceBlits.h"

#include "support/PictureMeasure.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// A premultiplied pixel of any opacity, or an opaque one.
juce::PixelARGB randomBlitPixel(juce::Random& random, bool opaque)
{
    const int alpha = opaque ? 255 : random.nextInt(256);
    juce::PixelARGB p;
    p.setARGB((juce::uint8)alpha, (juce::uint8)random.nextInt(alpha + 1), (juce::uint8)random.nextInt(alpha + 1),
              (juce::uint8)random.nextInt(alpha + 1));
    return p;
}

juce::Image randomBlitImage(int width, int height, bool opaque, juce::int64 seed)
{
    juce::Random random(seed);
    juce::Image image(juce::Image::ARGB, width, height, false);
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            *reinterpret_cast<juce::PixelARGB*>(data.getPixelPointer(x, y)) = randomBlitPixel(random, opaque);
    return image;
}

// Rectangles that touch, stand apart and cut the image's edges, as a window repainting patches has them.
juce::RectangleList<int> patchworkClip()
{
    juce::RectangleList<int> clip;
    for (const auto r :
         {juce::Rectangle<int>(3, 2, 9, 30), juce::Rectangle<int>(12, 10, 5, 7), juce::Rectangle<int>(25, 0, 14, 11),
          juce::Rectangle<int>(30, 20, 30, 25), juce::Rectangle<int>(0, 40, 4, 3)})
        clip.add(r);
    return clip;
}

bool sameImagePixels(const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y).getARGB() != b.getPixelAt(x, y).getARGB())
                return false;
    return true;
}

} // namespace

// The row blend is JUCE's PixelARGB::blend, bit for bit, for every length (whole groups and the rest).
TEST(BlendRow, IsJucesBlendPixelForPixel)
{
    juce::Random random(21);
    for (int n = 0; n < 40; ++n)
    {
        std::vector<juce::PixelARGB> source((size_t)n), dest((size_t)n);
        for (int i = 0; i < n; ++i)
        {
            source[(size_t)i] = randomBlitPixel(random, random.nextInt(4) == 0);
            dest[(size_t)i] = randomBlitPixel(random, random.nextBool());
        }
        auto expected = dest;
        for (int i = 0; i < n; ++i)
            expected[(size_t)i].blend(source[(size_t)i]);
        deviceblit::blendRow(dest.data(), source.data(), n);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(dest[(size_t)i].getNativeARGB(), expected[(size_t)i].getNativeARGB()) << n << " " << i;
    }
}

// A kept image blitted through a clip of many rectangles, blended or (when every pixel is opaque) copied,
// leaves exactly what JUCE's own blit leaves over whatever the device held.
TEST(DevicePixelBlit, ThroughManyRectanglesLeavesWhatJucesBlitLeaves)
{
    struct Case
    {
        bool opaqueImage;
        bool saidOpaque;
        juce::Point<int> at;
    };
    for (const auto& c :
         {Case{false, false, {5, 3}}, Case{true, false, {0, 0}}, Case{true, true, {-4, 6}}, Case{true, true, {20, -2}}})
    {
        SCOPED_TRACE(c.at.toString() + (c.saidOpaque ? " copied" : " blended"));
        const auto image = randomBlitImage(40, 38, c.opaqueImage, 3);
        auto expected = randomBlitImage(64, 48, false, 4);
        auto actual = expected.createCopy();
        {
            juce::Graphics g(expected);
            g.reduceClipRegion(patchworkClip());
            g.drawImageAt(image, c.at.x, c.at.y);
        }
        {
            juce::Graphics g(actual);
            g.reduceClipRegion(patchworkClip());
            g.addTransform(juce::AffineTransform::scale(1.7f)); // dropped: the position is in device pixels
            EXPECT_TRUE(deviceblit::drawImageAtDevicePixel(g, image, c.at, false, c.saidOpaque));
        }
        EXPECT_TRUE(sameImagePixels(actual, expected));
    }
}

// Drawn through a transform, an image lands as JUCE lands it: blitted where JUCE itself would only move it by
// whole pixels (within its tolerance, and its rounding of the position), resampled where it would not.
TEST(DevicePixelBlit, TransformedDrawLeavesWhatJucesDrawLeaves)
{
    struct Case
    {
        const char* name;
        juce::AffineTransform context, image;
        juce::Graphics::ResamplingQuality quality;
    };
    const Case cases[] = {
        {"identity", {}, {}, juce::Graphics::lowResamplingQuality},
        {"whole move", juce::AffineTransform::translation(3.0f, 2.0f), juce::AffineTransform::translation(-1.0f, 4.0f),
         juce::Graphics::mediumResamplingQuality},
        {"device copy at 2.5", juce::AffineTransform::scale(2.5f), juce::AffineTransform::scale(1.0f / 2.5f),
         juce::Graphics::lowResamplingQuality},
        {"fraction, low quality",
         {},
         juce::AffineTransform::translation(2.3f, 1.6f),
         juce::Graphics::lowResamplingQuality},
        {"fraction, medium quality",
         {},
         juce::AffineTransform::translation(2.3f, 1.6f),
         juce::Graphics::mediumResamplingQuality},
        {"scaled", {}, juce::AffineTransform::scale(1.3f), juce::Graphics::lowResamplingQuality},
    };
    const auto image = randomBlitImage(40, 38, false, 5);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto expected = randomBlitImage(64, 48, false, 6);
        auto actual = expected.createCopy();
        for (auto* target : {&expected, &actual})
        {
            juce::Graphics g(*target);
            g.reduceClipRegion(patchworkClip());
            g.addTransform(c.context);
            g.setImageResamplingQuality(c.quality);
            if (target == &expected)
                g.drawImageTransformed(image, c.image);
            else
                deviceblit::drawImageTransformed(g, image, c.image);
        }
        EXPECT_TRUE(sameImagePixels(actual, expected));
    }
}

// Paths filled once through a clip of many rectangles come out as JUCE fills each: exactly through a single
// rectangle, and within a level where a rectangle's side cuts a partly covered pixel; nothing outside the clip.
TEST(PathFillsAcrossClip, MatchJucesFillsThroughTheSameClip)
{
    juce::Path spectrumLike, line;
    spectrumLike.startNewSubPath(-2.0f, 60.0f);
    line.startNewSubPath(-2.0f, 30.0f);
    juce::Random random(8);
    for (int i = 0; i <= 30; ++i)
    {
        const juce::Point<float> p(-2.0f + 2.3f * (float)i, 8.0f + 30.0f * random.nextFloat());
        spectrumLike.lineTo(p);
        line.lineTo(p);
    }
    spectrumLike.lineTo(67.0f, 60.0f);
    spectrumLike.closeSubPath();
    juce::Path outline;
    juce::PathStrokeType(0.9f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
        .createStrokedPath(outline, line);

    const auto fillColour = juce::Colours::orange.withAlpha(0.14f), lineColour = juce::Colours::orange.withAlpha(0.45f);
    for (const bool manyRectangles : {false, true})
        for (const float scale : {1.0f, 2.5f})
        {
            SCOPED_TRACE(juce::String(manyRectangles ? "many" : "one") + " at " + juce::String(scale));
            const auto clip = manyRectangles ? patchworkClip() : juce::RectangleList<int>({2, 3, 50, 40});
            auto expected = randomBlitImage(64, 48, true, 9);
            auto actual = expected.createCopy();
            const auto before = expected.createCopy();
            {
                juce::Graphics g(expected);
                g.reduceClipRegion(clip);
                g.addTransform(juce::AffineTransform::scale(scale));
                g.setColour(fillColour);
                g.fillPath(spectrumLike);
                g.setColour(lineColour);
                g.fillPath(outline);
            }
            std::vector<int> scratch;
            {
                juce::Graphics g(actual);
                g.reduceClipRegion(clip);
                g.addTransform(juce::AffineTransform::scale(scale));
                EXPECT_TRUE(
                    deviceblit::fillPathsAcrossClip(g, {{&spectrumLike, fillColour}, {&outline, lineColour}}, scratch));
            }
            EXPECT_FALSE(sameImagePixels(actual, before));
            if (manyRectangles)
                EXPECT_LE(picturemeasure::worstChannelDifference(actual, expected), 1);
            else
                EXPECT_TRUE(sameImagePixels(actual, expected));
            for (int y = 0; y < actual.getHeight(); ++y)
                for (int x = 0; x < actual.getWidth(); ++x)
                    if (!clip.containsPoint({x, y}))
                        ASSERT_EQ(actual.getPixelAt(x, y).getARGB(), before.getPixelAt(x, y).getARGB())
                            << x << "," << y;
        }
}

// Where the destination still holds a known image, wholly covered runs copied from that image with the colour
// blended over it leave the same pixels as blending them; another destination ignores the copy.
TEST(PathFillsAcrossClip, CoveredRunsCopiedFromTheBlendedImageMatchBlendingThem)
{
    juce::Path shape;
    shape.addTriangle(-5.0f, 45.0f, 30.0f, 4.0f, 70.0f, 45.0f);
    const auto colour = juce::Colours::skyblue.withAlpha(0.3f);
    const auto under = randomBlitImage(64, 48, true, 10);
    auto covered = under.createCopy();
    {
        const juce::Image::BitmapData data(covered, juce::Image::BitmapData::readWrite);
        for (int y = 0; y < covered.getHeight(); ++y)
            for (int x = 0; x < covered.getWidth(); ++x)
                reinterpret_cast<juce::PixelARGB*>(data.getPixelPointer(x, y))->blend(colour.getPixelARGB());
    }
    const juce::Image stranger(juce::Image::ARGB, 64, 48, true);
    for (const auto* destination : {(const juce::Image*)nullptr, &stranger, &under})
    {
        auto blended = under.createCopy();
        auto copied = destination == &under ? under : under.createCopy(); // `under` itself is drawn on last
        std::vector<int> scratch;
        for (auto* target : {&blended, &copied})
        {
            juce::Graphics g(*target);
            g.reduceClipRegion(patchworkClip());
            const bool useCopy = target == &copied;
            EXPECT_TRUE(deviceblit::fillPathsAcrossClip(
                g, {{&shape, colour, useCopy ? destination : nullptr, useCopy ? &covered : nullptr}}, scratch));
        }
        EXPECT_TRUE(sameImagePixels(copied, blended));
    }
}

// Contexts the helpers cannot see into are left to the caller.
TEST(PathFillsAcrossClip, RefusesAContextWithoutAClipOfRectangles)
{
    juce::Image image(juce::Image::ARGB, 20, 20, true);
    juce::Graphics g(image);
    juce::Path round;
    round.addEllipse(2.0f, 2.0f, 16.0f, 16.0f);
    g.reduceClipRegion(round);
    std::vector<int> scratch;
    EXPECT_FALSE(deviceblit::fillPathsAcrossClip(g, {{&round, juce::Colours::red}}, scratch));
    EXPECT_EQ(image.getPixelAt(10, 10).getAlpha(), 0);
}
