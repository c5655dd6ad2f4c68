#include "plugin/EstimateMacroGain.h"

#include "plugin/MacroGainTerms.h"

#include <algorithm>

namespace
{
float unitMacro(float value) noexcept
{
    const float v = value / 127.0f;
    if (!(v > 0.0f)) // also NaN
        return 0.0f;
    return std::min(v, 1.0f);
}
} // namespace

float macroGainPolynomial(float wump, float buzz, float wide, float disp) noexcept
{
    // Powers by repeated multiplication and the terms in table order, all in single precision:
    // the reference values and the fit were made with exactly this arithmetic.
    float a[7], b[7], c[4], d[4];
    a[0] = b[0] = c[0] = d[0] = 1.0f;
    a[1] = unitMacro(wump);
    b[1] = unitMacro(buzz);
    c[1] = unitMacro(wide);
    d[1] = unitMacro(disp);
    for (int n = 2; n < 7; ++n)
    {
        a[n] = a[n - 1] * a[1];
        b[n] = b[n - 1] * b[1];
    }
    for (int n = 2; n < 4; ++n)
    {
        c[n] = c[n - 1] * c[1];
        d[n] = d[n - 1] * d[1];
    }

    float sum = 0.0f;
    for (const auto& term : macroGain::terms)
    {
        float v = a[term.wump] * term.coefficient;
        v = v * b[term.buzz];
        v = v * c[term.wide];
        v = v * d[term.disp];
        sum += v;
    }
    return sum;
}

float estimateMacroGain(float wump, float buzz, float wide, float disp) noexcept
{
    return std::clamp(macroGainPolynomial(wump, buzz, wide, disp), -5.0f, 21.0f);
}
