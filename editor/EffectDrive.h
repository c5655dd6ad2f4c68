#pragma once

// How hard the visual effects are driven, advanced once per editor tick: the drive of the WUMP macro alone
// (nothing below 40 %, full at the top), the output level (-60..0 dB onto 0..1, rising at once and falling
// with a 0.15 s time constant), their product, and the smoothed macro the dial follows. Message thread only.
struct EffectDrive
{
    float macroDrive = 0.0f;
    float vfxDrive = 0.0f;
    float outputLevel = 1.0f;
    float smoothedMacro = 0.0f;

    // macro in 0..127, the output peak as a linear magnitude, dt in seconds.
    void step(float macro, float outputPeak, bool bypassed, float dt) noexcept;

    static float driveFromMacro(float macro) noexcept;
    static float levelTarget(float outputPeak) noexcept;
};

// Seconds since the last tick, never negative and never more than 50 ms, so that a stalled message thread
// does not make any animation jump; stores `now` as the last tick.
float takeTickStep(double now, double& lastTickTime) noexcept;
