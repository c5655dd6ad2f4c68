#pragma once

namespace cmz::dsp
{
// A cascade of state-variable filter stages at rest for two channels, held as plain numbers so that a pass built for
// another instruction set can run it. Every stage works as the equaliser's weighted stage does: the filter's step on
// its input x, then the output (w0 x + w1 bp) + w2 lp. Each field holds, for stage s, the left (or mid) channel's
// number at [2 s] and the right (or side) channel's at [2 s + 1].
struct EqStageCascade
{
    static constexpr int maxStages = 32;

    float a1[2 * maxStages], a2[2 * maxStages], a3[2 * maxStages];
    float s1[2 * maxStages], s2[2 * maxStages];
    float w0[2 * maxStages], w1[2 * maxStages], w2[2 * maxStages];

    // Runs stages 0 to count - 1 (count at most maxStages) over the block in place and leaves their new states in
    // s1 and s2. An odd count runs one more stage that passes its input on (weights 1, 0, 0 and no coefficients)
    // at the top, as the four-lane pass does, so the numbers are those of that pass. Eight lanes: four stages of
    // both channels in one register. Only where wideLanesAvailable().
    void runEight(int count, float* left, float* right, int numSamples) noexcept;
};
} // namespace cmz::dsp
