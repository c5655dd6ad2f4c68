// The heap of a host that loads the built WUMP.vst3, keeps one instance and opens the editors of 300 more one
// after another, each in a real window that it then closes, deleting the instance: the heap after the 20th,
// 100th and 300th opening. Needs an X server (scripts/bench-editor-cpu.sh starts one):
//   WUMP_BENCH_FILTER=BM_Vst3EditorHeap WUMP_BENCH_RUNS=1 scripts/bench-editor-cpu.sh
// JUCE's own X connection is looked after by this host, so it needs JUCE's X headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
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

int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

// Runs the message loop until the condition holds, at most 30 s.
bool runUntil(const std::function<bool()>& done)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    return true;
}

// Every message posted so far, and what those post in turn, three deep, has run.
void drain()
{
    for (int round = 0; round < 3; ++round)
    {
        auto arrived = std::make_shared<bool>(false);
        juce::MessageManager::callAsync([arrived] { *arrived = true; });
        runUntil([arrived] { return *arrived; });
    }
}

class Host
{
public:
    Host() : x(XOpenDisplay(nullptr))
    {
        format.findAllTypesForFile(
            descriptions, juce::File(WUMP_VST3_BINARY_DIR).getParentDirectory().getParentDirectory().getFullPathName());
    }

    ~Host()
    {
        if (x != nullptr)
            XCloseDisplay(x);
    }

    std::unique_ptr<juce::AudioPluginInstance> createInstance()
    {
        if (descriptions.isEmpty() || x == nullptr)
            return {};
        juce::String error;
        auto instance = format.createInstanceFromDescription(*descriptions[0], 48000.0, 512, error);
        if (instance != nullptr)
            instance->prepareToPlay(48000.0, 512);
        return instance;
    }

    // Opens a fresh instance's editor in a top-level window, waits until the plug-in's view is painted on the
    // server, then closes the window and deletes the instance. False when the view never appeared.
    bool openAndClose()
    {
        auto instance = createInstance();
        auto* editor = instance != nullptr ? instance->createEditorIfNeeded() : nullptr;
        if (editor == nullptr)
            return false;
        auto window = std::make_unique<juce::DocumentWindow>("WUMP host", juce::Colours::black, 0, true);
        window->setContentOwned(editor, true);
        window->setTopLeftPosition(40, 40);
        window->setVisible(true);
        XSetErrorHandler(ignoreXError);
        const bool shown = runUntil([&] { return window->getPeer() != nullptr && pluginViewIsMapped(*window); });
        // JUCE 7.0.5's host-side embedding posts messages that point at the window: they run before it goes.
        drain();
        window.reset();
        drain();
        instance.reset();
        drain();
        // JUCE 7.0.5 reads its X connection only when the socket has data, so events that its own XSync calls
        // have read stay queued for good; with no window of the host left they are for windows that are gone.
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        XSync(juce::XWindowSystem::getInstance()->getDisplay(), True);
        return shown;
    }

private:
    // What the server shows is asked on a connection of the host's own, so JUCE's queue gets no more events.
    bool isViewable(::Window w)
    {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(x, w, &attributes) != 0 && attributes.map_state == IsViewable;
    }

    bool hasViewableDescendant(::Window w, int depth)
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(x, w, &root, &parent, &children, &count) == 0)
            return false;
        bool found = false;
        for (unsigned int i = 0; i < count && !found; ++i)
            found = isViewable(children[i]) && (depth <= 1 || hasViewableDescendant(children[i], depth - 1));
        if (children != nullptr)
            XFree(children);
        return found;
    }

    bool pluginViewIsMapped(juce::Component& window)
    {
        XSync(x, False);
        const auto host = (::Window)window.getPeer()->getNativeHandle();
        return isViewable(host) && hasViewableDescendant(host, 2);
    }

    ::Display* x = nullptr;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
};

void BM_Vst3EditorHeap(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        state.SkipWithError("no X display");
        return;
    }
    const int openings = (int)state.range(0);
    double at20 = 0.0, at100 = 0.0, atLast = 0.0, seconds = 0.0;
    for (auto _ : state)
    {
        Host host;
        const auto kept = host.createInstance(); // keeps the plug-in loaded between the openings
        if (kept == nullptr)
        {
            state.SkipWithError("the bundle did not load");
            return;
        }
        const auto started = std::chrono::steady_clock::now();
        for (int i = 1; i <= openings; ++i)
        {
            if (!host.openAndClose())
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
