// The heap of a host that loads the built WUMP.vst3, keeps one instance and opens the editors of 300 more one
// after another, each in a real window that it then closes, deleting the instance: the heap after the 20th,
// 100th and 300th opening. Needs an X server (scripts/bench-editor-cpu.sh starts one):
//   WUMP_BENCH_FILTER=BM_Vst3EditorHeap WUMP_BENCH_RUNS=1 scripts/bench-editor-cpu.sh
#include "tests/host/BundleHost.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <memory>

namespace
{
double heapMegabytes()
{
    const auto info = mallinfo2();
    return (double)(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

void BM_Vst3EditorHeap(benchmark::State& state)
{
    const BundleHost host({});
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr || host.display() == nullptr)
    {
        state.SkipWithError("no X display");
        return;
    }
    const int openings = (int)state.range(0);
    double at20 = 0.0, at100 = 0.0, atLast = 0.0, seconds = 0.0;
    for (auto _ : state)
    {
        juce::String error;
        const auto kept = host.createInstance(error); // keeps the plug-in loaded between the openings
        if (kept == nullptr)
        {
            state.SkipWithError("the bundle did not load");
            return;
        }
        const auto started = std::chrono::steady_clock::now();
        for (int i = 1; i <= openings; ++i)
        {
            if (!host.openAndCloseAnEditor())
            {
                state.SkipWithError("an editor's view never appeared");
                return;
            }
            if (i == 20)
                at20 = heapMegabytes();
            if (i == 100)
                at100 = heapMegabytes();
        }
        atLast = heapMegabytes();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
    state.counters["heap_20_mb"] = at20;
    state.counters["heap_100_mb"] = at100;
    state.counters["heap_last_mb"] = atLast;
    state.counters["kb_from_20_to_last"] = (atLast - at20) * 1024.0;
    state.counters["ms_per_opening"] = 1000.0 * seconds / openings;
}
BENCHMARK(BM_Vst3EditorHeap)->ArgName("openings")->Arg(300)->Iterations(1)->Unit(benchmark::kSecond);
} // namespace
