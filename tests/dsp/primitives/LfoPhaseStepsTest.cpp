/*
 * Checks that the sine phase-stepping helpers give, bit for bit, the phases an Lfo passes through
 * with advance(). This holds for one oscillator or two, whether the phases are written out or only
 * moved.
 */
#include "dsp/primitives/LfoPhaseSteps.h"

#include <gtest/gtest.h>

#include <vector>

using cmz::dsp::Lfo;
using cmz::dsp::LfoPhaseSteps;

// The sine steps give the phases of advance() exactly, one oscillator or two side by side, with or without writing
// them, across wraps and from an exact 0.
TEST(LfoPhaseSteps, SineStepsGiveThePhasesOfAdvance)
{
    // Rates reach 23999 Hz, just under half of 48 kHz, and a start of 0.9999999 wraps on the first
    // step.
    for (const float rate : {0.0f, 1.0f, 3950.9f, 20000.0f, 23999.0f})
        for (const double start : {0.0, 0.3, 0.9999999})
        {
            Lfo reference;
            reference.prepare(48000.0);
            reference.setRate(rate);
            reference.reset(start, 0x1234u);
            ASSERT_TRUE(LfoPhaseSteps::sineSteppable(reference));
            Lfo one = reference, a = reference, b = reference, c = reference, d = reference;
            // The lengths follow one another without a reset, so each block starts where the last
            // one ended; a length of 0 must change nothing.
            for (const int n : {1, 7, 64, 500, 0, 3})
            {
                std::vector<float> expected(static_cast<size_t>(n)), got(static_cast<size_t>(n)),
                    gotA(static_cast<size_t>(n)), gotB(static_cast<size_t>(n));
                for (auto& p : expected)
                {
                    // The phase is read before the step, so each expected value is the phase at
                    // the start of its sample.
                    p = static_cast<float>(reference.phase);
                    reference.advance();
                }
                LfoPhaseSteps::sinePhases(one, got.data(), n);
                LfoPhaseSteps::sinePhases(a, b, gotA.data(), gotB.data(), n);
                LfoPhaseSteps::sineSteps(c, d, n);
                EXPECT_EQ(got, expected) << rate << " / " << start << " / " << n;
                EXPECT_EQ(gotA, expected);
                EXPECT_EQ(gotB, expected);
                for (const Lfo* lfo : {&one, &a, &b, &c, &d})
                    ASSERT_EQ(lfo->phase, reference.phase) << rate << " / " << start << " / " << n;
            }
        }
}
