/*
 * Simulates and draws the dial's sparks and streaks. step spawns particles through emitDue, which
 * takes each direction from sampleDirection and uses the overlay's shared Random. It then moves
 * sparks along their rays, ages streaks and retires finished ones by swap-removal. drawParticles
 * only reads that state: it gathers each kind into one stroked path, glows that path once with
 * drawBlurredPathPair, then strokes each particle's core on top.
 */
#include "editor/ParticleOverlay.h"

#include "editor/ParticleGlow.h"
#include "gui/Angles.h"
#include "gui/WumpLnF.h"

#include <cmath>

namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;
constexpr float innerRadius = 50.0f;

// Order does not matter: the last one takes the removed one's place, and that slot is looked at again.
template <typename T> void removeSwapped(std::vector<T>& items, size_t i)
{
    items[i] = items.back();
    items.pop_back();
}

// Emits what the timer says is due: one try per interval that has run out, none once the cap is reached, and
// nothing for a try whose direction could not be drawn. `make` builds a particle along a drawn direction.
template <typename Particle, typename Make>
void emitDue(float& timer, float interval, std::vector<Particle>& items, int cap, juce::Random& random, Make make)
{
    // The interval is added before the cap check, so a full list still spends its due tries and
    // the timer ends positive: no backlog bursts out once room frees. A try whose direction fails
    // also spends its interval.
    while (timer <= 0.0f)
    {
        timer += interval;
        if ((int)items.size() >= cap)
            break;
        const auto angle = ParticleOverlay::sampleDirection(random);
        if (!angle)
            continue;
        items.push_back(make(*angle));
    }
}
} // namespace

std::optional<float> ParticleOverlay::sampleDirection(juce::Random& random)
{
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const float r1 = random.nextFloat();
        const float r2 = random.nextFloat();
        const float angle = twoPi * r1;
        // d is the distance from pi/2 (straight down, with y pointing down), folded into 0..pi so
        // both sides count alike.
        float d = std::abs(angle - pi / 2.0f);
        if (d > pi)
            d = twoPi - d;
        const float quarter = d / (pi / 4.0f);
        // Within pi/4 of straight down, acceptance rises with the cube of the distance: 0.15 at d
        // = 0, and at d = pi/8 quarter is 0.5, giving 0.15 + 0.85 * 0.125 = 0.256.
        const float acceptance = d >= pi / 4.0f ? 1.0f : 0.15f + 0.85f * quarter * quarter * quarter;
        if (r2 <= acceptance)
            return angle;
    }
    return std::nullopt;
}

void ParticleOverlay::step(float dt)
{
    const float a = intensity;
    if (a < minIntensity)
    {
        sparks.clear();
        streaks.clear();
        return;
    }
    const float reachRadius = reach();

    sparkTimer -= dt;
    // One try every 0.04 - 0.03a seconds, never under 5 ms: 40 ms at a = 0, 10 ms at a = 1.
    emitDue(sparkTimer, juce::jmax(0.04f - 0.03f * a, 0.005f), sparks, maxSparks, random,
            [&](float angle)
            {
                Spark s;
                s.angle = angle;
                s.size = 0.3f + 0.9f * random.nextFloat();
                s.speed = 150.0f + 300.0f * random.nextFloat() + 400.0f * a;
                s.accent = random.nextFloat() < 0.25f;
                if (outward)
                {
                    // Outward sparks run from innerRadius out to the reach. Inward ones start
                    // between half the reach and the reach and run in until they fall below
                    // innerRadius, with limit keeping their start for drawParticles to measure
                    // progress against.
                    s.radius = innerRadius;
                    s.limit = reachRadius;
                }
                else
                {
                    s.radius = s.limit = (0.5f + 0.5f * random.nextFloat()) * reachRadius;
                }
                return s;
            });

    for (size_t i = 0; i < sparks.size();)
    {
        auto& s = sparks[i];
        s.radius += (outward ? dt : -dt) * s.speed;
        if (outward ? s.radius > s.limit : s.radius < innerRadius)
            removeSwapped(sparks, i);
        else
            ++i;
    }

    streakTimer -= dt;
    // Below 0.3 intensity no streaks spawn and the timer is held at 0, so the first streak comes
    // on the next step once intensity rises again; streaks already alive still age out.
    if (a > 0.3f)
    {
        emitDue(streakTimer, juce::jmax(0.35f - 0.3f * a, 0.05f), streaks, maxStreaks, random,
                [&](float angle)
                {
                    Streak k;
                    k.angle = angle;
                    k.length = 80.0f + 120.0f * random.nextFloat() + 80.0f * a;
                    const float c = std::cos(k.angle), sn = std::sin(k.angle);
                    for (int l = 0; l < 9; ++l)
                    {
                        const float r = random.nextFloat();
                        const float s = (float)l / 8.0f;
                        // Sideways jitter of up to 6 units either way, weighted by a tent that is
                        // 0 at s = 0 and s = 1 and 1 at s = 0.5, so both ends stay on the ray.
                        const float o = (r - 0.5f) * 12.0f * (1.0f - 2.0f * std::abs(s - 0.5f));
                        const float q = 60.0f + s * k.length;
                        // Kept relative to the centre, starting 60 units out; drawParticles adds
                        // the centre when stroking.
                        k.points[l] = {q * c - o * sn, q * sn + o * c};
                    }
                    return k;
                });
    }
    else
    {
        streakTimer = 0.0f;
    }

    for (size_t i = 0; i < streaks.size();)
    {
        streaks[i].age += dt;
        if (streaks[i].age >= streaks[i].life)
            removeSwapped(streaks, i);
        else
            ++i;
    }
}

juce::Point<float> makeJitter(float intensity, float threshold, float scale, juce::Random& random)
{
    if (intensity < threshold)
        return {};
    const float span = 1.0f - threshold;
    // The gain grows linearly from 0 at the threshold to (0.85 - threshold) / (1 - threshold) at
    // intensity 1. With a threshold of 0.5, intensity 0.75 gives 0.7 * 0.5 = 0.35, so each axis
    // lands within ±0.35 * scale.
    const float g = ((0.85f - threshold) / span) * ((intensity - threshold) / span);
    const float x = (random.nextFloat() - 0.5f) * 2.0f * g * scale;
    const float y = (random.nextFloat() - 0.5f) * 2.0f * g * scale;
    return {x, y};
}

void drawParticles(juce::Graphics& g, const ParticleOverlay& overlay, const Scheme& scheme, float dialRadius)
{
    const float a = overlay.intensity;
    if (a < ParticleOverlay::minIntensity)
        return;

    const juce::Point<float> c(overlay.centreX, overlay.centreY);
    const float inner = juce::jmax(dialRadius - 3.5f, 1.0f);
    const auto unit = [](float t) { return juce::Point<float>(std::cos(t), std::sin(t)); };

    if (!overlay.sparks.empty())
    {
        struct Core
        {
            juce::Line<float> line;
            float width, alpha;
            bool accent;
        };
        std::vector<Core> cores;
        cores.reserve(overlay.sparks.size());
        juce::Path combined;
        for (const auto& s : overlay.sparks)
        {
            const auto u = unit(s.angle);
            const auto head = c + u * s.radius;
            // The tail trails the head by 20 + 40a units: back toward the centre for outward
            // sparks, no nearer than inner, and outward for inward ones, no farther than their
            // limit.
            const float tailDistance = overlay.outward ? juce::jmax(s.radius - 20.0f - 40.0f * a, inner)
                                                       : juce::jmin(s.radius + 20.0f + 40.0f * a, s.limit);
            const auto tail = c + u * tailDistance;
            // q is the spark's place between inner and its limit, with the span held to at least
            // 1; outward sparks thin and fade as q grows, inward ones brighten as it falls. At a =
            // 1 an outward spark with q = 0.5 is 1.3 times its size wide at alpha 0.65.
            const float q = (s.radius - inner) / juce::jmax(s.limit - inner, 1.0f);
            const float width = s.size * (overlay.outward ? 1.6f - 0.6f * q : 1.6f - q);
            const float alpha =
                juce::jlimit(0.0f, 1.0f, overlay.outward ? a * (1.0f - 0.7f * q) : a * (0.3f + 0.7f * (1.0f - q)));
            juce::Path segment;
            segment.startNewSubPath(tail);
            segment.lineTo(head);
            juce::PathStrokeType(width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
                .createStrokedPath(segment, segment);
            // One path for all sparks, so each glow layer is blurred once per frame for all of
            // them together.
            combined.addPath(segment);
            cores.push_back({{tail, head}, width, alpha, s.accent});
        }
        drawBlurredPathPair(g, combined, scheme.primary, 7.0f, 0.55f * a, 3.0f, 0.4f * a, 0.33f);
        for (const auto& core : cores)
        {
            g.setColour((core.accent ? scheme.fxAccent : scheme.primary).withAlpha(core.alpha));
            g.drawLine(core.line, core.width);
        }
    }

    if (!overlay.streaks.empty())
    {
        const juce::PathStrokeType stroke(1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
        const auto polyline = [&c](const ParticleOverlay::Streak& k)
        {
            juce::Path p;
            p.startNewSubPath(c + k.points[0]);
            for (int l = 1; l < 9; ++l)
                p.lineTo(c + k.points[l]);
            return p;
        };
        juce::Path combined;
        for (const auto& k : overlay.streaks)
        {
            juce::Path stroked;
            stroke.createStrokedPath(stroked, polyline(k));
            combined.addPath(stroked);
        }
        drawBlurredPathPair(g, combined, scheme.fxAccent, 9.0f, 0.7f * a, 4.0f, 0.45f * a, 0.33f);
        for (const auto& k : overlay.streaks)
        {
            // Each streak's core fades linearly to nothing over its life.
            g.setColour(scheme.fxAccent.withAlpha(juce::jlimit(0.0f, 1.0f, 0.9f * a * (1.0f - k.age / k.life))));
            g.strokePath(polyline(k), stroke);
        }
    }
}
