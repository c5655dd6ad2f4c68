#pragma once

namespace cmz::dsp
{
// Coefficients of one Butterworth (k = sqrt 2) trapezoidal state-variable section, for owners that
// run their crossover and all-pass sections inline.
class TptCoefficients
{
public:
    // g = tan(pi f / rate) in double precision, with f kept in 10 Hz .. 0.49 x rate and a rate of 0
    // or less taken as 44100; k = 1.4142135; a = 1 / (1 + k g + g^2).
    void setButterworth(double sampleRate, float cutoffHz) noexcept;

    struct Outputs
    {
        float high;
        float band;
        float low;
    };

    // One step of a section with its two states s1 and s2, in the library's one inline form.
    Outputs process(float x, float& s1, float& s2) const noexcept
    {
        const float high = (x - (g + k) * s1 - s2) * a;
        const float band = g * high + s1;
        const float low = g * band + s2;
        s1 = band + g * high;
        s2 = low + g * band;
        return {high, band, low};
    }

    float g = 0.0f;
    float k = 1.4142135f;
    float a = 1.0f;
};
} // namespace cmz::dsp
