// What the preset menu of a large library costs the message thread: 10,000 presets as the program writes them
// (every parameter) and 10,000 files that are no presets, in 20 subfolders of the user folder, under the editor's
// look-and-feel at scale 1.
// - building the menu from the list as read (the re-read of the folders that precedes it is the preset manager's
//   and measured with it);
// - with an X display (scripts/bench-editor-cpu.sh gives one): showing the menu below the preset name until its
//   window is on the screen and painted, and the same for its largest level; and one notch of the mouse wheel
//   over that level, which scrolls it when it is taller than the screen;
// - with an X display: opening the menu as the user does, from the click on the preset name until the menu's top
//   level is on the screen and painted, with a real library of 10,000 presets and of 50,000, a sound or a picture
//   beside each, read by the instance when it was made. Everything the click sets off on the message thread before the
//   menu shows is in it.
#include "bench/presets/BenchPresetLibrary.h"
#include "controls/PresetBrowser.h"
#include "controls/PresetMenuLevels.h"
#include "editor/GainAudioProcessorEditor.h"
#include "plugin/GainAudioProcessor.h"
#include "presets/PresetManager.h"
#include "tests/support/HostileInputs.h"
#include "tests/support/TemporaryAppData.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace
{
constexpr int libraryPresets = 10000;
constexpr int librarySubfolders = 20;

// The library, a processor that has read it and its editor in a window where a display is open.
struct MenuRig
{
    juce::ScopedJuceInitialiser_GUI gui;
    TemporaryAppData folders;
    std::unique_ptr<GainAudioProcessor> processor;
    std::unique_ptr<GainAudioProcessorEditor> editor;

    MenuRig()
    {
        juce::MemoryOutputStream written;
        {
            GainAudioProcessor source;
            source.apvts.copyState().createXml()->writeTo(written);
        }
        const auto preset = written.toString().toStdString();
        for (int i = 0; i < libraryPresets; ++i)
        {
            const auto folder = folders.userPresets().getChildFile(
                "Pack " + juce::String(i % librarySubfolders).paddedLeft('0', 2));
            if (i < librarySubfolders)
                folder.createDirectory();
            const auto stem = "Preset " + juce::String(i).paddedLeft('0', 5);
            hostile::writeRaw(folder.getChildFile(stem + ".xml").getFullPathName().toStdString(), preset);
            hostile::writeRaw(folder.getChildFile(stem + (i % 2 == 0 ? ".wav" : ".png")).getFullPathName().toStdString(),
                              "data");
        }

        processor = std::make_unique<GainAudioProcessor>();
        processor->presetManager->loadPreset(libraryPresets * 3 / 4);
        editor = std::make_unique<GainAudioProcessorEditor>(*processor);
        editor->setEditorScale(1.0f);
        if (hasDisplay())
        {
            editor->setTopLeftPosition(40, 40);
            editor->addToDesktop(juce::ComponentPeer::windowIsTemporary);
            editor->setVisible(true);
            runUntil([this] { return editor->isShowing(); });
        }
    }

    ~MenuRig()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        runUntil([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; });
        editor.reset();
        processor.reset();
    }

    PresetBrowser& bar() const { return *editor->getPresetBrowser(); }

    static bool hasDisplay() { return !juce::Desktop::getInstance().getDisplays().displays.isEmpty(); }

    static void runFor(int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

    static bool runUntil(const std::function<bool()>& done)
    {
        for (int i = 0; i < 20000 && !done(); ++i)
            runFor(1);
        return done();
    }
};

// The menu window on the screen, if one is.
juce::Component* shownMenu()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent(i); c != nullptr && c->getName() == "menu" && c->isShowing())
            return c;
    return nullptr;
}

// The level that holds the most items, the top level included, each level made as its window would make it.
juce::PopupMenu largestLevel(const juce::PopupMenu& level)
{
    auto largest = level;
    for (juce::PopupMenu::MenuItemIterator it(level); it.next();)
        if (it.getItem().subMenu != nullptr)
            if (auto inner = largestLevel(PresetMenuLevels::levelOpenedBy(it.getItem()));
                inner.getNumItems() > largest.getNumItems())
                largest = std::move(inner);
    return largest;
}

// The menu an opening shows once the list's menu is shaped beside the message thread.
juce::PopupMenu shapedMenu(PresetBrowser& bar)
{
    const auto limit = juce::Time::getMillisecondCounter() + 600000;
    while (!bar.isPresetMenuShaped() && juce::Time::getMillisecondCounter() < limit)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    return bar.buildPresetMenu();
}

void BM_PresetMenuBuild(benchmark::State& state)
{
    MenuRig rig;
    shapedMenu(rig.bar());
    for (auto _ : state)
    {
        auto menu = rig.bar().buildPresetMenu();
        benchmark::DoNotOptimize(menu.getNumItems());
    }
}

// False, and the benchmark marked as skipped, when there is no X display to open a window on.
bool hasDisplay(benchmark::State& state)
{
    if (MenuRig::hasDisplay())
        return true;
    state.SkipWithError("needs an X display: run scripts/bench-editor-cpu.sh");
    return false;
}

// The window of the menu being opened once it is on the screen with its items laid out and painted, or null (the
// benchmark then marked failed).
juce::Component* paintedMenu(benchmark::State& state)
{
    if (!MenuRig::runUntil([] { return shownMenu() != nullptr; }))
    {
        state.SkipWithError("the menu did not open");
        return nullptr;
    }
    auto* window = shownMenu();
    // The first paint, done here rather than waited for: it is part of what the user waits for.
    if (auto* peer = window->getPeer())
        peer->performAnyPendingRepaintsNow();
    return window;
}

// Shows a level of the menu below the preset name, as the bar shows its menu; the level's window once it is
// painted, or null.
juce::Component* showBelowThePill(benchmark::State& state, MenuRig& rig, juce::PopupMenu level)
{
    level.setLookAndFeel(&rig.bar().getLookAndFeel());
    level.showMenuAsync(
        juce::PopupMenu::Options().withTargetComponent(&rig.bar().getPill()).withMinimumWidth(rig.bar().getWidth()));
    return paintedMenu(state);
}

void closeMenus()
{
    juce::PopupMenu::dismissAllActiveMenus();
    MenuRig::runUntil([] { return shownMenu() == nullptr; });
}

// The menu's top level (0), or its largest level (1), which for a grouped menu is a submenu: a submenu's window is
// made as the top level's is, from its own items, at the same scale. The menu itself is built beforehand.
void BM_PresetMenuShow(benchmark::State& state)
{
    if (!hasDisplay(state))
        return;
    MenuRig rig;
    const auto menu = shapedMenu(rig.bar());
    const auto largest = largestLevel(menu);
    const auto* level = state.range(0) == 0 ? &menu : &largest;
    state.counters["items"] = level->getNumItems();
    for (auto _ : state)
    {
        if (showBelowThePill(state, rig, *level) == nullptr)
            break;
        state.PauseTiming();
        closeMenus();
        state.ResumeTiming();
    }
}

// A menu taller than the screen scrolls, and each step of it places every item again.
void BM_PresetMenuWheelStep(benchmark::State& state)
{
    if (!hasDisplay(state))
        return;
    MenuRig rig;
    const auto menu = shapedMenu(rig.bar());
    const auto largest = largestLevel(menu);
    const auto* level = &largest;
    state.counters["items"] = level->getNumItems();
    auto* window = showBelowThePill(state, rig, *level);
    if (window == nullptr)
        return;
    auto* peer = window->getPeer();
    juce::MouseWheelDetails notch{};
    notch.deltaY = -0.15f;
    const auto centre = window->getLocalBounds().getCentre().toFloat();
    for (auto _ : state)
    {
        peer->handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse, centre, juce::Time::currentTimeMillis(),
                               notch);
        peer->performAnyPendingRepaintsNow();
    }
    closeMenus();
}
// The real library linked as the user preset folder, an instance that read it, and its editor in a window.
struct LibraryWindowRig
{
    juce::ScopedJuceInitialiser_GUI gui;
    TemporaryAppData folders;
    std::unique_ptr<GainAudioProcessor> processor;
    std::unique_ptr<GainAudioProcessorEditor> editor;

    explicit LibraryWindowRig(int presets)
    {
        bench_library::useAsUserPresets(folders, presets, bench_library::othersBeside(presets));
        processor = std::make_unique<GainAudioProcessor>();
        processor->presetManager->loadPreset(presets * 3 / 4);
        editor = std::make_unique<GainAudioProcessorEditor>(*processor);
        editor->setEditorScale(1.0f);
        editor->setTopLeftPosition(40, 40);
        editor->addToDesktop(juce::ComponentPeer::windowIsTemporary);
        editor->setVisible(true);
        MenuRig::runUntil([this] { return editor->isShowing() && editor->getPeer() != nullptr; });
        MenuRig::runFor(200);
    }

    ~LibraryWindowRig()
    {
        closeMenus();
        MenuRig::runUntil([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; });
        editor.reset();
        processor.reset();
    }

    // A click on the preset name, delivered as JUCE delivers a button's click: posted, then run from the queue. The
    // window has the keyboard focus, as the one clicked in has: a menu whose program has none closes at once.
    void clickThePresetName()
    {
        editor->setWantsKeyboardFocus(true);
        editor->grabKeyboardFocus();
        editor->getPresetBrowser()->getPill().triggerClick();
    }
};

void BM_PresetMenuOpen(benchmark::State& state)
{
    if (!hasDisplay(state))
        return;
    LibraryWindowRig rig(static_cast<int>(state.range(0)));
    state.counters["listed"] = static_cast<double>(rig.processor->presetManager->getPresets().size());
    if (!bench_library::listedWhole(state, *rig.processor->presetManager, static_cast<int>(state.range(0))))
        return;
    for (auto _ : state)
    {
        rig.clickThePresetName();
        if (paintedMenu(state) == nullptr)
            break;

        state.PauseTiming();
        closeMenus();
        MenuRig::runUntil(
            [&]
            {
                return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0 &&
                       !rig.editor->getPresetBrowser()->getPill().isMenuOpen();
            });
        // The reading of the folders that the opening set going beside the menu has finished before the next click.
        MenuRig::runUntil([&] { return !rig.processor->presetManager->isRefreshingInBackground(); });
        state.ResumeTiming();
    }
}

// The largest level of a real library's menu shown below the preset name, as a submenu's window is made: from its
// own items, at the same scale, once the level was chosen.
void BM_PresetMenuOpenLargestLevel(benchmark::State& state)
{
    if (!hasDisplay(state))
        return;
    LibraryWindowRig rig(static_cast<int>(state.range(0)));
    if (!bench_library::listedWhole(state, *rig.processor->presetManager, static_cast<int>(state.range(0))))
        return;
    auto& bar = *rig.editor->getPresetBrowser();
    const auto menu = shapedMenu(bar);
    auto level = largestLevel(menu);
    level.setLookAndFeel(&bar.getLookAndFeel());
    state.counters["items"] = level.getNumItems();
    for (auto _ : state)
    {
        level.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&bar.getPill()).withMinimumWidth(
            bar.getWidth()));
        if (paintedMenu(state) == nullptr)
            break;
        state.PauseTiming();
        closeMenus();
        MenuRig::runUntil([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; });
        state.ResumeTiming();
    }
}
} // namespace

BENCHMARK(BM_PresetMenuBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PresetMenuShow)->ArgName("largestLevel")->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PresetMenuWheelStep)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PresetMenuOpen)->ArgName("presets")->Arg(10000)->Arg(50000)->Iterations(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PresetMenuOpenLargestLevel)
    ->ArgName("presets")
    ->Arg(10000)
    ->Arg(50000)
    ->Iterations(9)
    ->Unit(benchmark::kMillisecond);
