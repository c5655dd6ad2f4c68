// How soon each level of the preset menu is on the screen and painted, on the message thread, at 50,000 presets flat
// and in 20 folders, at scales across the editor's range (0.7 to 2.5). The top level is timed from the click on the
// preset name (everything the click sets off on the message thread before the menu shows is in it); each level below
// from the key that opens it (the same path as the pointer resting on its row) until its window is painted and the X
// server has taken the picture (a round trip on JUCE's own connection after the paint). Each level of the path to a
// preset deep in the list is opened in turn; "slowest" is the slowest level of an opening; the counters are medians of
// the openings (slowest_max_ms the slowest of all). Needs an X display; a bare server will do (the window-manager atoms
// JUCE looks for are made here where they are missing). Also: the menu built for the opening right after a save, at
// 10,000, 50,000 and 100,000.
//
// JUCE's X declarations (its connection, to wait for the server): they come first, so that Xlib's macros that
// would stand for names of ours can be taken back before anything else is included.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
#undef None
#undef Status
#undef Bool
#undef True
#undef False
#undef Success
#undef Always
#undef Complex

#include "bench/presets/BenchPresetLibrary.h"
#include "controls/PresetBrowser.h"
#include "controls/PresetMenuLevels.h"
#include "editor/GainAudioProcessorEditor.h"
#include "gui/WumpLnF.h"
#include "plugin/GainAudioProcessor.h"
#include "presets/PresetManager.h"
#include "tests/support/PresetMenuPath.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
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

using test_support::menuWindows;

// A server with no window manager lacks the atoms of one, and JUCE (which looks them up only if they exist) then
// sets properties named by no atom, which the server answers with an error that ends the process. Made here, on a
// connection kept open to the end, so the server keeps them however often JUCE's own connection comes and goes
// (scripts' X fixture makes the same ones).
void makeWindowManagerAtoms()
{
    static const bool made = []
    {
        auto* connection = XOpenDisplay(nullptr);
        if (connection == nullptr)
            return false;
        for (const char* name : {"WM_PROTOCOLS",
                                 "WM_TAKE_FOCUS",
                                 "WM_DELETE_WINDOW",
                                 "WM_CHANGE_STATE",
                                 "WM_STATE",
                                 "_NET_WM_PING",
                                 "_NET_WM_WINDOW_TYPE",
                                 "_NET_WM_WINDOW_TYPE_NORMAL",
                                 "_NET_WM_WINDOW_TYPE_COMBO",
                                 "_NET_WM_STATE",
                                 "_NET_WM_STATE_HIDDEN",
                                 "_NET_WM_STATE_FULLSCREEN",
                                 "_NET_WM_ALLOWED_ACTIONS",
                                 "_NET_FRAME_EXTENTS",
                                 "_MOTIF_WM_HINTS",
                                 "_NET_WM_ACTION_MOVE",
                                 "_NET_WM_ACTION_RESIZE",
                                 "_NET_WM_ACTION_CLOSE",
                                 "_NET_WM_ACTION_MINIMIZE",
                                 "_NET_WM_ACTION_MAXIMIZE_HORZ",
                                 "_NET_WM_ACTION_MAXIMIZE_VERT",
                                 "_NET_WM_ICON",
                                 "_NET_WM_NAME",
                                 "UTF8_STRING",
                                 "_NET_WM_PID",
                                 "_XEMBED",
                                 "_XEMBED_INFO",
                                 "_NET_ACTIVE_WINDOW"})
            XInternAtom(connection, name, 0);
        XSync(connection, 0);
        return true;
    }();
    juce::ignoreUnused(made);
}

// Returns once the X server has handled every request JUCE sent it so far: the pictures blitted among them are in
// their windows.
void serverHasIt()
{
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    if (auto* display = juce::XWindowSystem::getInstance()->getDisplay())
        XSync(display, 0);
}

// The editor's look, which also counts the menu windows painted whole (a window's first paint; a row highlighted
// repaints only its part). Drawn as the editor draws.
struct PaintCountingLook : WumpLnF
{
    void drawPopupMenuBackground(juce::Graphics& g, int width, int height) override
    {
        if (g.getClipBounds().contains(juce::Rectangle<int>(width, height)))
            ++paintedWhole;
        WumpLnF::drawPopupMenuBackground(g, width, height);
    }
    int paintedWhole = 0;
};

// The window of the level opened as `count` windows are on the screen, painted as the editor has it painted (the
// look paints a new menu window once the event that opened it is over; JUCE would at its window's next frame) and
// on the server; null where it never showed. JUCE blits a window's picture in the same call that
// paints it, through shared memory, and counts the blit until the server says it has read it (at the window's next
// frame): a count seen, or a whole paint seen while the window is the last one, means the picture is on its way,
// and a round trip later on the server.
juce::Component* painted(size_t count, const PaintCountingLook& look, int paintedBefore)
{
    auto* system = juce::XWindowSystem::getInstance();
    const auto done = [&]
    {
        const auto windows = menuWindows();
        if (windows.size() != count)
            return false;
        auto* peer = windows.back()->getPeer();
        return look.paintedWhole > paintedBefore ||
               (peer != nullptr && system->getNumPaintsPendingForWindow((::Window)peer->getNativeHandle()) > 0);
    };
    if (!runUntil(done))
        return nullptr;
    serverHasIt();
    return menuWindows().back();
}

// A tenth of a second of the message loop, not timed: what the last step left to do (a window's exposure painted
// again) is done before the next step is timed, as it is before a user's next key.
void settle()
{
    const auto until = juce::Time::getMillisecondCounter() + 100;
    while (juce::Time::getMillisecondCounter() < until)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
}

void closeMenus()
{
    juce::PopupMenu::dismissAllActiveMenus();
    runUntil([] { return menuWindows().empty(); });
    runUntil([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; });
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const auto middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

// The window as the X server shows it, written as a PNG.
void savePicture(juce::Component& window, const juce::File& file)
{
    auto* peer = window.getPeer();
    if (peer == nullptr)
        return;
    const auto bounds = peer->getBounds();
    const auto scale = juce::Desktop::getInstance().getDisplays().getDisplayForRect(window.getScreenBounds())->scale;
    const auto width = juce::roundToInt(bounds.getWidth() * scale),
               height = juce::roundToInt(bounds.getHeight() * scale);
    juce::Image image(juce::Image::RGB, width, height, false);
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        auto* display = juce::XWindowSystem::getInstance()->getDisplay();
        auto* shot = XGetImage(display, (::Window)peer->getNativeHandle(), 0, 0, static_cast<unsigned>(width),
                               static_cast<unsigned>(height), ~0ul, ZPixmap);
        if (shot == nullptr)
            return;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const auto pixel = XGetPixel(shot, x, y);
                image.setPixelAt(x, y,
                                 juce::Colour(static_cast<juce::uint8>(pixel >> 16),
                                              static_cast<juce::uint8>(pixel >> 8), static_cast<juce::uint8>(pixel)));
            }
        XDestroyImage(shot);
    }
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat().writeImageToStream(image, out);
}

void BM_PresetMenuLevelPainted(benchmark::State& state)
{
    const auto presets = static_cast<int>(state.range(0));
    const bool flat = state.range(1) != 0;
    const auto scale = static_cast<float>(state.range(2)) / 100.0f;

    makeWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI gui;
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
    {
        state.SkipWithError("needs an X display (DISPLAY), a bare Xvfb will do");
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

    // The editor's look with a count of the menu windows painted; the scheme as the editor has it (the settings'
    // WUMP_MENU_SCHEME picks another, by its place among the built-in ones, for pictures of the menu).
    PaintCountingLook look;
    if (const auto* scheme = std::getenv("WUMP_MENU_SCHEME"))
        editor->applyColourScheme(std::atoi(scheme));
    look.scheme = &editor->getCurrentScheme();
    bar.setLookAndFeel(&look);
    runUntil([&] { return bar.isPresetMenuShaped(); });

    // The pointer waits in the screen's far corner, where no menu opens: a window that appears under it would take
    // its highlight from the pointer, and a row under it would open its level by itself.
    if (const auto* screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        juce::Desktop::setMousePosition(screen->totalArea.getBottomRight() - juce::Point<int>(1, 1));

    std::vector<int> path;
    if (!test_support::presetMenuPath(bar.buildPresetMenu(), presets / 3, path))
    {
        state.SkipWithError("no item of the menu loads the preset");
        bar.setLookAndFeel(nullptr);
        return;
    }
    state.counters["levels"] = static_cast<double>(path.size());
    std::vector<std::vector<double>> levelMs(path.size());
    std::vector<double> slowest;
    auto* peer = editor->getPeer();
    const auto pictures = juce::SystemStats::getEnvironmentVariable("WUMP_MENU_PNG_DIR", {});
    const auto picture = [&](juce::Component* window, size_t level)
    {
        if (pictures.isNotEmpty() && slowest.empty())
            savePicture(*window, juce::File(pictures).getChildFile(juce::String(flat ? "flat" : "folders") + "-scale" +
                                                                   juce::String(state.range(2)) + "-scheme" +
                                                                   juce::String(look.scheme->name) + "-level" +
                                                                   juce::String(level) + ".png"));
    };
    for (auto _ : state)
    {
        double slowestHere = 0.0;
        auto before = look.paintedWhole;
        const auto clicked = Clock::now();
        bar.getPill().triggerClick();
        auto* window = painted(1, look, before);
        if (window == nullptr)
        {
            state.SkipWithError("the menu did not open");
            break;
        }
        const auto top = std::chrono::duration<double, std::milli>(Clock::now() - clicked).count();
        picture(window, 0);
        levelMs[0].push_back(top);
        slowestHere = top;
        for (size_t level = 0; level + 1 < path.size(); ++level)
        {
            state.PauseTiming();
            // As a user's next key comes: after the level above has settled (the server's exposure of its new
            // window painted again, as JUCE paints every exposure).
            settle();
            // A level opened by the keys has its first item highlighted; the top level, opened by a click, none.
            for (int step = level == 0 ? -1 : 0; step < path[level]; ++step)
                peer->handleKeyPress(juce::KeyPress(juce::KeyPress::downKey));
            // The highlight moved is painted before the level is asked for, as it is by the time a user asks.
            for (auto* shown : menuWindows())
                if (auto* shownPeer = shown->getPeer())
                    shownPeer->performAnyPendingRepaintsNow();
            serverHasIt();
            before = look.paintedWhole;
            state.ResumeTiming();
            const auto asked = Clock::now();
            peer->handleKeyPress(juce::KeyPress(juce::KeyPress::rightKey));
            window = painted(level + 2, look, before);
            if (window == nullptr)
            {
                state.SkipWithError(("level " + std::to_string(level + 1) + " did not open").c_str());
                break;
            }
            const auto took = std::chrono::duration<double, std::milli>(Clock::now() - asked).count();
            picture(window, level + 1);
            levelMs[level + 1].push_back(took);
            slowestHere = std::max(slowestHere, took);
        }
        if (state.error_occurred())
            break;
        slowest.push_back(slowestHere);
        state.PauseTiming();
        closeMenus();
        runUntil([&] { return !manager.isRefreshingInBackground() && !bar.getPill().isMenuOpen(); });
        settle();
        state.ResumeTiming();
    }
    // Medians: other work on the machine makes single openings slow now and then.
    for (size_t level = 0; level < levelMs.size(); ++level)
        state.counters["L" + std::to_string(level) + "_ms"] = median(levelMs[level]);
    state.counters["slowest_ms"] = median(slowest);
    state.counters["slowest_max_ms"] = slowest.empty() ? 0.0 : *std::max_element(slowest.begin(), slowest.end());
    bar.setLookAndFeel(nullptr);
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
    ->ArgsProduct({{50000}, {1, 0}, {70, 100, 150, 200, 250}})
    ->Iterations(9)
    ->Unit(benchmark::kMillisecond);
