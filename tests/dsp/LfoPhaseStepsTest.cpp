#include "dsp/LfoPhaseSteps.h"

#include <gtest/gtest.h>

using cmz::dsp::Lfo;
using cmz::dsp::LfoPhaseSteps;

// The register-held steps leave every oscillator exactly as advanceBlock does: phase, draws, glide and all, for every
// shape, slow and fast rates (up to several cycles a sample), from an exact 0 and from inside a cycle.
TEST(LfoPhaseSteps, LeaveTheOscillatorAsAdvanceBlockDoes)
{
    for (int shape = Lfo::sine; shape <= Lfo::wander; ++shape)
        for (const float rate : {0.0f, 0.01f, 1.0f, 3950.9f, 20000.0f, 30000.0f, 48000.0f, 100000.0f})
            for (const double start : {0.0, 0.3, 0.9999999})
            {
                Lfo a;
                a.shape = shape;
                a.prepare(48000.0);
                a.setRate(rate);
                a.reset(start, 0x1234u);
                Lfo b = a;
                for (const int n : {1, 7, 64, 500, 0, 3})
                {
                    a.advanceBlock(n);
                    LfoPhaseSteps::advance(b, n);
                    ASSERT_TRUE(a.inStepWith(b)) << shape << " / " << rate << " / " << start << " / " << n;
                    ASSERT_EQ(a.value(), b.value());
                }
            }
}
