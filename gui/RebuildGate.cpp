#include "gui/RebuildGate.h"

#include "gui/AnimationClock.h"

#include <algorithm>
#include <limits>

namespace
{
struct GateState
{
    double heldUntil = -std::numeric_limits<double>::infinity(); // animation clock, seconds
    double tokens = RebuildGate::burstMs;                        // rebuild time left, ms
    double lastRefill = 0.0;                                     // real time, ms
    juce::uint64 standIns = 0;
    int making = 0; // copies being made, one inside another
};

GateState& gate()
{
    static GateState state;
    return state;
}

// The cost of a rebuild is the time it held the thread, read from the GUI's one clock: real time in the
// product, and in a test the test's own clock, so that what a test sees never depends on how fast the machine
// made the copies.
double realMs()
{
    return AnimationClock::hiResSeconds() * 1000.0;
}

void refill()
{
    auto& s = gate();
    const double now = realMs();
    s.tokens = std::min(RebuildGate::burstMs, s.tokens + std::max(0.0, now - s.lastRefill) * RebuildGate::refillPerMs);
    s.lastRefill = now;
}

bool inRecovery()
{
    return AnimationClock::hiResSeconds() < gate().heldUntil + RebuildGate::recoverySeconds;
}
} // namespace

void RebuildGate::holdFor(double seconds)
{
    auto& s = gate();
    if (!inRecovery())
    {
        // A hold after quiet time starts with a full budget.
        s.tokens = burstMs;
        s.lastRefill = realMs();
    }
    s.heldUntil = std::max(s.heldUntil, AnimationClock::hiResSeconds() + seconds);
}

bool RebuildGate::isHeld()
{
    return AnimationClock::hiResSeconds() < gate().heldUntil;
}

bool RebuildGate::mayRebuild()
{
    if (gate().making > 0)
        return true;
    if (isHeld())
        return false;
    if (!inRecovery())
        return true;
    refill();
    return gate().tokens > 0.0;
}

RebuildGate::ScopedRebuild::ScopedRebuild() : started(realMs())
{
    ++gate().making;
}

RebuildGate::ScopedRebuild::~ScopedRebuild()
{
    // Only the outermost copy is charged: its time includes the copies made inside it.
    if (--gate().making == 0)
        spent(realMs() - started);
}

void RebuildGate::spent(double milliseconds)
{
    if (!inRecovery())
        return;
    refill();
    gate().tokens -= std::max(0.0, milliseconds);
}

void RebuildGate::drawStandIn(juce::Graphics& g, const juce::Image& picture, const juce::AffineTransform& toUser,
                              bool fillAlpha)
{
    juce::Graphics::ScopedSaveState saved(g);
    g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed(picture, toUser, fillAlpha);
    ++gate().standIns;
}

juce::uint64 RebuildGate::standIns()
{
    return gate().standIns;
}

void RebuildGate::reset()
{
    auto& s = gate();
    s.heldUntil = -std::numeric_limits<double>::infinity();
    s.tokens = burstMs;
    s.lastRefill = realMs();
    s.making = 0;
}
