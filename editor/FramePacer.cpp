/*
 * interval() alternates one-second 60 Hz measuring windows with ten-second rests at a rate judged
 * from the frames counted, and isDue() gates repaints against it.
 */
#include "editor/FramePacer.h"

#include <algorithm>

namespace
{
constexpr double measureSeconds = 1.0;
constexpr double restSeconds = 10.0;
// Half a 60 Hz frame of slack, so that a 16 ms timer can keep up 60 Hz.
constexpr double tolerance = 1.0 / 120.0;
} // namespace

void FramePacer::startMeasuring(double now) noexcept
{
    frameCount = 0;
    measureStart = now;
    nextMeasureTime = now + measureSeconds;
    measuring = true;
}

double FramePacer::rateFromMeasurement(int frames, double seconds, double previousRate) noexcept
{
    // Fewer than four frames is too little to judge, so the last rate stands.
    if (frames < 4)
        return previousRate;
    const double rate = frames / std::max(seconds, 0.25);
    // Example: 40 frames in one second gives 34 Hz; 55 or more becomes 60, and the result stays
    // within 8..60.
    return rate >= 55.0 ? 60.0 : std::clamp(0.85 * rate, 8.0, 60.0);
}

double FramePacer::interval(int chosenHz, double now) noexcept
{
    if (chosenHz >= 1)
        return 1.0 / chosenHz;

    // A zero next time means no cycle has begun, so the first call starts measuring.
    if (nextMeasureTime <= 0.0)
    {
        startMeasuring(now);
    }
    else if (now >= nextMeasureTime)
    {
        if (measuring)
        {
            autoFrameRate = rateFromMeasurement(frameCount, now - measureStart, autoFrameRate);
            measuring = false;
            nextMeasureTime = now + restSeconds;
        }
        else
        {
            startMeasuring(now);
        }
    }
    return measuring ? 1.0 / 60.0 : 1.0 / autoFrameRate;
}

bool FramePacer::isDue(bool effectsChanged, double now, double currentInterval) const noexcept
{
    return effectsChanged && now - lastRepaintTime >= currentInterval - tolerance;
}
