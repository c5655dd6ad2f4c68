/*
 * Animates and paints the bypass overlay. step runs once per frame with the elapsed time and moves
 * a shared fade toward 1 while bypassed and toward 0 otherwise. That fade drives everything paint
 * draws: the scrim's alpha, the text colour, and the mark's position, size, rotation and opacity.
 * paint layers a feathered scrim that leaves the badge clear, small blinking text, a bouncing mark
 * and large blinking text. markBounces, advanced by step, chooses which of the four mark drawables
 * paint shows.
 */
#include "editor/BypassOverlay.h"

#include "gui/WumpFonts.h"

#include <cmath>

void BypassOverlay::restartMark() noexcept
{
    markX = dialCentreX;
    markY = dialCentreY;
    markVelocityX = 58.9f;
    markVelocityY = -74.1f;
    markBounces = 0;
}

void BypassOverlay::step(float dt, bool bypassed, bool effectsOn, float logicalHeight) noexcept
{
    const float target = bypassed ? 1.0f : 0.0f;
    // An exponential approach with a 0.16 s time constant, independent of frame rate: a dt of 0.16
    // covers about 63% of the remaining distance.
    fade += (target - fade) * (1.0f - std::exp(-dt / 0.16f));
    // Snaps the fade so it reaches exactly 0 or 1; at 0 paint returns early and the blink resets.
    if (std::abs(target - fade) < 0.002f)
        fade = target;

    if (fade > 0.0f)
    {
        blinkPhase += dt;
        if (blinkPhase >= blinkPeriod)
            blinkPhase -= blinkPeriod;
    }
    else
    {
        // Each fade-in restarts the blink cycle from its start.
        blinkPhase = 0.0;
    }
    blinkVisible = blinkPhase < blinkVisibleFor;

    // The mark moves only while the overlay shows at least partly and effectsOn is set.
    markMoving = fade > 0.0f && effectsOn;
    if (!markMoving)
        return;

    markX += dt * markVelocityX;
    markY += dt * markVelocityY;
    // Clamps the position to the wall it crossed, reverses that axis and counts a bounce; both
    // axes can bounce in one step, counting two.
    const auto bounce = [this](float& position, float& velocity, float low, float high)
    {
        if (position < low || position > high)
        {
            position = position < low ? low : high;
            velocity = -velocity;
            ++markBounces;
        }
    };
    // The horizontal walls come from a logical width of 700, the same width whose centre, 350, the
    // large text uses.
    bounce(markX, markVelocityX, bounceMargin, 700.0f - bounceMargin);
    bounce(markY, markVelocityY, bounceMargin, logicalHeight - bounceMargin);
}

juce::Point<float> BypassOverlay::getMarkCentre() const noexcept
{
    // Blends from the dial centre at fade 0 to the free position at fade 1; at fade 0.5 the mark
    // sits halfway.
    return {(markX - dialCentreX) * fade + dialCentreX, (markY - dialCentreY) * fade + dialCentreY};
}

juce::Rectangle<int> BypassOverlay::getMarkRepaintBox(float scale) const noexcept
{
    const auto p = getMarkCentre();
    // The half-size grows from 80 logical units to 152 at full fade, matching the mark's 1.9x
    // growth; it is then scaled and rounded outward to whole pixels.
    const float c = 80.0f * (1.0f + 0.9f * fade);
    return juce::Rectangle<float>(p.x - c, p.y - c, 2.0f * c, 2.0f * c)
        .transformedBy(juce::AffineTransform::scale(scale))
        .getSmallestIntegerContainer();
}

juce::Path BypassOverlay::makeBypassTextPath(float logicalHeight)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(getUiFontBold(100.0f).withExtraKerningFactor(0.22f), "BYPASSED", 0.0f, 0.0f);
    juce::Path path;
    glyphs.createPath(path);
    const auto b = path.getBounds();
    // Empty glyph bounds give an empty path, which paint skips.
    if (b.getWidth() <= 0.0f || b.getHeight() <= 0.0f)
        return {};
    // Scales the text to 504 units wide, then centres it at (350, logicalHeight / 2).
    const float k = 504.0f / b.getWidth();
    path.applyTransform(juce::AffineTransform::scale(k));
    const auto c = path.getBounds().getCentre();
    path.applyTransform(juce::AffineTransform::translation(350.0f - c.x, logicalHeight / 2.0f - c.y));
    return path;
}

juce::Rectangle<float> BypassOverlay::smallTextArea(juce::Rectangle<float> t, juce::Point<float> badge) noexcept
{
    const float bottom = badge.y + t.getBottom();
    // An 8-unit strip centred between the badge's text bottom and y = 33: a bottom of 21 gives a
    // top of 23, so the strip covers 23 to 31.
    return {badge.x + t.getX(), bottom + (33.0f - bottom - 8.0f) / 2.0f, t.getWidth(), 8.0f};
}

void BypassOverlay::updateScrimMask(int width, int height, juce::Rectangle<int> badge, float scale)
{
    const juce::Rectangle<int> size(0, 0, width, height);
    // The mask is rebuilt only when the size or the badge changes.
    if (scrimMask.isValid() && scrimMaskSize == size && scrimMaskBadge == badge)
        return;
    scrimMaskSize = size;
    scrimMaskBadge = badge;
    // Quarter resolution, rounded up, at least 1 pixel; paint stretches it back by 4.
    const int w = juce::jmax(1, (width + 3) / 4), h = juce::jmax(1, (height + 3) / 4);
    scrimMask = juce::Image(juce::Image::SingleChannel, w, h, false);

    const float m = 4.0f * scale;
    const float hw = juce::jmax((float)badge.getWidth() + 2.0f * m, 0.0f) / 2.0f;
    const float hh = juce::jmax((float)badge.getHeight() + 2.0f * m, 0.0f) / 2.0f;
    const float cx = (float)badge.getX() - m + hw, cy = (float)badge.getY() - m + hh;
    // The badge plus a margin of m forms a pill; straight is half the length of its flat sides.
    const float straight = juce::jmax(hw - hh, 0.0f);
    const float feather = juce::jmax(64.0f * scale, 1.0f);

    juce::Image::BitmapData data(scrimMask, juce::Image::BitmapData::writeOnly);
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j)
        {
            const float x = ((float)j + 0.5f) * 4.0f, y = ((float)i + 0.5f) * 4.0f;
            const float dx = std::abs(x - cx) - straight, dy = std::abs(y - cy);
            const float outside = std::hypot(juce::jmax(dx, 0.0f), juce::jmax(dy, 0.0f));
            // Signed distance to the pill: negative inside, positive outside.
            const float distance = outside + juce::jmin(juce::jmax(dx, dy), 0.0f) - hh;
            const float a = juce::jlimit(0.0f, 1.0f, distance / feather);
            // Smoothstep of the clamped distance: alpha is 0 inside the pill, so the scrim leaves
            // the badge clear, and rises smoothly to 255 one feather width out.
            const float v = 255.0f * a * a * a * (a * (6.0f * a - 15.0f) + 10.0f);
            *data.getPixelPointer(j, i) = (juce::uint8)std::nearbyint(v);
        }
}

void BypassOverlay::drawMark(juce::Graphics& g, juce::Drawable& d, float opacity) const
{
    const auto p = getMarkCentre();
    const float k = markBaseScale * (1.0f + 0.9f * fade);
    // Scales by k, which grows 1.9x at full fade, and translates so that the point (222.3, 227.1)
    // in the drawable lands on the mark centre.
    d.setTransform(juce::AffineTransform::scale(k).translated(p.x - 222.3f * k, p.y - 227.1f * k));
    d.draw(g, opacity);
}

void BypassOverlay::paint(juce::Graphics& g, const PaintContext& ctx)
{
    if (fade <= 0.0f)
        return;
    const float f = fade;
    const auto& scheme = ctx.scheme;
    juce::Graphics::ScopedSaveState outer(g);

    updateScrimMask(ctx.editorBounds.getWidth(), ctx.editorBounds.getHeight(), ctx.badgeBounds, ctx.scale);
    g.setImageResamplingQuality(juce::Graphics::mediumResamplingQuality);
    g.setColour(scheme.bg.withAlpha(0.88f * f));
    if (scrimMask.isValid() && !g.getClipBounds().isEmpty())
    {
        juce::Graphics::ScopedSaveState s(g);
        // Clips to the mask so the fill leaves the badge area clear.
        g.reduceClipRegion(scrimMask, juce::AffineTransform::scale(4.0f));
        g.fillAll();
    }

    // The small text is painted before the mark and the large text after it, so the mark sits
    // between them.
    if (blinkVisible)
    {
        juce::Graphics::ScopedSaveState s(g);
        g.addTransform(juce::AffineTransform::scale(ctx.scale));
        g.setFont(getUiFontBold(6.88f).withExtraKerningFactor(0.22f));
        g.setColour(scheme.primary.withAlpha(f));
        g.drawText("BYPASSED", ctx.smallTextArea, juce::Justification::centred, false);
    }

    // Each bounce switches to the next of four marks.
    const int i = markBounces % 4;
    auto* d = ctx.marks[(size_t)i].get();
    if (d != nullptr && d->getDrawableBounds().getHeight() > 0.0f)
    {
        juce::Graphics::ScopedSaveState s(g);
        const auto p = getMarkCentre();
        // At fade 0 the turn is (macro - 1) x 1.5 pi, for example -1.5 pi at macro 0; at full fade
        // it is 0.
        const float turn =
            (1.0f - f) * (juce::jlimit(0.0f, 1.0f, ctx.smoothedMacro) - 1.0f) * 1.5f * juce::MathConstants<float>::pi;
        g.addTransform(juce::AffineTransform::rotation(turn, p.x, p.y).scaled(ctx.scale));
        // Opacity rises from 0.5 to 1 with the fade.
        const float c = 0.5f + 0.5f * f;
        if (i == 0)
            drawMark(g, *d, c);
        else
        {
            // For marks other than the first, mark 0 stays underneath while fading, and the chosen
            // mark is drawn on top at f x c.
            if (f < 1.0f && ctx.marks[0] != nullptr)
                drawMark(g, *ctx.marks[0], c);
            if (f > 0.0f)
                drawMark(g, *d, f * c);
        }
    }

    if (blinkVisible)
    {
        juce::Graphics::ScopedSaveState s(g);
        g.addTransform(juce::AffineTransform::scale(ctx.scale));
        const auto path = makeBypassTextPath(ctx.logicalHeight);
        if (!path.isEmpty())
        {
            g.setColour(scheme.primary.withAlpha(f));
            g.fillPath(path);
        }
    }
}
