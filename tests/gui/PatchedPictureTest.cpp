#include "gui/PatchedPicture.h"
#include "gui/RebuildGate.h"
#include "support/ManualAnimationClock.h"

#include "support/PictureMeasure.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace WUMP_UNIT_ID
{

namespace
{
// A base with a translucent corner, a middle that moves with `middleX`, and a top of translucent and clear
// parts: every way the three can stack over one another.
struct Scene
{
    float middleX = 10.0f;
    juce::Colour topColour = juce::Colours::yellow.withAlpha(0.5f);

    PatchedPicture::Layer base(std::uint64_t key) const
    {
        return {key, [](juce::Graphics& g)
                {
                    g.setColour(juce::Colours::darkblue);
                    g.fillRoundedRectangle(0.0f, 0.0f, 60.0f, 40.0f, 6.0f);
                }};
    }
    PatchedPicture::Layer top(std::uint64_t key) const
    {
        return {key, [this](juce::Graphics& g)
                {
                    g.setColour(topColour);
                    g.fillEllipse(20.0f, 5.0f, 25.0f, 25.0f);
                    g.setColour(juce::Colours::white);
                    g.drawLine(0.0f, 20.5f, 60.0f, 20.5f, 1.3f);
                }};
    }
    void middle(juce::Graphics& g) const
    {
        g.setColour(juce::Colours::red.withAlpha(0.6f));
        g.fillEllipse(middleX, 8.0f, 14.0f, 14.0f);
    }
};

juce::Image paintWith(PatchedPicture& picture, const Scene& scene, std::uint64_t baseKey, std::uint64_t topKey,
                      const juce::RectangleList<int>& patches, float scale)
{
    juce::Image image(juce::Image::ARGB, 160, 110, true);
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(scale));
    picture.draw(g, {0.0f, 0.0f, 60.0f, 40.0f}, scene.base(baseKey), scene.top(topKey), patches,
                 [&](juce::Graphics& mg) { scene.middle(mg); });
    return image;
}

// The three layers drawn straight into an image, one over the other, as the picture must show them.
juce::Image paintDirectly(const Scene& scene, float scale)
{
    juce::Image image(juce::Image::ARGB, 160, 110, true);
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(scale));
    scene.base(0).render(g);
    scene.middle(g);
    scene.top(0).render(g);
    return image;
}

} // namespace

// Composed in layers and patches, the picture is the three layers drawn one over the other, at scale 1 and at a
// fractional scale, within the rounding of blending a layer drawn apart (a level or two); a patch renders only
// what moved, and a new key or scale renders the layers again.
TEST(PatchedPicture, PatchesAndLayersComposeAsDirectDrawing)
{
    for (const float scale : {1.0f, 2.5f})
    {
        SCOPED_TRACE(scale);
        PatchedPicture picture;
        Scene scene;
        EXPECT_LE(picturemeasure::worstChannelDifference(paintWith(picture, scene, 1, 1, {}, scale),
                                                         paintDirectly(scene, scale)),
                  2);
        EXPECT_EQ(picture.getWholeRenders(), 1);

        // The middle moves; the patch covers both of its places.
        scene.middleX = 30.0f;
        const auto patched = paintWith(picture, scene, 1, 1, juce::Rectangle<int>(9, 7, 37, 16), scale);
        EXPECT_EQ(picture.getWholeRenders(), 1);
        EXPECT_EQ(picture.getPatchRenders(), 1);
        EXPECT_LE(picturemeasure::worstChannelDifference(patched, paintDirectly(scene, scale)), 2);

        // Without a patch, a move is not shown: the picture is kept as it was.
        scene.middleX = 40.0f;
        EXPECT_GT(picturemeasure::worstChannelDifference(paintWith(picture, scene, 1, 1, {}, scale),
                                                         paintDirectly(scene, scale)),
                  50);

        // A new top key composes the whole picture again.
        scene.topColour = juce::Colours::green.withAlpha(0.3f);
        EXPECT_LE(picturemeasure::worstChannelDifference(paintWith(picture, scene, 1, 2, {}, scale),
                                                         paintDirectly(scene, scale)),
                  2);
        EXPECT_EQ(picture.getWholeRenders(), 2);
        paintWith(picture, scene, 2, 2, {}, scale);
        EXPECT_EQ(picture.getWholeRenders(), 3);
    }
}

// Several patches of one frame are composed together and leave what composing each alone leaves, within the
// level JUCE's rasteriser differs by where a clip's side cuts a partly covered pixel.
TEST(PatchedPicture, PatchesOfOneFrameComposeAsEachAlone)
{
    for (const float scale : {1.0f, 2.5f})
    {
        SCOPED_TRACE(scale);
        PatchedPicture together, apart;
        Scene scene;
        paintWith(together, scene, 1, 1, {}, scale);
        paintWith(apart, scene, 1, 1, {}, scale);
        scene.middleX = 24.0f;
        const juce::Rectangle<int> left(9, 7, 12, 16), right(21, 7, 18, 16);
        juce::RectangleList<int> both(left);
        both.add(right);
        const auto once = paintWith(together, scene, 1, 1, both, scale);
        paintWith(apart, scene, 1, 1, left, scale);
        const auto twice = paintWith(apart, scene, 1, 1, right, scale);
        EXPECT_LE(picturemeasure::worstChannelDifference(once, twice), 1);
        EXPECT_LE(picturemeasure::worstChannelDifference(once, paintDirectly(scene, scale)), 2);
    }
}

// A base that covers every pixel makes the picture opaque (its blit then is a copy); one with clear corners does
// not. The base with a colour blended over it is the base's pixels each blended as a solid fill blends them,
// and follows the base when its key changes.
TEST(PatchedPicture, KnowsAnOpaqueBaseAndBlendsAColourOverIt)
{
    Scene scene;
    PatchedPicture rounded;
    paintWith(rounded, scene, 1, 1, {}, 1.0f);
    EXPECT_FALSE(rounded.isPictureOpaque());

    PatchedPicture square;
    juce::Colour ground = juce::Colours::darkblue;
    const auto base = [&ground](std::uint64_t key) {
        return PatchedPicture::Layer{key, [&ground](juce::Graphics& g) { g.fillAll(ground); }};
    };
    juce::Image window(juce::Image::ARGB, 80, 50, true);
    {
        juce::Graphics g(window);
        square.draw(g, {0.0f, 0.0f, 60.0f, 40.0f}, base(1), scene.top(1), {}, [](juce::Graphics&) {});
    }
    EXPECT_TRUE(square.isPictureOpaque());

    const auto colour = juce::Colours::orange.withAlpha(0.14f);
    const auto expectBlended = [&](juce::Colour under)
    {
        const auto& blended = square.getBaseBlendedWith(colour);
        ASSERT_EQ(blended.getBounds(), square.getPicture().getBounds());
        auto pixel = under.getPixelARGB();
        pixel.blend(colour.getPixelARGB());
        for (const auto p : {juce::Point<int>(0, 0), juce::Point<int>(59, 39), juce::Point<int>(30, 12)})
        {
            const juce::Image::BitmapData data(blended, juce::Image::BitmapData::readOnly);
            EXPECT_EQ(reinterpret_cast<const juce::PixelARGB*>(data.getPixelPointer(p.x, p.y))->getNativeARGB(),
                      pixel.getNativeARGB());
        }
    };
    expectBlended(juce::Colours::darkblue);
    ground = juce::Colours::darkgreen;
    {
        juce::Graphics g(window);
        square.draw(g, {0.0f, 0.0f, 60.0f, 40.0f}, base(2), scene.top(1), {}, [](juce::Graphics&) {});
    }
    expectBlended(juce::Colours::darkgreen);
}

// While a window is being resized the whole picture of the last scale stands in, stretched, unless a layer
// changed; once the size rests it is composed again for the new scale.
TEST(PatchedPicture, WhileAResizeRunsThePictureOfTheLastScaleStandsIn)
{
    ManualAnimationClock clock;
    RebuildGate::reset();
    PatchedPicture picture;
    Scene scene;
    paintWith(picture, scene, 1, 1, {}, 2.5f);
    ASSERT_EQ(picture.getWholeRenders(), 1);

    RebuildGate::holdFor(0.25);
    const auto stretched = paintWith(picture, scene, 1, 1, {}, 2.0f);
    EXPECT_EQ(picture.getWholeRenders(), 1);
    // Away from the edges the stretched picture shows what the new scale does: the base, and the middle on it.
    const auto direct = paintDirectly(scene, 2.0f);
    for (const auto at : {juce::Point<int>(10, 70), juce::Point<int>(34, 30)})
        EXPECT_LE(picturemeasure::worstChannelDifference(stretched.getClippedImage({at, at + juce::Point<int>(1, 1)}),
                                                         direct.getClippedImage({at, at + juce::Point<int>(1, 1)})),
                  2)
            << at.toString();

    paintWith(picture, scene, 1, 2, {}, 2.0f); // a new top: composed at once
    EXPECT_EQ(picture.getWholeRenders(), 2);

    clock.advance(300);
    paintWith(picture, scene, 1, 2, {}, 1.5f);
    EXPECT_EQ(picture.getWholeRenders(), 3);
    RebuildGate::reset();
}
} // namespace WUMP_UNIT_ID
