// How soon each level of the preset menu is on the screen and painted, on the message thread, at 50,000 presets flat
// and in 20 folders, at the editor's smallest, usual and largest scales. The top level is timed from the click on
// the preset name (everything the click sets off on the message thread before the menu shows is in it, the reading
// it starts beside included); each level below from the key that opens it (the same path as the pointer resting on
// its row) until its window is painted. Each level of the path to a preset deep in the list is opened in turn;
// "slowest" is the slowest level of an opening. Needs an X display (scripts/bench-editor-cpu.sh gives one).
// Also: the menu built for the opening right after a save, at 10,000, 50,000 and 100,000.
#include "bench/presets/BenchPresetLibrary.h"
#include "controls/PresetBrowser.h"
#include "controls/PresetMenuLevels.h"
#include "editor/GainAudioProcessorEditor.h"
#include "plugin/GainAudioProcessor.h"
#include "presets/PresetManager.h"
#include "tests/support/PresetMenuPath.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

juce::File flatLibrary(int presets)
{
    return bench_library::flatLibrary(presets, false);
}

bool runUntil(const std::function<bool()>& done)
{
    const auto limit = Clock::now() + std::chrono::minutes(5);
    while (!done() && Clock::now() < limit)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    return done();
}

std::vector<juce::Component*> menuWindows()
{
    std::vector<juce::Component*> windows;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent(i); c != nullptr && c->getName() == "menu" && c->isShowing())
            windows.push_back(c);
    return windows;
}

// The window of the level opened as `count` windows are on the screen, painted; null where it never showed.
juce::Component* painted(size_t count)
{
    if (!runUntil([count] { return menuWindows().size() == count; }))
        return nullptr;
    auto* window = menuWindows().back();
    if (auto* peer = window->getPeer())
        peer->performAnyPendingRepaintsNow();
    return window;
}

void closeMenus()
{
    juce::PopupMenu::dismissAllActiveMenus();
    runUntil([] { return menuWindows().empty(); });
    runUntil([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; });
}

void BM_PresetMenuLevelPainted(benchmark::State& state)
{
    const auto presets = static_cast<int>(state.range(0));
    const bool flat = state.range(1) != 0;
    const auto scale = static_cast<float>(state.range(2)) / 100.0f;

    juce::ScopedJuceInitialiser_GUI gui;
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
    {
        state.SkipWithError("needs an X display: run scripts/bench-editor-cpu.sh");
        return;
    }
    TemporaryAppData folders;
    const auto presetFolder = folders.userPresets();
    presetFolder.getParentDirectory().createDirectory();
    (flat ? flatLibrary(presets) : bench_library::library(presets, 0)).createSymbolicLink(presetFolder, true);

    auto processor = std::make_unique<GainAudioProcessor>();
    auto& manager = *processor->presetManager;
    bench_library::takeInTheList(manager);
    if (!bench_library::listedWhole(state, manager, presets))
        return;
    manager.loadPreset(presets * 3 / 4);
    auto editor = std::make_unique<GainAudioProcessorEditor>(*processor);
    editor->setEditorScale(scale);
    editor->setTopLeftPosition(10, 10);
    editor->addToDesktop(juce::ComponentPeer::windowIsTemporary);
    editor->setVisible(true);
    runUntil([&] { return editor->isShowing() && editor->getPeer() != nullptr; });
    editor->setWantsKeyboardFocus(true);
    editor->grabKeyboardFocus();
    auto& bar = *editor->getPresetBrowser();
    runUntil([&] { return bar.isPresetMenuShaped(); });

    std::vector<int> path;
    if (!test_support::presetMenuPath(bar.buildPresetMenu(), presets / 3, path))
    {
        state.SkipWithError("no item of the menu loads the preset");
        return;
    }
    state.counters["levels"] = static_cast<double>(path.size());
    std::vector<double> levelMs(path.size(), 0.0);
    double slowest = 0.0;
    auto* peer = editor->getPeer();
    for (auto _ : state)
    {
        double slowestHere = 0.0;
        const auto clicked = Clock::now();
        bar.getPill().triggerClick();
        if (painted(1) == nullptr)
        {
            state.SkipWithError("the menu did not open");
            break;
        }
        const auto top = std::chrono::duration<double, std::milli>(Clock::now() - clicked).count();
        levelMs[0] += top;
        slowestHere = top;
        for (size_t level = 0; level + 1 < path.size(); ++level)
        {
            state.PauseTiming();
            for (int step = 0; step <= path[level]; ++step)
                peer->handleKeyPress(juce::KeyPress(juce::KeyPress::downKey));
            state.ResumeTiming();
            const auto asked = Clock::now();
            peer->handleKeyPress(juce::KeyPress(juce::KeyPress::rightKey));
            if (painted(level + 2) == nullptr)
            {
                state.SkipWithError("a level did not open");
                break;
            }
            const auto took = std::chrono::duration<double, std::milli>(Clock::now() - asked).count();
            levelMs[level + 1] += took;
            slowestHere = std::max(slowestHere, took);
        }
        slowest = std::max(slowest, slowestHere);
        state.PauseTiming();
        closeMenus();
        runUntil([&] { return !manager.isRefreshingInBackground() && !bar.getPill().isMenuOpen(); });
        state.ResumeTiming();
    }
    for (size_t level = 0; level < levelMs.size(); ++level)
        state.counters["L" + std::to_string(level) + "_ms"] =
            levelMs[level] / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["slowest_ms"] = slowest;
    closeMenus();
    editor.reset();
    processor.reset();
}
// The menu built for the opening right after a save under a new name, which lists the preset saved: the list the
// save made has no shape yet (the library's thread shapes it beside), so the opening shapes it from that list for
// the rows that fit. No display needed: the editor is made but not shown.
void BM_PresetMenuBuiltRightAfterASave(benchmark::State& state)
{
    const auto presets = static_cast<int>(state.range(0));
    const bool flat = state.range(1) != 0;
    juce::ScopedJuceInitialiser_GUI gui;
    TemporaryAppData folders;
    const auto presetFolder = folders.userPresets();
    presetFolder.getParentDirectory().createDirectory();
    // A copy the saves can go into: the library written once per machine stays as it is.
    const auto source = flat ? flatLibrary(presets) : bench_library::library(presets, 0);
    if (!source.copyDirectoryTo(presetFolder))
    {
        state.SkipWithError("could not copy the library");
        return;
    }
    auto processor = std::make_unique<GainAudioProcessor>();
    auto& manager = *processor->presetManager;
    bench_library::takeInTheList(manager);
    if (!bench_library::listedWhole(state, manager, presets))
        return;
    auto editor = std::make_unique<GainAudioProcessorEditor>(*processor);
    auto& bar = *editor->getPresetBrowser();
    runUntil([&] { return bar.isPresetMenuShaped(); });
    int saved = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        manager.savePreset("Saved Now " + juce::String(saved++));
        state.ResumeTiming();
        auto menu = bar.buildPresetMenu();
        benchmark::DoNotOptimize(menu.getNumItems());
    }
    state.counters["listed"] = static_cast<double>(manager.getPresets().size());
    editor.reset();
    processor.reset();
}
} // namespace

BENCHMARK(BM_PresetMenuBuiltRightAfterASave)
    ->ArgNames({"presets", "flat"})
    ->ArgsProduct({{10000, 50000, 100000}, {1, 0}})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PresetMenuLevelPainted)
    ->ArgNames({"presets", "flat", "scale%"})
    ->ArgsProduct({{50000}, {1, 0}, {70, 100, 250}})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
