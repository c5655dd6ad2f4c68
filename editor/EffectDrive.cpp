/*
 * Turns the macro, output peak and bypass state into the drive values the effects read, one step
 * per editor tick, with tick lengths from takeTickStep.
 */
#include "editor/EffectDrive.h"

#include <algorithm>
#include <cmath>

float EffectDrive::driveFromMacro(float macro) noexcept
{
    // Example: macro 76.2 gives (0.6 - 0.4) / 0.6 = 1/3, and 127 gives 1.
    return std::max(macro / 127.0f - 0.4f, 0.0f) / 0.6f;
}

float EffectDrive::levelTarget(float outputPeak) noexcept
{
    const float db = outputPeak > 0.0f ? std::max(20.0f * std::log10(outputPeak), -60.0f) : -60.0f;
    // A peak of 0.1 is -20 dB, so 40 / 60 ≈ 0.67; a zero peak maps to 0.
    return std::clamp((db + 60.0f) / 60.0f, 0.0f, 1.0f);
}

void EffectDrive::step(float macro, float outputPeak, bool bypassed, float dt) noexcept
{
    macroDrive = bypassed ? 0.0f : driveFromMacro(macro);

    if (bypassed)
    {
        outputLevel = 0.0f;
    }
    else
    {
        // A NaN peak counts as silence rather than poisoning the level for good.
        const float target = std::isfinite(outputPeak) ? levelTarget(outputPeak) : 0.0f;
        if (target > outputLevel)
            outputLevel = target;
        else
        {
            // With a 16 ms tick the level closes about 10 % of its gap; the snap below stops
            // endless creeping.
            outputLevel += (target - outputLevel) * (1.0f - std::exp(-dt / 0.15f));
            if (std::abs(outputLevel - target) < 0.0005f)
                outputLevel = target;
        }
    }
    vfxDrive = macroDrive * outputLevel;

    const float m = macro / 127.0f;
    // This eases a fixed quarter of the gap per tick, whatever dt is.
    smoothedMacro += (m - smoothedMacro) * 0.25f;
    if (std::abs(m - smoothedMacro) < 0.0005f)
        smoothedMacro = m;
}

float takeTickStep(double now, double& lastTickTime) noexcept
{
    const double dt = std::clamp(now - lastTickTime, 0.0, 0.05);
    lastTickTime = now;
    return static_cast<float>(dt);
}
