/*
 * Times the chorus ensemble in its three-voice mode with feedback, high-pass and warmth, on the
 * shared noise block, without and with 2x oversampling.
 */
#include "BenchTreeHost.h"

#include "dsp/ChorusEnsemble.h"

// The heaviest mode: "Ensemble" (three voices) with feedback, high-pass and warmth.
static void BM_ChorusEnsemble(benchmark::State& state)
{
    BenchTreeHost host(layoutOf<cmz::dsp::ChorusEnsemble>("c_"));
    host.set("c_mode", 1.0f);
    host.set("c_feedback", 30.0f);
    host.set("c_hpEnable", 1.0f);
    host.set("c_warmth", 20.0f);
    cmz::dsp::ChorusEnsemble chorus;
    chorus.bindParameters(host.tree(), "c_");
    // Set after binding; argument 0 or 1 chooses the plain or oversampled path.
    chorus.oversample2x = state.range(0) != 0;
    runModuleBenchmark(state, chorus);
}
BENCHMARK(BM_ChorusEnsemble)->ArgName("oversample2x")->Arg(0)->Arg(1);
