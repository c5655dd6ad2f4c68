#pragma once

#include "dsp/filters/TptCoefficients.h"
#include "dsp/lanes/WideLanes.h"

namespace cmz::dsp
{
// One channel of the three-band Linkwitz-Riley split of the multiband dynamics. The low band passes through an
// all-pass at the high split so that the three bands sum to a pure all-pass of the input.
class ThreeBandCrossover
{
public:
    // Sets the working rate of every section, redesigns them with the last split frequencies, clears the states.
    void prepare(double sampleRate);

    // Stores the splits and redesigns the sections. Splits are kept between 10 Hz and 0.49 x the working rate.
    void setSplits(float lowSplitHz, float highSplitHz);

    void reset() noexcept;

    // A NaN or infinity that reached the filter would ring in its states for ever; this clears them instead.
    // Returns true when it had to.
    bool clearIfNotFinite() noexcept;

    // Splits n samples of in into the three band buffers.
    void process(const float* in, float* low, float* mid, float* high, int n) noexcept;

    // Both channels of a stereo pair in one pass; bands point at the low, mid and high lines of each channel.
    // Takes the eight-lane form where the processor has it; every form gives each channel the numbers of process().
    static void processPair(ThreeBandCrossover& a, ThreeBandCrossover& b, const float* inA, const float* inB,
                            float* const* bandsA, float* const* bandsB, int n) noexcept;

    // The two forms of processPair: the stages staggered through four-lane registers (every processor), and
    // through an eight-lane one (call only where wideLanesAvailable()).
    static void processPairFour(ThreeBandCrossover& a, ThreeBandCrossover& b, const float* inA, const float* inB,
                                float* const* bandsA, float* const* bandsB, int n) noexcept;
    static void processPairEight(ThreeBandCrossover& a, ThreeBandCrossover& b, const float* inA, const float* inB,
                                 float* const* bandsA, float* const* bandsB, int n) noexcept;

    float getLowSplit() const noexcept { return lastLowSplit; }
    float getHighSplit() const noexcept { return lastHighSplit; }

private:
    friend struct ThreeBandCrossoverEight;

    struct Section
    {
        TptCoefficients coefficients;
        double sampleRate = 44100.0;
        float frequency = 1000.0f;
        float state[4] = {0.0f, 0.0f, 0.0f, 0.0f};

        void design(double rate, float hz);
    };

    template <typename T> struct Running;

    // processPairFour's two forms: the stages staggered through the lanes of three registers (with SSE2), and
    // the channels in two lanes of one.
    static void pairStaggered(ThreeBandCrossover& a, ThreeBandCrossover& b, const float* inA, const float* inB,
                              float* const* bandsA, float* const* bandsB, int n) noexcept;
    static void pairInLanes(ThreeBandCrossover& a, ThreeBandCrossover& b, const float* inA, const float* inB,
                            float* const* bandsA, float* const* bandsB, int n) noexcept;

    void redesign();

    Section lowSplit;
    Section highSplit;
    Section lowAllpass;
    double rate = 44100.0;
    float lastLowSplit = 250.0f;
    float lastHighSplit = 2500.0f;
};
} // namespace cmz::dsp
