/*
 * Times the Saturator, ChorusEnsemble and Overdrive modules, each bound by BoundModule to a
 * prefixed parameter set and run through runModuleBenchmark. Arguments pick the saturator's
 * oversampling order and, where registered, the block size. The chorus and overdrive have their 2×
 * oversampling forced off.
 */
#include "BenchTreeHost.h"

#include "dsp/modules/ChorusEnsemble/ChorusEnsemble.h"
#include "dsp/modules/Overdrive/Overdrive.h"
#include "dsp/modules/Saturator/Saturator.h"

// The saturation modules at the settings the chains give them with their macros at 44 (WUMP) or resting (WIDE).

// A WUMP saturator: "Soft Sine", colour on with both amounts at 0, a third wet.
static void BM_SaturatorWump(benchmark::State& state)
{
    // dryWet is 100 × 44 / 127 ≈ 34.6 %, the macro's 44 out of 127 scaled onto 0–100.
    BoundModule<cmz::dsp::Saturator> saturator("s_", {{"drive", 9.319992f},
                                                      {"curve", 1.0f},
                                                      {"colorOn", 1.0f},
                                                      {"colorFreq", 999.9999f},
                                                      {"colorWidth", 0.3f},
                                                      {"output", -9.365715f},
                                                      {"dryWet", 100.0f * 44.0f / 127.0f}});
    // The first argument sets oversamplingOrder directly: 0 or 2, as registered below.
    saturator.module.oversamplingOrder = (int)state.range(0);
    // Block size comes from the second argument, 512 or 64.
    runModuleBenchmark(state, saturator.module, (int)state.range(1));
}
// Three runs: no oversampling at 512 and at 64, and order 2 at 512 only.
BENCHMARK(BM_SaturatorWump)->ArgNames({"order", "block"})->Args({0, 512})->Args({0, 64})->Args({2, 512});

// The FUZZ saturator: "Digital Clip" into the hard post clipper, a bell of colour.
static void BM_SaturatorFuzz(benchmark::State& state)
{
    BoundModule<cmz::dsp::Saturator> saturator("s_", {{"drive", 36.0f},
                                                      {"curve", 5.0f},
                                                      {"output", -9.142857f},
                                                      {"dryWet", 100.0f},
                                                      {"postClip", 2.0f},
                                                      {"colorOn", 1.0f},
                                                      {"colorFreq", 67.42303f},
                                                      {"colorWidth", 100.0f},
                                                      {"bassThresh", -50.0f},
                                                      {"amtHi", 7.7f},
                                                      {"wsCurve", 0.0f}});
    // Only order 0 is registered, so this benchmark runs without oversampling.
    saturator.module.oversamplingOrder = (int)state.range(0);
    // No block size is passed, so runModuleBenchmark's own default applies.
    runModuleBenchmark(state, saturator.module);
}
BENCHMARK(BM_SaturatorFuzz)->ArgName("order")->Arg(0);

// The WUMP chorus: one tap, high-pass, full warmth, a few percent wet.
static void BM_ChorusEnsembleWump(benchmark::State& state)
{
    // dryWet is 10 × 44 / 127 ≈ 3.5 %, the few percent wet of the WUMP chorus.
    BoundModule<cmz::dsp::ChorusEnsemble> chorus("c_", {{"mode", 0.0f},
                                                        {"rate", 1.661463f},
                                                        {"amount", 62.6984f},
                                                        {"tapCount", 0.0f},
                                                        {"hpEnable", 1.0f},
                                                        {"hpFreq", 112.44102f},
                                                        {"width", 100.0f},
                                                        {"warmth", 100.0f},
                                                        {"dryWet", 10.0f * 44.0f / 127.0f}});
    // Forced off so the WUMP chorus runs at the base rate, unlike BM_ChorusEnsemble, which runs
    // with this flag both off and on.
    chorus.module.oversample2x = false;
    runModuleBenchmark(state, chorus.module, (int)state.range(0));
}
// Two runs, with blocks of 512 and 64.
BENCHMARK(BM_ChorusEnsembleWump)->ArgName("block")->Arg(512)->Arg(64);

// The WIDE ensemble: three voices, high-pass, fully wet, 6 dB up.
static void BM_ChorusEnsembleWide(benchmark::State& state)
{
    // An output of 6.0206 dB is 20·log10(2), a gain of exactly two.
    BoundModule<cmz::dsp::ChorusEnsemble> chorus("c_", {{"mode", 1.0f},
                                                        {"rate", 0.833096f},
                                                        {"amount", 66.6667f},
                                                        {"hpEnable", 1.0f},
                                                        {"hpFreq", 187.8048f},
                                                        {"output", 6.0206003f},
                                                        {"dryWet", 100.0f},
                                                        {"delayAuto", 0.0f},
                                                        {"delayMs", 1.0f},
                                                        {"tapCount", 0.0f}});
    chorus.module.oversample2x = false;
    // Default block size, as with the FUZZ saturator.
    runModuleBenchmark(state, chorus.module);
}
BENCHMARK(BM_ChorusEnsembleWide);

// The WUMP overdrive: wide band-pass, flat tone, no dynamics, a few percent wet.
static void BM_OverdriveWump(benchmark::State& state)
{
    // dryWet is again 10 × 44 / 127 ≈ 3.5 %; dynamics 0 and tone 50 give the flat, static setting.
    BoundModule<cmz::dsp::Overdrive> overdrive("o_", {{"drive", 9.523809f},
                                                      {"tone", 50.0f},
                                                      {"dynamics", 0.0f},
                                                      {"bpFreq", 1063.0449f},
                                                      {"bpBw", 9.0f},
                                                      {"dryWet", 10.0f * 44.0f / 127.0f}});
    overdrive.module.oversample2x = false;
    runModuleBenchmark(state, overdrive.module, (int)state.range(0));
}
// Block 512 or 64, matching the WUMP chorus runs.
BENCHMARK(BM_OverdriveWump)->ArgName("block")->Arg(512)->Arg(64);
