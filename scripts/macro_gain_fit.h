#pragma once

// The constrained least-squares fit of the macro loudness estimate's cross terms, shared by the
// measuring tool: the 118 terms, the fixed ones, the reference values, and the fit itself.
#include <cstdio>
#include <string>
#include <vector>

namespace macroGainFit
{
struct Term
{
    int i, j, k, l; // powers of wump, buzz, wd_wide, disp
    double coefficient;
    bool fixed;
};

// One measured setting: the four macros in parameter units and the loudness the estimate should give there.
struct Sample
{
    float wump, buzz, wide, disp;
    double db;
};

struct Reference
{
    float wump, buzz, wide, disp, db;
};

// The constant and the single-macro terms, and the values every fit must keep.
const std::vector<Term>& termTable();
const std::vector<Reference>& references();
double constantTerm();

// The estimate's own arithmetic: single precision, terms in table order, no clamp.
float evaluateFloat(const std::vector<float>& coefficients, float wump, float buzz, float wide, float disp);

struct Result
{
    std::vector<float> coefficients; // all 118, in table order
    float gridLow = 0.0f, gridHigh = 0.0f;
    double worstReferenceError = 0.0;
    bool ok = false;
};

// Least squares of the 99 cross coefficients to the samples, keeping the multi-macro reference values
// exactly and the whole 0..127 grid inside -5..21 dB. Progress goes to `log`.
Result fit(const std::vector<Sample>& samples, int threads, std::FILE* log);

// plugin/MacroGainTerms.h with the given notes in its header comment.
std::string makeHeader(const Result& result, const std::vector<std::string>& notes);
} // namespace macroGainFit
