#pragma once

namespace cmz::dsp
{
// What happens to one band of the multiband dynamics after its lookahead, in one go over its samples: the
// delayed band into the dry sum, its level through the two gain laws to a gain, the gained band through the
// soft clipper into the wet sum. Works element by element, so a line may hold one channel or both interleaved.
//
// Per sample: the follower state floored at -180 dB and taken to dB through the fast log2, the two gain laws, the
// gain as a power of two (limited to 2^-126 .. 2^126; a NaN level lands on the lower limit), the band times its
// input gain and that gain, then x / sqrt(1 + (drive x)^2) times the wet gain added to the wet sum.
//
// Runs four lanes at a time, or eight where the processor has AVX2; both give every sample the same numbers.
struct MultibandGainKernel
{
    // Which laws shape the gain. A law whose slope is zero adds an exact zero to a finite number of dB (the
    // level is floored, so its dB are finite), which changes no gain: it is left out. `off` is a band that does
    // not reach the wet sum; `none` one that reaches it ungained.
    enum class Laws
    {
        off,
        none,
        above,
        below,
        both
    };

    // One gain law: the distance beyond its threshold through the soft knee (half width, 1 / (2 width)), scaled
    // by sign x slope.
    struct Law
    {
        float threshold = 0.0f;
        float halfKnee = 0.0f;
        float kneeFactor = 0.0f;
        float scale = 0.0f;
    };

    Law above, below;
    float floor = 1.0e-18f;
    float dbPerLog2 = 3.0103f;
    float inputGain = 1.0f;
    float wetGain = 1.0f;
    float drive = 1.0f;
    Laws laws = Laws::none;
    bool wide = false; // eight lanes; set only where wideLanesAvailable()

    static constexpr float log2PerDb = 0.1660964f; // log2(10) / 20

    // Adds the m delayed band samples to dry (when withDry) and their processed form to wet. The level line is
    // used as scratch.
    void run(const float* signal, float* level, float* wet, float* dry, int m, bool withDry) const noexcept
    {
        if (wide)
            runEight(signal, level, wet, dry, m, withDry);
        else
            runFour(signal, level, wet, dry, m, withDry);
    }

    void runFour(const float* signal, float* level, float* wet, float* dry, int m, bool withDry) const noexcept;
    void runEight(const float* signal, float* level, float* wet, float* dry, int m, bool withDry) const noexcept;
};
} // namespace cmz::dsp
