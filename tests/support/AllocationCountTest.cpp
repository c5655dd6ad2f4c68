#include "support/AllocationCount.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

// The real-time checks are only as good as the count: it must see the C allocation calls that JUCE's buffers use and
// the locks under std::mutex and juce::CriticalSection, and nothing of other threads.
namespace
{
// Where the pointers go, so the compiler cannot drop an allocation whose result nobody uses.
void* volatile sink = nullptr;
int* volatile intSink = nullptr;
} // namespace

TEST(AllocationCount, SeesEveryHeapCallOnThisThread)
{
    if (!AllocationCount::countsCFunctions())
        GTEST_SKIP() << "the C allocation functions are not interposed under this sanitizer";
    long heap = 0, locks = 0;
    {
        AllocationCount count;
        sink = std::malloc(64);
        void* a = sink;
        sink = std::calloc(4, 16);
        void* b = sink;
        sink = std::realloc(a, 4096);
        std::free(sink);
        std::free(b);
        heap = count();
        locks = count.locks();
    }
    EXPECT_EQ(heap, 5);
    EXPECT_EQ(locks, 0);

    {
        AllocationCount count;
        juce::HeapBlock<float> block;
        block.allocate(256, true);
        sink = block.get();
        heap = count();
    }
    EXPECT_EQ(heap, 1);

    {
        AllocationCount count;
        intSink = new int(3);
        delete intSink;
        heap = count();
    }
    EXPECT_EQ(heap, 2);
}

TEST(AllocationCount, SeesEveryMutexLockOnThisThread)
{
    if (!AllocationCount::countsCFunctions())
        GTEST_SKIP() << "pthread_mutex_lock is not interposed under this sanitizer";
    std::mutex standard;
    juce::CriticalSection critical;
    AllocationCount count;
    {
        const std::lock_guard<std::mutex> lock(standard);
        const juce::ScopedLock scoped(critical);
    }
    EXPECT_EQ(count.locks(), 2);
    EXPECT_EQ(count(), 0);
}

TEST(AllocationCount, CountsOnlyTheThreadBeingChecked)
{
    std::atomic<int> stage{0};
    std::thread other(
        [&stage]
        {
            while (stage.load() == 0)
                std::this_thread::yield();
            {
                std::mutex m;
                const std::lock_guard<std::mutex> lock(m);
                std::free(std::malloc(32));
            }
            stage = 2;
        });
    {
        AllocationCount count;
        stage = 1;
        while (stage.load() != 2)
            std::this_thread::yield();
        EXPECT_EQ(count(), 0);
        EXPECT_EQ(count.locks(), 0);
    }
    other.join();
}
