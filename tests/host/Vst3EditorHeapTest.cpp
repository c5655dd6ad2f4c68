// What a host's process keeps of the editors it has opened: a host that loads the built WUMP.vst3 and keeps one
// instance alive (so the plug-in stays loaded and its JUCE initialised) creates one instance after another, opens
// each one's editor in a real top-level window on an X server, closes it and deletes the instance. Once the first
// openings have made whatever the plug-in makes once, the heap must stay where it is: an opening that leaves a few
// kilobytes behind (a typeface made again, with JUCE's glyph caches keeping the copies) grows it by megabytes over
// a session.
#include "BundleHostTest.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer's allocator keeps its own books (its runtime has this; not every compiler ships the header).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace
{
// Bytes the process has allocated and not freed, both JUCE copies' and the host's alike.
double heapBytes()
{
#if defined(__SANITIZE_ADDRESS__)
    return (double)__sanitizer_get_current_allocated_bytes();
#else
    const auto info = mallinfo2();
    return (double)(info.uordblks + info.hblkhd);
#endif
}

class Vst3EditorHeap : public BundleHostTest
{
protected:
    static std::unique_ptr<juce::AudioPluginInstance> createInstance()
    {
        juce::String error;
        auto instance = host->createInstance(error);
        EXPECT_NE(instance, nullptr) << error;
        return instance;
    }
};
} // namespace

TEST_F(Vst3EditorHeap, EditorsOpenedOneAfterAnotherKeepNothing)
{
    // The instance the host keeps: with it the plug-in stays loaded and its JUCE running between the openings.
    const auto kept = createInstance();
    ASSERT_NE(kept, nullptr);

    // By the twentieth opening whatever the plug-in makes once exists and JUCE's caches have their sizes. From
    // there on, an opening that kept 3 KB would add 0.24 MB by the hundredth; the host's own allocations move the
    // heap by a few kilobytes over the same openings. Under AddressSanitizer an opening takes four times as long,
    // and the sanitizer's count of the heap is exact, so thirty openings after the twentieth show the same 3 KB
    // an opening against the same bound per opening.
#if defined(__SANITIZE_ADDRESS__)
    constexpr int settled = 20, openings = 50;
#else
    constexpr int settled = 20, openings = 100;
#endif
    constexpr double boundBytesPerOpening = 192.0 * 1024.0 / 80.0;
    constexpr double boundBytes = boundBytesPerOpening * (openings - settled);
    const auto started = std::chrono::steady_clock::now();
    double heapAtSettled = 0.0;
    for (int i = 1; i <= openings; ++i)
    {
        ASSERT_TRUE(host->openAndCloseAnEditor())
            << "opening " << i << ": the plug-in's view never appeared or the message queue did not drain";
        if (i == settled)
            heapAtSettled = heapBytes();
    }
    const double growth = heapBytes() - heapAtSettled;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("heap at opening %d: %.2f MB; at opening %d: %.1f KB more (%d openings in %.1f s)\n", settled,
                heapAtSettled / 1048576.0, openings, growth / 1024.0, openings, seconds);
    EXPECT_LT(growth, boundBytes) << "the heap grew by " << growth / 1024.0 << " KB from opening " << settled
                                  << " to opening " << openings;
}
