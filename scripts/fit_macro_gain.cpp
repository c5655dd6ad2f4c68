// Generates plugin/MacroGainTerms.h: the 118 terms of the macro loudness estimate.
//
//   g++ -O3 -march=native -std=c++17 -ffp-contract=off -pthread scripts/fit_macro_gain.cpp -o fit_macro_gain
//   ./fit_macro_gain > plugin/MacroGainTerms.h
//
// The constant and the terms of a single macro are fixed sound-design values. The 99 terms that combine
// two or more macros are a provisional fit until they are refitted from the measured loudness of the
// finished chains. This program chooses them as follows:
//
// 1. Target. Where the four single-macro gains simply add up to something plausible, the macros should not
//    interact, so the target is the plain sum S of the single-macro curves. Where that sum climbs towards the
//    top of the estimate's range (several loud macros at once), the target bends over softly instead:
//    T = c0 + x for x = S - c0 up to a knee of 12 dB, then knee + 7 tanh((x - knee) / 7), so T stays below 19 dB.
// 2. Least squares. The cross coefficients minimise the squared error to T over a 13 x 13 x 13 x 13 lattice
//    of the unit cube, plus a small ridge term that keeps the coefficients moderate (they are evaluated in
//    single precision), subject to equality constraints: the two reference values that involve more than one
//    macro (all four at 127 and the default-like setting 64 / 25 / 22 / 0).
// 3. Bounds. The whole 128^4 grid of parameter values is scanned; wherever the estimate leaves
//    [-5 + margin, 21 - margin], the worst point of each violating region is pinned to the nearer edge as an
//    extra equality constraint and the fit is solved again, until nothing violates.
// 4. Check. The float coefficients are evaluated in exactly the order of estimateMacroGain (single precision,
//    a^i x coefficient x b^j x c^k x d^l, terms added in table order) over the whole grid and at every
//    reference value; the program fails when a reference is off by 1e-4 dB or more or a grid value leaves
//    -5..21 dB without the clamp.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace
{
struct Term
{
    int i, j, k, l; // powers of wump, buzz, wd_wide, disp
    double coefficient;
    bool fixed;
};

struct Fixed
{
    int i, j, k, l;
    double c;
};

const Fixed fixedTerms[] = {
    {0, 0, 0, 0, -0.092368},  {0, 0, 0, 1, -17.345022}, {0, 0, 0, 2, 30.97316},   {0, 0, 0, 3, -16.385735},
    {0, 0, 1, 0, 22.570024},  {0, 0, 2, 0, -47.28107},  {0, 0, 3, 0, 29.868399},  {0, 1, 0, 0, 0.29354},
    {0, 2, 0, 0, 5.584208},   {0, 3, 0, 0, 100.78149},  {0, 4, 0, 0, -200.74104}, {0, 5, 0, 0, 150.00879},
    {0, 6, 0, 0, -40.666916}, {1, 0, 0, 0, 1.497498},   {2, 0, 0, 0, 86.98956},   {3, 0, 0, 0, -366.9138},
    {4, 0, 0, 0, 720.2373},   {5, 0, 0, 0, -655.4023},  {6, 0, 0, 0, 223.9511},
};

struct Reference
{
    float wump, buzz, wide, disp, db;
};

const Reference references[] = {
    {0, 0, 0, 0, -0.092368f},   {127, 127, 127, 127, 11.488663f}, {127, 0, 0, 0, 10.267014f},
    {0, 127, 0, 0, 15.167694f}, {64, 25, 22, 0, 5.521275f},
};

constexpr double knee = 12.0, softRange = 7.0, margin = 0.25, ridge = 1.0e-7;
constexpr int latticeSize = 13, gridSize = 128;

std::vector<Term> makeTerms()
{
    std::vector<Term> terms;
    for (int i = 0; i <= 6; ++i)
        for (int j = 0; j <= 6; ++j)
            for (int k = 0; k <= 3; ++k)
                for (int l = 0; l <= 3; ++l)
                {
                    const int ab = i + j, cd = k + l;
                    const bool keep = (cd == 0 && ab <= 6) || (ab == 0 && cd >= 1 && cd <= 3) ||
                                      (ab >= 1 && ab <= 3 && cd >= 1 && cd <= 3);
                    if (!keep)
                        continue;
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
}

double monomial(const Term& t, double a, double b, double c, double d)
{
    return std::pow(a, t.i) * std::pow(b, t.j) * std::pow(c, t.k) * std::pow(d, t.l);
}

// Single precision, in the order the plug-in evaluates it; no clamp.
float evaluateFloat(const std::vector<Term>& terms, const std::vector<float>& coefficients, float a, float b, float c,
                    float d)
{
    float pa[7], pb[7], pc[4], pd[4];
    pa[0] = pb[0] = pc[0] = pd[0] = 1.0f;
    for (int n = 1; n < 7; ++n)
    {
        pa[n] = pa[n - 1] * a;
        pb[n] = pb[n - 1] * b;
    }
    for (int n = 1; n < 4; ++n)
    {
        pc[n] = pc[n - 1] * c;
        pd[n] = pd[n - 1] * d;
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

float unit(float v)
{
    return std::clamp(v / 127.0f, 0.0f, 1.0f);
}

// Dense solve by Gaussian elimination with partial pivoting (the KKT system is symmetric but indefinite).
std::vector<long double> solve(std::vector<std::vector<long double>> m, std::vector<long double> r)
{
    const size_t n = r.size();
    for (size_t col = 0; col < n; ++col)
    {
        size_t pivot = col;
        for (size_t row = col + 1; row < n; ++row)
            if (std::fabs(m[row][col]) > std::fabs(m[pivot][col]))
                pivot = row;
        std::swap(m[col], m[pivot]);
        std::swap(r[col], r[pivot]);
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
            for (size_t k = col; k < n; ++k)
                m[row][k] -= f * m[col][k];
            r[row] -= f * r[col];
        }
    }
    std::vector<long double> x(n);
    for (size_t row = n; row-- > 0;)
    {
        long double s = r[row];
        for (size_t k = row + 1; k < n; ++k)
            s -= m[row][k] * x[k];
        x[row] = s / m[row][row];
    }
    return x;
}

struct Point
{
    double a, b, c, d, value;
};

struct Extremes
{
    Point low{0, 0, 0, 0, 1e9}, high{0, 0, 0, 0, -1e9};
};

// Fast double-precision scan of the full grid using the separable structure of the polynomial:
// total = P(a, b) + Q(c, d) + sum over the nine a-b monomials of degree 1..3 of M(a, b) R(c, d).
// Returns the extremes of each of 4 x 4 blocks of the (a, b) plane.
std::vector<Extremes> scan(const std::vector<Term>& terms, const std::vector<double>& coefficient)
{
    struct AbMono
    {
        int i, j;
    };
    std::vector<AbMono> abMonos;
    for (int i = 0; i <= 3; ++i)
        for (int j = 0; j <= 3 - i; ++j)
            if (i + j >= 1)
                abMonos.push_back({i, j});
    const size_t nm = abMonos.size();
    const int n = gridSize;
    std::vector<double> q(n * n), r(n * n * nm, 0.0), p(n * n), mono(n * n * nm);
    auto u = [](int v) { return double(unit(float(v))); };
    for (int ci = 0; ci < n; ++ci)
        for (int di = 0; di < n; ++di)
        {
            const double c = u(ci), d = u(di);
            double qs = 0.0;
            for (size_t t = 0; t < terms.size(); ++t)
            {
                const auto& tt = terms[t];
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
    std::vector<Extremes> blocks(16);
    std::vector<std::thread> workers;
    const int threads = 3;
    std::vector<std::vector<Extremes>> partial(threads, std::vector<Extremes>(16));
    for (int w = 0; w < threads; ++w)
        workers.emplace_back(
            [&, w]
            {
                for (int ai = w; ai < n; ai += threads)
                    for (int bi = 0; bi < n; ++bi)
                    {
                        const double* mm = &mono[(ai * n + bi) * nm];
                        const double pab = p[ai * n + bi];
                        double lo = 1e9, hi = -1e9;
                        int loIdx = 0, hiIdx = 0;
                        for (int cd = 0; cd < n * n; ++cd)
                        {
                            const double* rr = &r[cd * nm];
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
} // namespace

int main()
{
    const auto terms = makeTerms();
    std::vector<size_t> freeIdx;
    for (size_t t = 0; t < terms.size(); ++t)
        if (!terms[t].fixed)
            freeIdx.push_back(t);
    if (terms.size() != 118 || freeIdx.size() != 99)
    {
        std::fprintf(stderr, "term count %zu / %zu\n", terms.size(), freeIdx.size());
        return 1;
    }
    const size_t nf = freeIdx.size();

    auto fixedPart = [&](double a, double b, double c, double d)
    {
        double s = 0.0;
        for (const auto& t : terms)
            if (t.fixed)
                s += t.coefficient * monomial(t, a, b, c, d);
        return s;
    };
    auto softTarget = [&](double a, double b, double c, double d)
    {
        const double c0 = fixedTerms[0].c;
        const double x = fixedPart(a, b, c, d) - c0;
        return c0 + (x <= knee ? x : knee + softRange * std::tanh((x - knee) / softRange));
    };

    // Normal equations of the least-squares part.
    std::vector<std::vector<long double>> normal(nf, std::vector<long double>(nf, 0.0L));
    std::vector<long double> rhs(nf, 0.0L);
    for (int ai = 0; ai < latticeSize; ++ai)
        for (int bi = 0; bi < latticeSize; ++bi)
            for (int ci = 0; ci < latticeSize; ++ci)
                for (int di = 0; di < latticeSize; ++di)
                {
                    const double a = ai / double(latticeSize - 1), b = bi / double(latticeSize - 1),
                                 c = ci / double(latticeSize - 1), d = di / double(latticeSize - 1);
                    std::vector<double> phi(nf);
                    for (size_t f = 0; f < nf; ++f)
                        phi[f] = monomial(terms[freeIdx[f]], a, b, c, d);
                    const double residual = softTarget(a, b, c, d) - fixedPart(a, b, c, d);
                    for (size_t f = 0; f < nf; ++f)
                    {
                        rhs[f] += phi[f] * residual;
                        for (size_t g = 0; g < nf; ++g)
                            normal[f][g] += phi[f] * phi[g];
                    }
                }
    const long double scale = std::pow(latticeSize, 4);
    for (size_t f = 0; f < nf; ++f)
        normal[f][f] += ridge * scale;

    std::vector<Point> pinned;
    for (const auto& ref : references)
        if ((ref.wump > 0) + (ref.buzz > 0) + (ref.wide > 0) + (ref.disp > 0) > 1)
            pinned.push_back({unit(ref.wump), unit(ref.buzz), unit(ref.wide), unit(ref.disp), ref.db});

    std::vector<double> coefficient(terms.size());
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

        const auto blocks = scan(terms, coefficient);
        double lo = 1e9, hi = -1e9;
        size_t added = 0;
        for (const auto& blk : blocks)
        {
            lo = std::min(lo, blk.low.value);
            hi = std::max(hi, blk.high.value);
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
        std::fprintf(stderr, "iteration %d: %zu pinned, grid range %.4f .. %.4f dB\n", iteration, ne, lo, hi);
        if (added == 0)
            break;
        if (iteration > 200)
        {
            std::fprintf(stderr, "no fit inside the bounds\n");
            return 1;
        }
    }

    // Exact single-precision check.
    std::vector<float> cf(terms.size());
    for (size_t t = 0; t < terms.size(); ++t)
        cf[t] = float(coefficient[t]);
    double worstRef = 0.0;
    for (const auto& ref : references)
    {
        const float v = evaluateFloat(terms, cf, unit(ref.wump), unit(ref.buzz), unit(ref.wide), unit(ref.disp));
        worstRef = std::max(worstRef, std::fabs(double(v) - double(ref.db)));
        std::fprintf(stderr, "reference %g %g %g %g: %.6f (want %.6f)\n", ref.wump, ref.buzz, ref.wide, ref.disp, v,
                     ref.db);
    }
    float gridLo = 1e9f, gridHi = -1e9f;
    {
        std::vector<std::thread> workers;
        std::vector<float> los(3, 1e9f), his(3, -1e9f);
        for (int w = 0; w < 3; ++w)
            workers.emplace_back(
                [&, w]
                {
                    for (int ai = w; ai < gridSize; ai += 3)
                        for (int bi = 0; bi < gridSize; ++bi)
                            for (int ci = 0; ci < gridSize; ++ci)
                                for (int di = 0; di < gridSize; ++di)
                                {
                                    const float v = evaluateFloat(terms, cf, unit(float(ai)), unit(float(bi)),
                                                                  unit(float(ci)), unit(float(di)));
                                    los[w] = std::min(los[w], v);
                                    his[w] = std::max(his[w], v);
                                }
                });
        for (auto& t : workers)
            t.join();
        gridLo = *std::min_element(los.begin(), los.end());
        gridHi = *std::max_element(his.begin(), his.end());
    }
    std::fprintf(stderr, "float grid range %.6f .. %.6f dB, worst reference error %.3g dB\n", gridLo, gridHi, worstRef);
    if (worstRef >= 1e-4 || gridLo < -5.0f || gridHi > 21.0f)
        return 1;

    std::printf("#pragma once\n\n");
    std::printf("// Generated by scripts/fit_macro_gain.cpp; do not edit by hand (see that file for how the\n");
    std::printf("// cross terms were chosen). Unclamped range over the 0..127 grid: %.4f .. %.4f dB.\n\n", gridLo,
                gridHi);
    std::printf("namespace macroGain\n{\n");
    std::printf("// Powers of wump, buzz, wd_wide and disp, and the coefficient, in the order the terms are summed.\n");
    std::printf("struct Term\n{\n    unsigned char wump, buzz, wide, disp;\n    float coefficient;\n};\n\n");
    std::printf("// clang-format off\n");
    std::printf("inline constexpr Term terms[] = {\n");
    for (size_t t = 0; t < terms.size(); ++t)
        std::printf("    {%d, %d, %d, %d, %.9gf},%s\n", terms[t].i, terms[t].j, terms[t].k, terms[t].l, cf[t],
                    terms[t].fixed ? " // fixed" : "");
    std::printf("};\n// clang-format on\n");
    std::printf("} // namespace macroGain\n");
    return 0;
}
