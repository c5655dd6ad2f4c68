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

    // Two channels in the lanes of one register, each with the numbers of its own process().
    static void processPair(DcBlocker& left, DcBlocker& right, float* leftSamples, float* rightSamples,
                            int numSamples) noexcept;

    double sampleRate = 44100.0;
    float cutoffHz = 5.0f;
    float coefficient = 0.0f;
    float previousInput = 0.0f;
    float previousOutput = 0.0f;

private:
    // Holds the states after a run, or clears them where a sample that was not finite reached them.
    void keepStates(float x1, float y1) noexcept;
};
