/*
 * Checks the fixed noise-shaping kernel against stored figures. Taps are read as floats but summed
 * and transformed in double precision, so each figure is compared with a tolerance. The exception
 * is the sixteen leading taps, which must match exactly. magnitudeDb and sumOfSquares each walk
 * the whole kernel or a slice of it on every call.
 */
#include "chains/NoiseShapingKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

// The kernel's figures: its first sixteen taps as designed, and for the whole kernel the energy share of the
// first eight taps, the tap sum, the sum of squares, the magnitude response and the decay of the tail.
namespace
{
const auto& h = noiseShapingKernel;

// Evaluates the kernel's Fourier transform at a frequency given as a fraction of the sample rate,
// with 0.5 being Nyquist, and returns 20·log10 of its magnitude. At fraction 0 every phasor is 1,
// so the result is the tap sum: 0.006467 gives about -43.8 dB.
double magnitudeDb(double fraction)
{
    std::complex<double> sum = 0.0;
    for (size_t n = 0; n < h.size(); ++n)
        sum += (double)h[n] * std::polar(1.0, -2.0 * M_PI * fraction * (double)n);
    return 20.0 * std::log10(std::abs(sum));
}

// The range is half-open, [from, to). Dividing sumOfSquares(0, 8) by sumOfSquares(0, 256) gives
// the energy share of the first eight taps.
double sumOfSquares(size_t from, size_t to)
{
    double s = 0.0;
    for (size_t n = from; n < to; ++n)
        s += (double)h[n] * h[n];
    return s;
}
} // namespace

TEST(NoiseShapingKernel, FirstSixteenTapsAreTheDesignedOnes)
{
    const float first[] = {1.0012707f,  0.54668665f, -2.2405517f,    -1.2029214f,  1.0520273f,   0.34467378f,
                           0.47941124f, 0.3902905f,  -0.15734272f,   0.18508498f,  -0.07336572f, -0.070202984f,
                           0.02058067f, -0.1536868f, -0.0022523487f, -0.060292307f};
    // ASSERT ends the test here, so the loop below never indexes a kernel of the wrong size.
    ASSERT_EQ(h.size(), 256u);
    // EXPECT_EQ on floats is exact, so each tap must match bit for bit.
    for (size_t n = 0; n < 16; ++n)
        EXPECT_EQ(h[n], first[n]) << "tap " << n;
}

TEST(NoiseShapingKernel, SumsAndEnergyShare)
{
    double sum = 0.0;
    for (float v : h)
        sum += v;
    EXPECT_NEAR(sum, 0.006467, 5.0e-7);
    const double total = sumOfSquares(0, 256);
    EXPECT_NEAR(total, 9.496, 5.0e-4);
    // A share of 98.7 % means the first eight taps hold about 0.987 × 9.496 ≈ 9.37 of the total
    // energy.
    EXPECT_NEAR(100.0 * sumOfSquares(0, 8) / total, 98.7, 0.05);
}

TEST(NoiseShapingKernel, MagnitudeAtTheReferenceFrequencies)
{
    const struct
    {
        double fraction, db;
    } cases[] = {{0.002, -40.7}, {0.01, -47.4}, {0.02, -47.4}, {0.03, -19.8}, {0.04, -6.9},
                 {0.0625, 4.9},  {0.1, 9.4},    {0.195, 13.7}, {0.25, 12.2},  {0.35, 10.3},
                 {0.4, 3.5},     {0.42, -4.8},  {0.45, -25.5}, {0.5, -57.7}};
    for (const auto& c : cases)
        EXPECT_NEAR(magnitudeDb(c.fraction), c.db, 0.05) << "at " << c.fraction << " of the rate";
}

TEST(NoiseShapingKernel, PeakIsAt0195OfTheRate)
{
    double best = -1e9, bestFraction = 0.0;
    // Scans 10001 points from 0 to 0.5 in steps of 0.00005. The strict > keeps the first maximum,
    // and the 0.0005 tolerance on its position is ten steps.
    for (int i = 0; i <= 10000; ++i)
    {
        const double f = 0.5 * i / 10000.0;
        const double d = magnitudeDb(f);
        if (d > best)
        {
            best = d;
            bestFraction = f;
        }
    }
    EXPECT_NEAR(best, 13.7, 0.05);
    EXPECT_NEAR(bestFraction, 0.195, 0.0005);
}

TEST(NoiseShapingKernel, TailIsSmallAndDecays)
{
    const struct
    {
        size_t from;
        float limit;
    } bounds[] = {{16, 0.098f}, {32, 0.028f}, {64, 0.014f}, {128, 0.004f}};
    // Each bound holds from its index to the end of the kernel, so later taps must pass every
    // bound they fall under. For example, tap 130 must be below all four limits, the tightest
    // being 0.004.
    for (const auto& b : bounds)
        for (size_t n = b.from; n < h.size(); ++n)
            EXPECT_LT(std::abs(h[n]), b.limit) << "tap " << n;
}
