/*
 * Evaluates the EQ's magnitude response in dB by adding each second-order section's dB, since
 * magnitudes multiply. filterResponseDb picks the high- or low-pass values and returns 0 for a
 * filter parked at its end of the range. Otherwise it builds 12, 24 or 48 dB/oct from sectionDb,
 * or a shelf from shelfDb. totalResponseDb adds both filters and the two bells, and every
 * frequency first passes through prewarpRatio.
 */
#include "controls/EqResponse.h"

#include "plugin/FilterSlopeStages.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float sqrt2 = 1.41421356f;

float dbOfPower(float power)
{
    return 10.0f * std::log10(std::max(power, 1.0e-20f));
}

// One second-order section of damping c (1 / Q) at e = W^2, d = (1 - W^2)^2.
float sectionDb(bool isHighPass, float c, float e, float d)
{
    // With W prewarped, |1 - W^2 + j c W|^2 = d + e c^2, and a high-pass multiplies by W^4, added
    // as twice the dB of e. At the corner (W = 1) with c = sqrt2, the denominator is 2, giving
    // -3.01 dB.
    const float denominator = e * c * c + d;
    const float db = -dbOfPower(denominator);
    return isHighPass ? db + 2.0f * dbOfPower(e) : db;
}

float shelfDb(bool isHighPass, const EqFilterValues& filter, float f, double sampleRate)
{
    // a is the square root of the shelf's linear gain, so a^4 in the power ratio gives the full
    // shelfDb; -6 dB makes a about 0.708.
    const float a = std::pow(10.0f, filter.shelfDb / 40.0f);
    const float r = std::sqrt(a);
    // In shelf mode the high-pass handle is a low shelf. Far below the corner the ratio tends to
    // a^4, the full shelf gain, and far above it tends to 0 dB. The corner is scaled by 1/r here
    // and by r for the high shelf.
    if (isHighPass)
    {
        // Low shelf: (s^2 + sqrt2 A s + A^2) / (s^2 + sqrt2 s + 1).
        const float w = prewarpRatio(f, filter.frequencyHz, sampleRate, 1.0f / r);
        const float num = (sqrt2 * w * a) * (sqrt2 * w * a) + (a * a - w * w) * (a * a - w * w);
        const float den = (sqrt2 * w) * (sqrt2 * w) + (1.0f - w * w) * (1.0f - w * w);
        return dbOfPower(num / std::max(den, 1.0e-20f));
    }
    // High shelf: (A^2 s^2 + sqrt2 A s + 1) / (s^2 + sqrt2 s + 1).
    const float w = prewarpRatio(f, filter.frequencyHz, sampleRate, r);
    const float num = (1.0f - a * a * w * w) * (1.0f - a * a * w * w) + (sqrt2 * w * a) * (sqrt2 * w * a);
    const float den = (1.0f - w * w) * (1.0f - w * w) + (sqrt2 * w) * (sqrt2 * w);
    return dbOfPower(num / std::max(den, 1.0e-20f));
}
} // namespace

float prewarpRatio(float f, float fc, double sampleRate, float k)
{
    // f is capped just below Nyquist so tan stays finite: at 48 kHz, anything from 24 kHz up is
    // taken as 23952 Hz.
    const float top = static_cast<float>(
        std::tan(juce::MathConstants<double>::pi * std::min(static_cast<double>(f), 0.499 * sampleRate) / sampleRate));
    const float corner =
        static_cast<float>(std::tan(juce::MathConstants<double>::pi * static_cast<double>(fc) / sampleRate)) * k;
    return corner > 0.0f ? top / corner : 0.0f;
}

float filterResponseDb(const EqStageValues& stage, int filter, float f, double sampleRate)
{
    const bool isHighPass = filter == eqresponse::highPass;
    const EqFilterValues& values = isHighPass ? stage.highPass : stage.lowPass;
    // A high-pass at or below 20 Hz, or a low-pass at or above 20 kHz, counts as off and adds 0
    // dB.
    if (isHighPass ? values.frequencyHz <= 20.0f : values.frequencyHz >= 20000.0f)
        return 0.0f;

    const int slope = values.slope < 0 ? eqresponse::slope12 : std::clamp(values.slope, 0, 3);
    if (slope == eqresponse::shelf)
        return shelfDb(isHighPass, values, f, sampleRate);

    const float w = prewarpRatio(f, values.frequencyHz, sampleRate, 1.0f);
    const float e = w * w;
    const float d = (1.0f - e) * (1.0f - e);
    // For 24 and 48 dB/oct, the resonance, taken relative to Butterworth, scales only the last
    // section's Q; the other sections keep their fixed Qs. At 12 dB/oct the resonance itself is
    // the Q.
    const float resonanceScale = values.resonance / filterslope::butterworthQ;

    float sum = 0.0f;
    if (slope == eqresponse::slope24)
    {
        sum += sectionDb(isHighPass, 1.0f / (resonanceScale * filterslope::q24[1]), e, d);
        sum += sectionDb(isHighPass, 1.0f / filterslope::q24[0], e, d);
    }
    else if (slope == eqresponse::slope48)
    {
        for (int s = 0; s < filterslope::stages48 - 1; ++s)
            sum += sectionDb(isHighPass, 1.0f / filterslope::q48[s], e, d);
        sum += sectionDb(isHighPass, 1.0f / (resonanceScale * filterslope::q48[3]), e, d);
    }
    else
    {
        sum += sectionDb(isHighPass, 1.0f / values.resonance, e, d);
    }
    return sum;
}

float totalResponseDb(const EqStageValues& stage, float f, double sampleRate)
{
    float sum = filterResponseDb(stage, eqresponse::lowPass, f, sampleRate) +
                filterResponseDb(stage, eqresponse::highPass, f, sampleRate);
    for (const auto& bell : stage.bells)
    {
        // Flat bells are skipped. At the centre, W = 1 makes m = 0, so the ratio becomes (a^2 /
        // q)^2 / (1 / q)^2 = a^4, the full gain: +6 dB stays +6 dB at any Q.
        if (std::abs(bell.gainDb) < 1.0e-4f)
            continue;
        const float a = std::pow(10.0f, bell.gainDb / 40.0f);
        const float w = prewarpRatio(f, bell.frequencyHz, sampleRate, 1.0f);
        // (s^2 + (A^2 / Q) s + 1) / (s^2 + s / Q + 1): the full gain at the centre.
        const float n = a * a * w / bell.q;
        const float m = 1.0f - w * w;
        const float den = (w / bell.q) * (w / bell.q) + m * m;
        sum += dbOfPower((n * n + m * m) / std::max(den, 1.0e-20f));
    }
    return sum;
}
