#pragma once

#include <juce_graphics/juce_graphics.h>

// Decides when a cached device copy whose content is unchanged but whose placement moved (a window resized,
// a display scale changed) may be made again, and when the old copy, resampled, stands in for it.
//
// While a window is being resized every copy would be remade at every intermediate size: at large scales
// that held the message thread for a tenth of a second per drag step. So an editor on screen holds rebuilds
// for as long as it counts as being resized; copies then stand in. When the hold ends, the copies are remade
// a few per paint: a budget of rebuild time fills with real time and each rebuild spends what it took, so no
// single pass remakes every copy of a large window at once. Copies that stood in are counted, so an editor
// knows to paint again until all of them are crisp.
//
// Without a hold (no window resized on screen: tests, snapshots, an editor that was only scaled before it
// was shown) every stale copy is remade at once, as before. One gate serves the process: the copies it rules
// are shared by every editor the host has open, all on the message thread.
class RebuildGate
{
public:
    // Rebuilds stand aside until `seconds` from now on the animation clock; the budget then applies for a
    // while longer, until the copies that stood in have been remade.
    static void holdFor(double seconds);
    static bool isHeld();

    // True when a stale copy may be remade now; false when it should stand in (and be counted). Always true
    // while another copy is being made: a stand-in drawn into a copy would stay in it.
    static bool mayRebuild();

    // Marks the making of a copy for as long as it lives, and charges the real time it took to the budget.
    class ScopedRebuild
    {
    public:
        ScopedRebuild();
        ~ScopedRebuild();
        ScopedRebuild(const ScopedRebuild&) = delete;
        ScopedRebuild& operator=(const ScopedRebuild&) = delete;

    private:
        double started;
    };
    // What a rebuild took, in milliseconds of real time.
    static void spent(double milliseconds);

    // Draws a kept picture, resampled cheaply, where a picture that may not be remade yet belongs, and counts
    // it as standing in.
    static void drawStandIn(juce::Graphics& g, const juce::Image& picture, const juce::AffineTransform& toUser,
                            bool fillAlpha);
    // How many copies have stood in so far: an editor that sees it grow paints again once the hold is over.
    static juce::uint64 standIns();

    // Forgets any hold and refills the budget (for tests).
    static void reset();

    // The budget: at most this much rebuild time at once, refilled at this many milliseconds per millisecond.
    static constexpr double burstMs = 12.0;
    static constexpr double refillPerMs = 0.5;
    // How long after a hold has ended the budget still applies, if copies keep standing in that long.
    static constexpr double recoverySeconds = 1.0;
};
