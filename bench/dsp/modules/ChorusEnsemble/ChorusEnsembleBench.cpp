#include "BenchTreeHost.h"

#include "dsp/modules/ChorusEnsemble/ChorusEnsemble.h"

// The heaviest mode: "Ensemble" (three voices) with feedback, high-pass and warmth.
static void BM_ChorusEnsemble(benchmark::State& state)
{
    BoundModule<cmz::dsp::ChorusEnsemble> chorus(
        "c_", {{"mode", 1.0f}, {"feedback", 30.0f}, {"hpEnable", 1.0f}, {"warmth", 20.0f}});
    chorus.module.oversample2x = state.range(0) != 0;
    runModuleBenchmark(state, chorus.module);
}
BENCHMARK(BM_ChorusEnsemble)->ArgName("oversample2x")->Arg(0)->Arg(1);
