// Constrained least squares for the cross terms of the macro loudness estimate.
//
// 1. Least squares. The 99 cross coefficients minimise the squared error between the polynomial and the
//    samples (the single-macro terms and the constant stay as they are), plus a small ridge term that keeps
//    the coefficients moderate, since the plug-in evaluates them in single precision.
// 2. Equality constraints: the reference values that involve more than one macro (all four at 127 and
//    64 / 25 / 22 / 0) are met exactly.
// 3. Bounds. The whole 128^4 grid of parameter values is scanned; wherever the polynomial leaves
//    [-5 + margin, 21 - margin], the worst point of each violating region is pinned inside as a further
//    equality constraint and the fit is solved again, until nothing violates.
// 4. Check. The float coefficients are evaluated exactly as the plug-in does over the whole grid and at
//    every reference value; the fit fails when a reference is off by 1e-4 dB or more or a grid value
//    leaves -5..21 dB before the clamp.
#include "scripts/macro_gain_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace macroGainFit
{
namespace
{
// The violation test uses margin and the pins sit twice as far inside: with 0.25, a peak above
// 20.75 dB is pinned to 20.5 dB and a dip below -4.75 dB to -4.5 dB. The ridge is scaled by the
// sample count in fit.
constexpr double margin = 0.25, ridge = 1.0e-7;
constexpr int gridSize = 128;

// Powers of the four parameters and the coefficient of a term that fit never changes.
struct Fixed
{
    int i, j, k, l;
    double c;
};

// The constant must stay first, because constantTerm reads entry 0. The 19 entries are the
// constant plus the single-variable powers (wump and buzz to 6, wd_wide and disp to 3), which
// leaves 99 free terms out of 118.
const Fixed fixedTerms[] = {
    {0, 0, 0, 0, -0.092368},  {0, 0, 0, 1, -17.345022}, {0, 0, 0, 2, 30.97316},   {0, 0, 0, 3, -16.385735},
    {0, 0, 1, 0, 22.570024},  {0, 0, 2, 0, -47.28107},  {0, 0, 3, 0, 29.868399},  {0, 1, 0, 0, 0.29354},
    {0, 2, 0, 0, 5.584208},   {0, 3, 0, 0, 100.78149},  {0, 4, 0, 0, -200.74104}, {0, 5, 0, 0, 150.00879},
    {0, 6, 0, 0, -40.666916}, {1, 0, 0, 0, 1.497498},   {2, 0, 0, 0, 86.98956},   {3, 0, 0, 0, -366.9138},
    {4, 0, 0, 0, 720.2373},   {5, 0, 0, 0, -655.4023},  {6, 0, 0, 0, 223.9511},
};

// std::pow with exponent 0 returns 1 even for a zero base, so a parameter at 0 removes only the
// terms that actually use it.
double monomial(const Term& t, double a, double b, double c, double d)
{
    return std::pow(a, t.i) * std::pow(b, t.j) * std::pow(c, t.k) * std::pow(d, t.l);
}

// Maps a 0..127 setting to 0..1 and clamps anything outside, e.g. 64 gives about 0.5039.
float unit(float v)
{
    return std::clamp(v / 127.0f, 0.0f, 1.0f);
}

// Dense solve by Gaussian elimination with partial pivoting (the KKT system is symmetric but indefinite).
std::vector<long double> solve(std::vector<std::vector<long double>> m, std::vector<long double> r)
{
    // Both arguments are taken by value, so the caller's KKT matrix and right-hand side survive
    // the elimination.
    const size_t n = r.size();
    for (size_t col = 0; col < n; ++col)
    {
        size_t pivot = col;
        for (size_t row = col + 1; row < n; ++row)
            if (std::fabs(m[row][col]) > std::fabs(m[pivot][col]))
                pivot = row;
        // Swapping whole row vectors is cheap, and the right-hand side must be swapped with them
        // to keep the equations paired.
        std::swap(m[col], m[pivot]);
        std::swap(r[col], r[pivot]);
        // A zero pivot after choosing the largest entry in the column means the column is all zero
        // below; the whole process exits rather than returning.
        if (m[col][col] == 0)
        {
            std::fprintf(stderr, "singular system\n");
            std::exit(1);
        }
        for (size_t row = col + 1; row < n; ++row)
        {
            const long double f = m[row][col] / m[col][col];
            if (f == 0)
                continue;
            // Entries left of col are already zero in both rows, so elimination starts at col.
            for (size_t k = col; k < n; ++k)
                m[row][k] -= f * m[col][k];
            r[row] -= f * r[col];
        }
    }
    std::vector<long double> x(n);
    // Counts down with an unsigned index; the test row-- > 0 stops after row 0 without wrapping.
    for (size_t row = n; row-- > 0;)
    {
        long double s = r[row];
        for (size_t k = row + 1; k < n; ++k)
            s -= m[row][k] * x[k];
        x[row] = s / m[row][row];
    }
    return x;
}

// A location in unit parameter space with a value; serves both as a scan extreme and as a pinned
// equality constraint.
struct Point
{
    double a, b, c, d, value;
};

struct Extremes
{
    // Sentinels far outside the dB range, so the first scanned value always replaces them.
    Point low{0, 0, 0, 0, 1e9}, high{0, 0, 0, 0, -1e9};
};

// Fast double-precision scan of the full grid using the separable structure of the polynomial:
// total = P(a, b) + Q(c, d) + sum over the nine a-b monomials of degree 1..3 of M(a, b) R(c, d).
// Returns the extremes of each of 4 x 4 blocks of the (a, b) plane.
std::vector<Extremes> scan(const std::vector<Term>& terms, const std::vector<double>& coefficient, int threads)
{
    struct AbMono
    {
        int i, j;
    };
    std::vector<AbMono> abMonos;
    // Collects the nine (i, j) pairs with total degree 1..3; termTable admits c-d powers only
    // alongside exactly these, so every mixed term finds a slot.
    for (int i = 0; i <= 3; ++i)
        for (int j = 0; j <= 3 - i; ++j)
            if (i + j >= 1)
                abMonos.push_back({i, j});
    const size_t nm = abMonos.size();
    const int n = gridSize;
    // q holds Q(c, d), r the nine R factors per (c, d) at (ci * n + di) * nm + m, p holds P(a, b),
    // and mono the nine M(a, b) values.
    std::vector<double> q(n * n), r(n * n * nm, 0.0), p(n * n), mono(n * n * nm);
    // Goes through the float unit conversion so the scanned points are the same parameter values
    // evaluateFloat sees.
    auto u = [](int v) { return double(unit(float(v))); };
    for (int ci = 0; ci < n; ++ci)
        for (int di = 0; di < n; ++di)
        {
            const double c = u(ci), d = u(di);
            double qs = 0.0;
            for (size_t t = 0; t < terms.size(); ++t)
            {
                const auto& tt = terms[t];
                // Terms without wump-free c-d powers belong to P and are summed in the second
                // loop.
                if (tt.k + tt.l == 0)
                    continue;
                const double v = coefficient[t] * std::pow(c, tt.k) * std::pow(d, tt.l);
                if (tt.i + tt.j == 0)
                    qs += v;
                else
                    for (size_t m = 0; m < nm; ++m)
                        if (abMonos[m].i == tt.i && abMonos[m].j == tt.j)
                            r[(ci * n + di) * nm + m] += v;
            }
            q[ci * n + di] = qs;
        }
    for (int ai = 0; ai < n; ++ai)
        for (int bi = 0; bi < n; ++bi)
        {
            const double a = u(ai), b = u(bi);
            double ps = 0.0;
            for (size_t t = 0; t < terms.size(); ++t)
                if (terms[t].k + terms[t].l == 0)
                    ps += coefficient[t] * std::pow(a, terms[t].i) * std::pow(b, terms[t].j);
            p[ai * n + bi] = ps;
            for (size_t m = 0; m < nm; ++m)
                mono[(ai * n + bi) * nm + m] = std::pow(a, abMonos[m].i) * std::pow(b, abMonos[m].j);
        }
    // Sixteen blocks of 32 x 32 (a, b) cells; each reports its own extremes, so several separate
    // violating regions can be pinned in one iteration.
    std::vector<Extremes> blocks(16);
    std::vector<std::thread> workers;
    // Each worker writes only its own partial blocks, so no locking is needed; they are merged
    // after the join.
    std::vector<std::vector<Extremes>> partial(threads, std::vector<Extremes>(16));
    for (int w = 0; w < threads; ++w)
        workers.emplace_back(
            [&, w]
            {
                // Rows of a are interleaved: with three threads, worker 1 takes ai = 1, 4, 7 and
                // so on.
                for (int ai = w; ai < n; ai += threads)
                    for (int bi = 0; bi < n; ++bi)
                    {
                        const double* mm = &mono[(ai * n + bi) * nm];
                        const double pab = p[ai * n + bi];
                        double lo = 1e9, hi = -1e9;
                        int loIdx = 0, hiIdx = 0;
                        // cd packs ci * n + di; it is unpacked later with / n and % n, e.g. 130 is
                        // ci = 1, di = 2.
                        for (int cd = 0; cd < n * n; ++cd)
                        {
                            const double* rr = &r[cd * nm];
                            // Double-precision screen only; the exact single-precision range is
                            // checked afterwards by floatGridRange.
                            double s = pab + q[cd];
                            for (size_t m = 0; m < nm; ++m)
                                s += mm[m] * rr[m];
                            if (s < lo)
                            {
                                lo = s;
                                loIdx = cd;
                            }
                            if (s > hi)
                            {
                                hi = s;
                                hiIdx = cd;
                            }
                        }
                        // Block index from the top two bits of each index, e.g. ai = 70, bi = 100
                        // gives block 2 * 4 + 3 = 11.
                        auto& e = partial[w][(ai / 32) * 4 + bi / 32];
                        if (lo < e.low.value)
                            e.low = {u(ai), u(bi), u(loIdx / n), u(loIdx % n), lo};
                        if (hi > e.high.value)
                            e.high = {u(ai), u(bi), u(hiIdx / n), u(hiIdx % n), hi};
                    }
            });
    for (auto& t : workers)
        t.join();
    for (int w = 0; w < threads; ++w)
        for (int blk = 0; blk < 16; ++blk)
        {
            if (partial[w][blk].low.value < blocks[blk].low.value)
                blocks[blk].low = partial[w][blk].low;
            if (partial[w][blk].high.value > blocks[blk].high.value)
                blocks[blk].high = partial[w][blk].high;
        }
    return blocks;
}

// The exact single-precision range over the whole grid, before the clamp.
void floatGridRange(const std::vector<float>& cf, int threads, float& low, float& high)
{
    // Evaluates all 128^4 (about 268 million) settings through evaluateFloat; each worker keeps
    // its own minimum and maximum.
    std::vector<std::thread> workers;
    std::vector<float> los(threads, 1e9f), his(threads, -1e9f);
    for (int w = 0; w < threads; ++w)
        workers.emplace_back(
            [&, w]
            {
                for (int ai = w; ai < gridSize; ai += threads)
                    for (int bi = 0; bi < gridSize; ++bi)
                        for (int ci = 0; ci < gridSize; ++ci)
                            for (int di = 0; di < gridSize; ++di)
                            {
                                const float v = evaluateFloat(cf, float(ai), float(bi), float(ci), float(di));
                                los[w] = std::min(los[w], v);
                                his[w] = std::max(his[w], v);
                            }
            });
    for (auto& t : workers)
        t.join();
    low = *std::min_element(los.begin(), los.end());
    high = *std::max_element(his.begin(), his.end());
}
} // namespace

// Built once on first use. The loop order i, j, k, l fixes the table order, which is also the
// summation order of evaluateFloat and of the generated header.
const std::vector<Term>& termTable()
{
    static const std::vector<Term> table = []
    {
        std::vector<Term> terms;
        for (int i = 0; i <= 6; ++i)
            for (int j = 0; j <= 6; ++j)
                for (int k = 0; k <= 3; ++k)
                    for (int l = 0; l <= 3; ++l)
                    {
                        const int ab = i + j, cd = k + l;
                        // Keeps wump-buzz terms up to degree 6, wd_wide-disp terms of degree 1..3,
                        // and products of a wump-buzz part of degree 1..3 with a wd_wide-disp part
                        // of degree 1..3: 28 + 9 + 81 = 118 terms.
                        const bool keep = (cd == 0 && ab <= 6) || (ab == 0 && cd >= 1 && cd <= 3) ||
                                          (ab >= 1 && ab <= 3 && cd >= 1 && cd <= 3);
                        if (!keep)
                            continue;
                        // Free terms start at 0; a match in fixedTerms overwrites the coefficient
                        // and marks it fixed.
                        Term t{i, j, k, l, 0.0, false};
                        for (const auto& f : fixedTerms)
                            if (f.i == i && f.j == j && f.k == k && f.l == l)
                            {
                                t.coefficient = f.c;
                                t.fixed = true;
                            }
                        terms.push_back(t);
                    }
        return terms;
    }();
    return table;
}

// Settings in 0..127 with the expected dB; the all-zero entry equals the constant term.
const std::vector<Reference>& references()
{
    static const std::vector<Reference> values = {
        {0, 0, 0, 0, -0.092368f},   {127, 127, 127, 127, 11.488663f}, {127, 0, 0, 0, 10.267014f},
        {0, 127, 0, 0, 15.167694f}, {64, 25, 22, 0, 5.521275f},
    };
    return values;
}

double constantTerm()
{
    return fixedTerms[0].c;
}

// Takes raw 0..127 settings and one coefficient per table term. Powers come from repeated float
// multiplication rather than pow, and each product runs power of wump, coefficient, buzz, wd_wide,
// disp, summed in table order, so results match the plug-in bit for bit.
float evaluateFloat(const std::vector<float>& coefficients, float wump, float buzz, float wide, float disp)
{
    const auto& terms = termTable();
    float pa[7], pb[7], pc[4], pd[4];
    pa[0] = pb[0] = pc[0] = pd[0] = 1.0f;
    pa[1] = unit(wump);
    pb[1] = unit(buzz);
    pc[1] = unit(wide);
    pd[1] = unit(disp);
    for (int n = 2; n < 7; ++n)
    {
        pa[n] = pa[n - 1] * pa[1];
        pb[n] = pb[n - 1] * pb[1];
    }
    for (int n = 2; n < 4; ++n)
    {
        pc[n] = pc[n - 1] * pc[1];
        pd[n] = pd[n - 1] * pd[1];
    }
    float sum = 0.0f;
    for (size_t n = 0; n < terms.size(); ++n)
    {
        const auto& t = terms[n];
        float v = pa[t.i] * coefficients[n];
        v = v * pb[t.j];
        v = v * pc[t.k];
        v = v * pd[t.l];
        sum += v;
    }
    return sum;
}

// Builds normal equations from the samples, then repeatedly solves the constrained system, scans
// the grid and pins violations; after the loop it rounds to float and checks references and the
// exact grid range.
Result fit(const std::vector<Sample>& samples, int threads, std::FILE* log)
{
    const auto& terms = termTable();
    std::vector<size_t> freeIdx;
    for (size_t t = 0; t < terms.size(); ++t)
        if (!terms[t].fixed)
            freeIdx.push_back(t);
    const size_t nf = freeIdx.size();
    Result result;
    // Guards the term layout; on mismatch the result comes back without coefficients.
    if (terms.size() != 118 || nf != 99)
    {
        std::fprintf(log, "term count %zu / %zu\n", terms.size(), nf);
        return result;
    }

    // Value of the fixed terms alone; the free terms are fitted to what remains.
    auto fixedPart = [&](double a, double b, double c, double d)
    {
        double s = 0.0;
        for (const auto& t : terms)
            if (t.fixed)
                s += t.coefficient * monomial(t, a, b, c, d);
        return s;
    };

    // Normal equations of the least-squares part.
    std::vector<std::vector<long double>> normal(nf, std::vector<long double>(nf, 0.0L));
    std::vector<long double> rhs(nf, 0.0L);
    std::vector<double> phi(nf);
    for (const auto& s : samples)
    {
        // Sample settings are in 0..127 and are clamped by unit before use.
        const double a = unit(s.wump), b = unit(s.buzz), c = unit(s.wide), d = unit(s.disp);
        for (size_t f = 0; f < nf; ++f)
            phi[f] = monomial(terms[freeIdx[f]], a, b, c, d);
        // Each sample adds phi phi^T to the normal matrix and phi times its residual to rhs.
        const double residual = s.db - fixedPart(a, b, c, d);
        for (size_t f = 0; f < nf; ++f)
        {
            rhs[f] += phi[f] * residual;
            for (size_t g = 0; g < nf; ++g)
                normal[f][g] += phi[f] * phi[g];
        }
    }
    // Scaling by the sample count keeps the ridge strength relative to the data term, e.g. 28561
    // samples add about 0.00286 to each diagonal entry.
    for (size_t f = 0; f < nf; ++f)
        normal[f][f] += ridge * (long double)samples.size();

    // Only references with two or more nonzero settings are pinned. Every free monomial uses at
    // least two variables, so at single-macro references all free terms vanish; those rows would
    // be zero and make the system singular.
    std::vector<Point> pinned;
    for (const auto& ref : references())
        if ((ref.wump > 0) + (ref.buzz > 0) + (ref.wide > 0) + (ref.disp > 0) > 1)
            pinned.push_back({unit(ref.wump), unit(ref.buzz), unit(ref.wide), unit(ref.disp), ref.db});

    std::vector<double> coefficient(terms.size());
    // The system [N A^T; A 0] [x; lambda] = [rhs; b] is rebuilt each pass because pinned grows.
    for (int iteration = 0;; ++iteration)
    {
        const size_t ne = pinned.size(), n = nf + ne;
        std::vector<std::vector<long double>> kkt(n, std::vector<long double>(n, 0.0L));
        std::vector<long double> r(n, 0.0L);
        for (size_t f = 0; f < nf; ++f)
        {
            for (size_t g = 0; g < nf; ++g)
                kkt[f][g] = normal[f][g];
            r[f] = rhs[f];
        }
        for (size_t e = 0; e < ne; ++e)
        {
            const auto& pt = pinned[e];
            for (size_t f = 0; f < nf; ++f)
                kkt[nf + e][f] = kkt[f][nf + e] = monomial(terms[freeIdx[f]], pt.a, pt.b, pt.c, pt.d);
            r[nf + e] = pt.value - fixedPart(pt.a, pt.b, pt.c, pt.d);
        }
        const auto x = solve(kkt, r);
        for (size_t t = 0; t < terms.size(); ++t)
            coefficient[t] = terms[t].coefficient;
        for (size_t f = 0; f < nf; ++f)
            coefficient[freeIdx[f]] = double(float(x[f]));

        const auto blocks = scan(terms, coefficient, threads);
        double lo = 1e9, hi = -1e9;
        size_t added = 0;
        for (const auto& blk : blocks)
        {
            lo = std::min(lo, blk.low.value);
            hi = std::max(hi, blk.high.value);
            // Each block adds at most two pins per pass, so one pass adds at most 32 constraints.
            if (blk.high.value > 21.0 - margin)
            {
                pinned.push_back({blk.high.a, blk.high.b, blk.high.c, blk.high.d, 21.0 - 2 * margin});
                ++added;
            }
            if (blk.low.value < -5.0 + margin)
            {
                pinned.push_back({blk.low.a, blk.low.b, blk.low.c, blk.low.d, -5.0 + 2 * margin});
                ++added;
            }
        }
        std::fprintf(log, "iteration %d: %zu pinned, grid range %.4f .. %.4f dB\n", iteration, ne, lo, hi);
        if (added == 0)
            break;
        // Gives up after 202 solves and returns without coefficients.
        if (iteration > 200)
        {
            std::fprintf(log, "no fit inside the bounds\n");
            return result;
        }
    }

    result.coefficients.resize(terms.size());
    for (size_t t = 0; t < terms.size(); ++t)
        result.coefficients[t] = float(coefficient[t]);
    for (const auto& ref : references())
    {
        const float v = evaluateFloat(result.coefficients, ref.wump, ref.buzz, ref.wide, ref.disp);
        result.worstReferenceError = std::max(result.worstReferenceError, std::fabs(double(v) - double(ref.db)));
        std::fprintf(log, "reference %g %g %g %g: %.6f (want %.6f)\n", ref.wump, ref.buzz, ref.wide, ref.disp, v,
                     ref.db);
    }
    floatGridRange(result.coefficients, threads, result.gridLow, result.gridHigh);
    std::fprintf(log, "float grid range %.6f .. %.6f dB, worst reference error %.3g dB\n", result.gridLow,
                 result.gridHigh, result.worstReferenceError);
    // The grid bounds are the hard -5..21 dB limits; the margin only applied while pinning.
    result.ok = result.worstReferenceError < 1e-4 && result.gridLow >= -5.0f && result.gridHigh <= 21.0f;
    return result;
}

// Each note becomes one comment line; the range comes from the exact float scan in fit.
std::string makeHeader(const Result& result, const std::vector<std::string>& notes)
{
    const auto& terms = termTable();
    std::string out = "#pragma once\n\n";
    for (const auto& line : notes)
        out += "// " + line + "\n";
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, "// Unclamped range over the 0..127 grid: %.4f .. %.4f dB.\n\n",
                  result.gridLow, result.gridHigh);
    out += buffer;
    out += "namespace macroGain\n{\n";
    out += "// Powers of wump, buzz, wd_wide and disp, and the coefficient, in the order the terms are summed.\n";
    out += "struct Term\n{\n    unsigned char wump, buzz, wide, disp;\n    float coefficient;\n};\n\n";
    out += "// clang-format off\n";
    out += "inline constexpr Term terms[] = {\n";
    for (size_t t = 0; t < terms.size(); ++t)
    {
        // result.coefficients must hold one value per term, which fit fills only after the loop
        // converges. Nine significant digits are enough to read the same float back.
        std::snprintf(buffer, sizeof buffer, "    {%d, %d, %d, %d, %.9gf},%s\n", terms[t].i, terms[t].j, terms[t].k,
                      terms[t].l, result.coefficients[t], terms[t].fixed ? " // fixed" : "");
        out += buffer;
    }
    out += "};\n// clang-format on\n";
    out += "} // namespace macroGain\n";
    return out;
}
} // namespace macroGainFit
