#pragma once

// The fixed programme signal and the loudness weighting used to measure the macros' gain; shared by the
// measuring tool and the AUTO GAIN test, so both hear exactly the same input.
//
// Input: stereo pink noise made from fixed seeds (Kellett's filter on uniform white noise, high-passed at
// 20 Hz, a side signal 9 dB below the mid for a programme-like width), every channel at -18 dBFS RMS.
// Loudness: the K-weighted mean square summed over the channels (at 48 kHz only).
#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace macroGainSignal
{
constexpr double sampleRate = 48000.0;
constexpr double targetRms = 0.12589254117941673; // -18 dBFS

struct Biquad
{
    double b0, b1, b2, a1, a2;
    double z1 = 0.0, z2 = 0.0;

    double process(double x)
    {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// Loudness weighting at 48 kHz: the head shelf and the low-frequency high-pass of the K curve.
struct KWeighting
{
    Biquad shelf{1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585};
    Biquad highPass{1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621};

    double process(double x) { return highPass.process(shelf.process(x)); }
};

inline Biquad butterworthHighPass(double hz)
{
    const double pi = 3.14159265358979323846;
    const double w = 2.0 * pi * hz / sampleRate, alpha = std::sin(w) / std::sqrt(2.0), cw = std::cos(w);
    const double a0 = 1.0 + alpha;
    return {(1.0 + cw) / 2.0 / a0, -(1.0 + cw) / a0, (1.0 + cw) / 2.0 / a0, -2.0 * cw / a0, (1.0 - alpha) / a0};
}

inline std::vector<double> pinkNoise(int samples, unsigned seed)
{
    std::mt19937 random(seed); // its output sequence is fixed by the standard
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    auto highPass = butterworthHighPass(20.0);
    std::vector<double> out(samples);
    for (int n = 0; n < samples; ++n)
    {
        const double white = double(random() >> 8) / double(1 << 23) - 1.0;
        b0 = 0.99886 * b0 + white * 0.0555179;
        b1 = 0.99332 * b1 + white * 0.0750759;
        b2 = 0.96900 * b2 + white * 0.1538520;
        b3 = 0.86650 * b3 + white * 0.3104856;
        b4 = 0.55000 * b4 + white * 0.5329522;
        b5 = -0.7616 * b5 - white * 0.0168980;
        const double pink = b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362;
        b6 = white * 0.115926;
        out[n] = highPass.process(pink);
    }
    return out;
}

// Left and right as float samples, each at exactly targetRms.
inline std::array<std::vector<float>, 2> makeInput(int samples)
{
    const auto mid = pinkNoise(samples, 20240611u);
    const auto side = pinkNoise(samples, 20240612u);
    std::array<std::vector<float>, 2> io;
    for (int ch = 0; ch < 2; ++ch)
    {
        std::vector<double> x(samples);
        double sum = 0.0;
        for (int n = 0; n < samples; ++n)
        {
            x[n] = mid[n] + (ch == 0 ? 0.35 : -0.35) * side[n];
            sum += x[n] * x[n];
        }
        const double gain = targetRms / std::sqrt(sum / samples);
        io[ch].resize(samples);
        for (int n = 0; n < samples; ++n)
            io[ch][n] = float(x[n] * gain);
    }
    return io;
}
} // namespace macroGainSignal
