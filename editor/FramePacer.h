#pragma once

// Paces the editor's decorative repaints (sparks, jitter, level, blink). At a chosen rate it allows one
// repaint per period; in automatic mode it spends one second of every eleven letting effects repaint at up
// to 60 Hz while counting the frames actually painted, then runs the next ten seconds at 85 % of that
// measured rate, so a slow machine or host does not spend all its time redrawing sparks. Times in seconds
// from the caller's clock. Message thread only.
class FramePacer
{
public:
    // Counted by every paint of the editor, whatever caused it.
    void countFrame() noexcept { ++frameCount; }

    // The minimum time between effect repaints for a chosen rate in Hz (0 or less: automatic). In automatic
    // mode this also runs the measuring cycle up to `now`.
    double interval(int chosenHz, double now) noexcept;

    // Whether effect changes may be repainted now.
    bool isDue(bool effectsChanged, double now, double currentInterval) const noexcept;

    void repainted(double now) noexcept { lastRepaintTime = now; }

    // The rate effects repaint at after a measurement of `frames` painted frames over `seconds`.
    static double rateFromMeasurement(int frames, double seconds, double previousRate) noexcept;

    double getAutoFrameRate() const noexcept { return autoFrameRate; }
    bool isMeasuring() const noexcept { return measuring; }
    int getFrameCount() const noexcept { return frameCount; }

private:
    void startMeasuring(double now) noexcept;

    int frameCount = 0;
    double lastRepaintTime = 0.0;
    bool measuring = true;
    double measureStart = 0.0;
    double nextMeasureTime = 0.0;
    double autoFrameRate = 60.0;
};
