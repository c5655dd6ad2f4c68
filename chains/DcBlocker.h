#pragma once

// A one-pole DC blocker: y[n] = x[n] - x[n-1] + R y[n-1], with R = 1 - 2 pi cutoff / rate held in 0 .. 0.999999.
class DcBlocker
{
public:
    // Takes the rate (44100 when unusable) and computes the coefficient; the states are kept.
    void prepare(double newSampleRate) noexcept;

    void reset() noexcept
    {
        previousInput = 0.0f;
        previousOutput = 0.0f;
    }

    // In place. A sample that is not finite clears the states instead of poisoning them.
    void process(float* samples, int numSamples) noexcept;

    double sampleRate = 44100.0;
    float cutoffHz = 5.0f;
    float coefficient = 0.0f;
    float previousInput = 0.0f;
    float previousOutput = 0.0f;
};
