#pragma once

#include <cmath>
#include <type_traits>

// Arithmetic shared by the mono and the two-channel state-variable filter, so both give the
// same numbers and the block loops give the same numbers as the per-sample step.
namespace cmz::dsp::svf
{
enum Mode : int
{
    lowpass = 0,
    highpass = 1,
    bandpass = 2,
    bandpassNormalised = 3,
    notch = 4,
    peak = 5,
    allpass = 6,
    lowShelf = 7,
    highShelf = 8,
    bell = 9
};

constexpr int numModes = 10;

// The smallest and largest linear gain A (= 10^(dB / 40)) the filter accepts: -240 .. +240 dB.
// Outside that the shelf correction divides by zero or the weights overflow.
constexpr float minimumGainFactor = 1.0e-6f;
constexpr float maximumGainFactor = 1.0e6f;

// g of a filter at 0.49 x its rate; the top of the usable range.
inline float maximumPrewarpedG() noexcept
{
    return std::tan(static_cast<float>(3.141592653589793238 * 0.49));
}

// Ramp length in samples: floor(seconds x rate); nonsense lengths give no ramp, absurd ones are capped.
inline int rampSteps(double seconds, double sampleRate) noexcept
{
    if (!(seconds > 0.0 && sampleRate > 0.0))
        return 0;
    const double steps = std::floor(seconds * sampleRate);
    return steps < 1.0e9 ? static_cast<int>(steps) : 1000000000;
}

inline float dampingForQ(float q) noexcept
{
    return q > 1.0e-4f ? 1.0f / q : 10000.0f;
}

inline float sanitiseGainFactor(float a) noexcept
{
    if (!(a >= minimumGainFactor)) // also catches not-a-number
        return std::isnan(a) ? 1.0f : minimumGainFactor;
    return a < maximumGainFactor ? a : maximumGainFactor;
}

// The shelves move their corner with the gain so the response is symmetric in dB about the
// corner frequency.
inline float shelfCorrection(int mode, float a) noexcept
{
    if (mode == lowShelf)
        return 1.0f / std::sqrt(a);
    if (mode == highShelf)
        return std::sqrt(a);
    return 1.0f;
}

// Output weights of the three gain modes (T is float, or a lane type for several filters at once).
template <typename T> struct MixWeightsOf
{
    T lowShelf[3]{T(1.0f), T(0.0f), T(0.0f)};
    T highShelf[3]{T(1.0f), T(0.0f), T(0.0f)};
    T bell = T(0.0f);
};
using MixWeights = MixWeightsOf<float>;

inline void updateLowShelfMix(float (&m)[3], float k, float a) noexcept
{
    m[0] = 1.0f;
    m[1] = k * (a - 1.0f);
    m[2] = a * a - 1.0f;
}

inline void updateHighShelfMix(float (&m)[3], float k, float a) noexcept
{
    m[0] = a * a;
    m[1] = k * (1.0f - a) * a;
    m[2] = 1.0f - a * a;
}

inline float bellMixFor(float k, float a) noexcept
{
    return k * (a * a - 1.0f);
}

struct StepCoefficients
{
    float a1;
    float a2;
    float a3;
};

inline StepCoefficients stepCoefficients(float g, float k) noexcept
{
    const float a1 = 1.0f / (1.0f + g * (g + k));
    const float a2 = g * a1;
    return {a1, a2, g * a2};
}

// One trapezoidal step: advances the two integrator states and yields the band and low signals. T is
// float, or a lane type that steps several filters with the same arithmetic.
template <typename T> struct TapsOf
{
    T bp;
    T lp;
};
using Taps = TapsOf<float>;

template <typename T> inline TapsOf<T> tick(T x, T& s1, T& s2, T a1, T a2, T a3) noexcept
{
    const T d = x - s2;
    const T bp = a1 * s1 + a2 * d;
    const T lp = s2 + a2 * s1 + a3 * d;
    s1 = T(2.0f) * bp - s1;
    s2 = T(2.0f) * lp - s2;
    return {bp, lp};
}

// The output of mode M. A mode outside the ten passes the input through.
template <int M, typename T, typename K, typename W> inline T output(T x, TapsOf<T> t, K kNow, const W& w) noexcept
{
    if constexpr (M == lowpass)
        return t.lp;
    else if constexpr (M == highpass)
        return x - kNow * t.bp - t.lp;
    else if constexpr (M == bandpass)
        return t.bp;
    else if constexpr (M == bandpassNormalised)
        return kNow * t.bp;
    else if constexpr (M == notch)
        return x - kNow * t.bp;
    else if constexpr (M == peak)
        return kNow * t.bp + T(2.0f) * t.lp - x;
    else if constexpr (M == allpass)
        return x - T(2.0f) * kNow * t.bp;
    else if constexpr (M == lowShelf)
        return w.lowShelf[0] * x + w.lowShelf[1] * t.bp + w.lowShelf[2] * t.lp;
    else if constexpr (M == highShelf)
        return w.highShelf[0] * x + w.highShelf[1] * t.bp + w.highShelf[2] * t.lp;
    else if constexpr (M == bell)
        return x + w.bell * t.bp;
    else
        return x;
}

inline float output(int mode, float x, Taps t, float kNow, const MixWeights& w) noexcept
{
    switch (mode)
    {
    case lowpass:
        return output<lowpass>(x, t, kNow, w);
    case highpass:
        return output<highpass>(x, t, kNow, w);
    case bandpass:
        return output<bandpass>(x, t, kNow, w);
    case bandpassNormalised:
        return output<bandpassNormalised>(x, t, kNow, w);
    case notch:
        return output<notch>(x, t, kNow, w);
    case peak:
        return output<peak>(x, t, kNow, w);
    case allpass:
        return output<allpass>(x, t, kNow, w);
    case lowShelf:
        return output<lowShelf>(x, t, kNow, w);
    case highShelf:
        return output<highShelf>(x, t, kNow, w);
    case bell:
        return output<bell>(x, t, kNow, w);
    default:
        return x;
    }
}

// Calls fn with the mode as a compile-time constant, so block loops are specialised per mode.
// Unknown modes dispatch to numModes, whose output is the input.
template <typename Fn> inline void dispatchMode(int mode, Fn&& fn)
{
    switch (mode)
    {
    case lowpass:
        fn(std::integral_constant<int, lowpass>{});
        break;
    case highpass:
        fn(std::integral_constant<int, highpass>{});
        break;
    case bandpass:
        fn(std::integral_constant<int, bandpass>{});
        break;
    case bandpassNormalised:
        fn(std::integral_constant<int, bandpassNormalised>{});
        break;
    case notch:
        fn(std::integral_constant<int, notch>{});
        break;
    case peak:
        fn(std::integral_constant<int, peak>{});
        break;
    case allpass:
        fn(std::integral_constant<int, allpass>{});
        break;
    case lowShelf:
        fn(std::integral_constant<int, lowShelf>{});
        break;
    case highShelf:
        fn(std::integral_constant<int, highShelf>{});
        break;
    case bell:
        fn(std::integral_constant<int, bell>{});
        break;
    default:
        fn(std::integral_constant<int, numModes>{});
        break;
    }
}
} // namespace cmz::dsp::svf
