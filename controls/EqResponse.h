#pragma once

// The magnitude response that the EQ curve draws for one filter section: the high-pass and low-pass pair
// (with the same slopes, stage Qs and off rules as the processor's filter bank) and the two bells, as
// analog second-order sections evaluated at bilinear-prewarped frequencies. Float arithmetic but for the
// tangents; every logarithm's argument is floored at 1e-20.
struct EqFilterValues
{
    float frequencyHz = 20.0f;
    int slope = -1; // choice index 0..3; -1 when the slope parameter is missing (drawn as 12 dB/oct)
    float resonance = 0.70710677f;
    float shelfDb = -6.0f;
};

struct EqBellValues
{
    float frequencyHz = 1000.0f;
    float gainDb = 0.0f;
    float q = 0.9f;
};

struct EqStageValues
{
    EqFilterValues highPass{20.0f, -1, 0.70710677f, -6.0f};
    EqFilterValues lowPass{20000.0f, -1, 0.70710677f, -6.0f};
    EqBellValues bells[2];
};

namespace eqresponse
{
enum Filter
{
    highPass = 0,
    lowPass = 1
};

enum Slope
{
    slope12 = 0,
    slope24 = 1,
    shelf = 2,
    slope48 = 3
};
} // namespace eqresponse

// tan(pi min(f, 0.499 fs) / fs) / (tan(pi fc / fs) x k): where f lies on the normalised frequency axis of an
// analog prototype with its corner at fc (k scales the corner); 0 when the denominator is not positive.
float prewarpRatio(float f, float fc, double sampleRate, float k);

// Response in dB at f of the stage's high-pass (filter 0) or low-pass (filter 1).
float filterResponseDb(const EqStageValues& stage, int filter, float f, double sampleRate);

// Low-pass, high-pass and both bells at f, in dB.
float totalResponseDb(const EqStageValues& stage, float f, double sampleRate);
