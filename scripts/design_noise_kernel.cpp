// Generates chains/NoiseShapingKernel.h: the 256-tap kernel that colours the noise vocoder's white noise.
//
//   g++ -O2 -std=c++17 -ffp-contract=off scripts/design_noise_kernel.cpp -o design_noise_kernel
//   ./design_noise_kernel > chains/NoiseShapingKernel.h
//
// The first sixteen taps are fixed sound-design values. The other 240 are chosen here so that the whole kernel
// has the intended character: a band-pass from about 0.035 to 0.42 of the sample rate with its peak of +13.7 dB
// at 0.195, deep rejection at both ends, a tap sum of 0.006467 (almost no DC), a sum of squares of 9.496 (98.7 %
// of it in the first eight taps) and a small tail that dies away.
//
// Method: constrained Gauss-Newton on the 240 free taps. Each pass linearises around the current taps and solves
// the linear problem exactly (least squares with Lagrange multipliers), until the taps stop moving.
//   Constraints: the magnitude at the reference frequencies (linearised in |H|; at the deep notches, where |H| is
//   far from linear, the complex response is pinned to the wanted magnitude at its current phase, which settles
//   over the passes); zero slope at the peak; the tap sum; the sum of squares; and any tap that has gone past
//   95 % of its tail limit stays at that value from then on.
//   Objective: |H| on a dense grid against a smooth template through the references (a monotone cubic in dB),
//   which fixes the shape between them; a ridge on every free tap that grows as a smooth envelope under the
//   tail limits falls, which keeps the tail small and decaying; a damping term on the step.
// Everything is computed in double precision; the taps are then rounded to float, and every figure above is
// checked on the rounded kernel. The program prints no table and fails when a check does not pass. Any extra
// argument prints the progress and the figures on stderr.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
constexpr int numTaps = 256;
constexpr int numFixed = 16;
constexpr int numFree = numTaps - numFixed;
constexpr double pi = 3.14159265358979323846;

const double fixedTaps[numFixed] = {1.0012707,  0.54668665, -2.2405517,    -1.2029214,  1.0520273,   0.34467378,
                                    0.47941124, 0.3902905,  -0.15734272,   0.18508498,  -0.07336572, -0.070202984,
                                    0.02058067, -0.1536868, -0.0022523487, -0.060292307};

struct Point
{
    double frequency; // fraction of the sample rate
    double db;
};

// Magnitudes the finished kernel has at these frequencies.
const Point references[] = {{0.002, -40.7}, {0.01, -47.4}, {0.02, -47.4}, {0.03, -19.8}, {0.04, -6.9},
                            {0.0625, 4.9},  {0.1, 9.4},    {0.195, 13.7}, {0.25, 12.2},  {0.35, 10.3},
                            {0.4, 3.5},     {0.42, -4.8},  {0.45, -25.5}, {0.5, -57.7}};
constexpr int numReferences = (int)(sizeof(references) / sizeof(references[0]));

constexpr double tapSum = 0.006467;
constexpr double sumOfSquares = 9.496;
constexpr double frontEnergyShare = 0.987; // taps 0 to 7
constexpr double peakFrequency = 0.195;
constexpr double peakDb = 13.7;

// No tap from `from` on reaches `limit` in magnitude.
struct TailBound
{
    int from;
    double limit;
};
const TailBound tailBounds[] = {{16, 0.098}, {32, 0.028}, {64, 0.014}, {128, 0.004}};

constexpr double ridgeScale = 1.0e-4;
constexpr double boundMargin = 0.95;

double tailLimit(int n)
{
    double limit = 1.0e9;
    for (const auto& b : tailBounds)
        if (n >= b.from)
            limit = b.limit;
    return limit;
}
constexpr int gridSize = 2000;
constexpr double stepDamping = 0.3;

// A smooth decaying envelope through the tail limits (log-linear between them); the ridge is its inverse square.
double tailEnvelope(double n)
{
    const double x[] = {16.0, 32.0, 48.0, 64.0, 128.0, 256.0};
    const double y[] = {0.08, 0.06, 0.01, 0.004, 0.0003, 0.00003};
    int i = 0;
    while (i < 4 && n > x[i + 1])
        ++i;
    const double t = (n - x[i]) / (x[i + 1] - x[i]);
    return std::exp(std::log(y[i]) + t * (std::log(y[i + 1]) - std::log(y[i])));
}

struct Response
{
    double re = 0.0, im = 0.0;
    double power() const { return re * re + im * im; }
};

Response responseAt(const std::vector<double>& h, double f)
{
    Response r;
    for (int n = 0; n < (int)h.size(); ++n)
    {
        const double w = 2.0 * pi * f * n;
        r.re += h[n] * std::cos(w);
        r.im -= h[n] * std::sin(w);
    }
    return r;
}

double dbAt(const std::vector<double>& h, double f)
{
    return 10.0 * std::log10(responseAt(h, f).power());
}

// d|H|^2 / dh[n] for the free taps, at f.
void powerGradient(const Response& r, double f, std::vector<double>& out)
{
    out.resize(numFree);
    for (int i = 0; i < numFree; ++i)
    {
        const double w = 2.0 * pi * f * (i + numFixed);
        out[i] = 2.0 * (r.re * std::cos(w) - r.im * std::sin(w));
    }
}

// Monotone cubic (Fritsch-Carlson) in dB over linear frequency.
class Template
{
public:
    explicit Template(const std::vector<Point>& points)
    {
        for (const auto& p : points)
        {
            x.push_back(p.frequency);
            y.push_back(p.db);
        }
        const size_t n = x.size();
        std::vector<double> d(n - 1);
        for (size_t i = 0; i + 1 < n; ++i)
            d[i] = (y[i + 1] - y[i]) / (x[i + 1] - x[i]);
        m.assign(n, 0.0);
        m[0] = d[0];
        m[n - 1] = d[n - 2];
        for (size_t i = 1; i + 1 < n; ++i)
        {
            if (d[i - 1] * d[i] <= 0.0)
                continue;
            const double a = 2.0 * x[i + 1] - x[i] - x[i - 1], b = x[i + 1] + x[i] - 2.0 * x[i - 1];
            m[i] = 3.0 * (x[i + 1] - x[i - 1]) / (a / d[i - 1] + b / d[i]);
        }
    }

    double db(double f) const
    {
        size_t i = 0;
        while (i + 2 < x.size() && f > x[i + 1])
            ++i;
        const double w = x[i + 1] - x[i];
        const double t = (f - x[i]) / w, t2 = t * t, t3 = t2 * t;
        return (2 * t3 - 3 * t2 + 1) * y[i] + (t3 - 2 * t2 + t) * w * m[i] + (-2 * t3 + 3 * t2) * y[i + 1] +
               (t3 - t2) * w * m[i + 1];
    }

private:
    std::vector<double> x, y, m;
};

// Solves a x = b by Gaussian elimination with partial pivoting; a is n x n, row-major.
bool solveLinear(std::vector<double> a, std::vector<double>& b, int n)
{
    for (int col = 0; col < n; ++col)
    {
        int pivot = col;
        for (int r = col + 1; r < n; ++r)
            if (std::abs(a[r * n + col]) > std::abs(a[pivot * n + col]))
                pivot = r;
        if (a[pivot * n + col] == 0.0)
            return false;
        if (pivot != col)
        {
            for (int c = 0; c < n; ++c)
                std::swap(a[col * n + c], a[pivot * n + c]);
            std::swap(b[col], b[pivot]);
        }
        for (int r = col + 1; r < n; ++r)
        {
            const double factor = a[r * n + col] / a[col * n + col];
            if (factor == 0.0)
                continue;
            for (int c = col; c < n; ++c)
                a[r * n + c] -= factor * a[col * n + c];
            b[r] -= factor * b[col];
        }
    }
    for (int r = n - 1; r >= 0; --r)
    {
        double s = b[r];
        for (int c = r + 1; c < n; ++c)
            s -= a[r * n + c] * b[c];
        b[r] = s / a[r * n + r];
    }
    return true;
}

// One step's linear problem in the free taps t: minimise |A t - a|^2 subject to C t = c.
struct LinearProblem
{
    std::vector<std::vector<double>> rows;
    std::vector<double> targets;
    std::vector<std::vector<double>> constraintRows;
    std::vector<double> constraintValues;
};

// Rows of Re H and Im H in the free taps at f, and the fixed taps' share of H there.
void responseRows(double f, std::vector<double>& re, std::vector<double>& im, Response& fixedPart)
{
    re.assign(numFree, 0.0);
    im.assign(numFree, 0.0);
    for (int i = 0; i < numFree; ++i)
    {
        const double w = 2.0 * pi * f * (i + numFixed);
        re[i] = std::cos(w);
        im[i] = -std::sin(w);
    }
    fixedPart = responseAt(std::vector<double>(std::begin(fixedTaps), std::end(fixedTaps)), f);
}

class Design
{
public:
    Design() : shape(templatePoints())
    {
        for (int i = 1; i < gridSize; ++i)
            grid.push_back(0.5 * i / gridSize);
        for (int i = 0; i < numFree; ++i)
            ridgeWeight.push_back(std::sqrt(ridgeScale) / tailEnvelope(i + numFixed));
    }

    // Each pass keeps the phase of the current response and solves for the taps whose response has the wanted
    // magnitudes with that phase (a linear problem); repeating it lets the phases settle. The quadratic
    // constraints (peak slope, sum of squares) are linearised around the current taps.
    std::vector<double> run() const
    {
        std::vector<double> h(numTaps, 0.0);
        std::copy(std::begin(fixedTaps), std::end(fixedTaps), h.begin());
        std::vector<double> pinned(numFree, 0.0);
        for (int pass = 0; pass < 200; ++pass)
        {
            LinearProblem lp;
            build(h, lp, pass >= 2);
            // Taps that went past most of their limit stay there from now on (a simple active set).
            for (int i = 0; i < numFree; ++i)
            {
                const double limit = boundMargin * tailLimit(i + numFixed);
                if (std::abs(h[i + numFixed]) > limit)
                    pinned[i] = h[i + numFixed] > 0.0 ? limit : -limit;
                if (pinned[i] != 0.0)
                {
                    std::vector<double> row(numFree, 0.0);
                    row[i] = 1.0;
                    lp.constraintRows.push_back(row);
                    lp.constraintValues.push_back(pinned[i]);
                }
            }
            std::vector<double> t;
            if (!solve(lp, t))
                break;
            double change = 0.0;
            for (int i = 0; i < numFree; ++i)
            {
                // Half steps once the phases are roughly in place: full steps can settle into a small cycle.
                const double next = t[i];
                change = std::max(change, std::abs(next - h[i + numFixed]));
                h[i + numFixed] = next;
            }
            if (verbose)
                std::fprintf(stderr, "pass %3d: largest tap change %.3g\n", pass, change);
            if (pass > 10 && change < 1.0e-12)
                break;
        }
        return h;
    }

    bool verbose = false;

private:
    static std::vector<Point> templatePoints()
    {
        std::vector<Point> p{{0.0, 20.0 * std::log10(tapSum)}};
        p.insert(p.end(), std::begin(references), std::end(references));
        return p;
    }

    void build(const std::vector<double>& h, LinearProblem& lp, bool withEnergy) const
    {
        std::vector<double> re, im, g;
        Response fixedPart;
        // |H| linearised around the current taps: |H0| + g (t - t0), g = d|H| / dt.
        auto addMagnitude = [&](double f, double magnitude, bool asConstraint)
        {
            const Response r = responseAt(h, f);
            const double norm = std::sqrt(r.power());
            powerGradient(r, f, g);
            double value = magnitude - norm;
            for (int i = 0; i < numFree; ++i)
            {
                g[i] /= 2.0 * norm;
                value += g[i] * h[i + numFixed];
            }
            (asConstraint ? lp.constraintRows : lp.rows).push_back(g);
            (asConstraint ? lp.constraintValues : lp.targets).push_back(value);
        };
        // Near a deep notch the magnitude is too far from linear: there the complex response is pinned to the
        // wanted magnitude with its current phase instead, and the phase settles over the passes.
        auto addPinned = [&](double f, double magnitude)
        {
            responseRows(f, re, im, fixedPart);
            const Response r = responseAt(h, f);
            const double norm = std::sqrt(r.power());
            const double c = norm > 0.0 ? r.re / norm : 1.0, s = norm > 0.0 ? r.im / norm : 0.0;
            lp.constraintRows.push_back(re);
            lp.constraintValues.push_back(magnitude * c - fixedPart.re);
            // At half the rate the response is real: its imaginary part is no equation.
            if (f < 0.5)
            {
                lp.constraintRows.push_back(im);
                lp.constraintValues.push_back(magnitude * s - fixedPart.im);
            }
        };
        for (double f : grid)
            addMagnitude(f, std::pow(10.0, shape.db(f) / 20.0), false);
        for (int i = 0; i < numFree; ++i)
        {
            std::vector<double> row(numFree, 0.0);
            row[i] = ridgeWeight[i];
            lp.rows.push_back(row);
            lp.targets.push_back(0.0);
            row[i] = stepDamping;
            lp.rows.push_back(row);
            lp.targets.push_back(stepDamping * h[i + numFixed]);
        }

        for (const auto& p : references)
        {
            const double magnitude = std::pow(10.0, p.db / 20.0);
            if (magnitude > 0.1)
                addMagnitude(p.frequency, magnitude, true);
            else
                addPinned(p.frequency, magnitude);
        }

        lp.constraintRows.emplace_back(numFree, 1.0);
        double fixedSum = 0.0;
        for (double v : fixedTaps)
            fixedSum += v;
        lp.constraintValues.push_back(tapSum - fixedSum);

        // Zero slope at the peak: |H(f + d)|^2 = |H(f - d)|^2, linearised.
        {
            constexpr double d = 0.0005;
            const Response up = responseAt(h, peakFrequency + d), down = responseAt(h, peakFrequency - d);
            std::vector<double> gUp, gDown, row(numFree);
            powerGradient(up, peakFrequency + d, gUp);
            powerGradient(down, peakFrequency - d, gDown);
            double value = down.power() - up.power();
            for (int i = 0; i < numFree; ++i)
            {
                row[i] = gUp[i] - gDown[i];
                value += row[i] * h[i + numFixed];
            }
            lp.constraintRows.push_back(row);
            lp.constraintValues.push_back(value);
        }

        // Sum of squares, linearised: |t0|^2 + 2 t0 (t - t0) = target - fixed share.
        if (withEnergy)
        {
            double fixedSquares = 0.0, tail = 0.0;
            for (double v : fixedTaps)
                fixedSquares += v * v;
            std::vector<double> row(numFree);
            for (int i = 0; i < numFree; ++i)
            {
                row[i] = 2.0 * h[i + numFixed];
                tail += h[i + numFixed] * h[i + numFixed];
            }
            lp.constraintRows.push_back(row);
            lp.constraintValues.push_back(sumOfSquares - fixedSquares + tail);
        }
    }

    // The KKT system of the linear problem.
    static bool solve(const LinearProblem& lp, std::vector<double>& t)
    {
        const int m = (int)lp.constraintValues.size();
        const int n = numFree + m;
        std::vector<double> a(n * n, 0.0), b(n, 0.0);
        for (size_t r = 0; r < lp.rows.size(); ++r)
        {
            const auto& row = lp.rows[r];
            for (int p = 0; p < numFree; ++p)
            {
                if (row[p] == 0.0)
                    continue;
                b[p] += row[p] * lp.targets[r];
                for (int q = 0; q < numFree; ++q)
                    a[p * n + q] += row[p] * row[q];
            }
        }
        for (int k = 0; k < m; ++k)
        {
            for (int p = 0; p < numFree; ++p)
            {
                a[(numFree + k) * n + p] = lp.constraintRows[k][p];
                a[p * n + numFree + k] = lp.constraintRows[k][p];
            }
            b[numFree + k] = lp.constraintValues[k];
        }
        if (!solveLinear(a, b, n))
            return false;
        t.assign(b.begin(), b.begin() + numFree);
        return true;
    }

    Template shape;
    std::vector<double> grid;
    std::vector<double> ridgeWeight;
};

struct Figures
{
    double sum = 0.0, squares = 0.0, front = 0.0, peakDb = -1e9, peakFrequency = 0.0;
    double worstReference = 0.0;
    double tailMaximum[4] = {0.0, 0.0, 0.0, 0.0};
};

Figures measure(const std::vector<double>& h)
{
    Figures fig;
    for (int i = 0; i < numTaps; ++i)
    {
        fig.sum += h[i];
        fig.squares += h[i] * h[i];
        if (i < 8)
            fig.front += h[i] * h[i];
    }
    for (const auto& p : references)
        fig.worstReference = std::max(fig.worstReference, std::abs(dbAt(h, p.frequency) - p.db));
    for (int i = 0; i <= 20000; ++i)
    {
        const double f = 0.5 * i / 20000.0;
        const double d = dbAt(h, f);
        if (d > fig.peakDb)
        {
            fig.peakDb = d;
            fig.peakFrequency = f;
        }
    }
    for (int b = 0; b < 4; ++b)
        for (int i = tailBounds[b].from; i < numTaps; ++i)
            fig.tailMaximum[b] = std::max(fig.tailMaximum[b], std::abs(h[i]));
    return fig;
}

bool passes(const Figures& fig)
{
    bool ok = std::abs(fig.sum - tapSum) < 5.0e-7 && std::abs(fig.squares - sumOfSquares) < 5.0e-4 &&
              std::abs(fig.front / fig.squares - frontEnergyShare) < 5.0e-4 && fig.worstReference < 0.05 &&
              std::abs(fig.peakDb - peakDb) < 0.05 && std::abs(fig.peakFrequency - peakFrequency) < 0.0005;
    for (int b = 0; b < 4; ++b)
        ok = ok && fig.tailMaximum[b] < tailBounds[b].limit;
    return ok;
}
} // namespace

int main(int argc, char**)
{
    Design design;
    design.verbose = argc > 1;
    const std::vector<double> designed = design.run();

    std::vector<double> h(numTaps);
    for (int i = 0; i < numTaps; ++i)
        h[i] = (double)(float)designed[i];
    for (int i = 0; i < numFixed; ++i)
        h[i] = (double)(float)fixedTaps[i];

    const Figures fig = measure(h);
    if (design.verbose)
    {
        std::fprintf(stderr, "sum %.8f, squares %.6f, front share %.5f, worst reference %.4f dB\n", fig.sum,
                     fig.squares, fig.front / fig.squares, fig.worstReference);
        std::fprintf(stderr, "peak %.4f dB at %.5f\n", fig.peakDb, fig.peakFrequency);
        for (int b = 0; b < 4; ++b)
            std::fprintf(stderr, "largest |h| from %d: %.5f (limit %.3f)\n", tailBounds[b].from, fig.tailMaximum[b],
                         tailBounds[b].limit);
    }
    if (design.verbose)
        for (int i = 0; i < numTaps; ++i)
            std::fprintf(stderr, "tap %d %.9g\n", i, h[i]);
    if (!passes(fig))
    {
        std::fprintf(stderr, "design_noise_kernel: the kernel misses one of its figures\n");
        return 1;
    }

    std::printf("#pragma once\n\n");
    std::printf(
        "// Generated by scripts/design_noise_kernel.cpp; do not edit by hand. The first sixteen taps are fixed\n");
    std::printf(
        "// sound-design values; the program fitted the rest and checked the whole kernel: tap sum %.6f, sum of\n",
        fig.sum);
    std::printf("// squares %.3f (%.2f %% in h[0] to h[7]), peak %.2f dB at %.4f of the sample rate.\n\n", fig.squares,
                100.0 * fig.front / fig.squares, fig.peakDb, fig.peakFrequency);
    std::printf("#include <array>\n\n");
    std::printf("// Shapes the noise vocoder's white noise; h[0] meets the newest noise value.\n");
    std::printf("// clang-format off\n");
    std::printf("inline constexpr std::array<float, %d> noiseShapingKernel = {\n", numTaps);
    for (int i = 0; i < numTaps; ++i)
        std::printf("%s%.9gf,%s", (i % 6 == 0) ? "    " : "", h[i], (i % 6 == 5 || i == numTaps - 1) ? "\n" : " ");
    std::printf("};\n// clang-format on\n");
    return 0;
}
