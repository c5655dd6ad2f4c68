#pragma once

// Counts what the calling thread does that a real-time thread must not, while an AllocationCount lives there:
// heap operations (operator new and delete, malloc, calloc, realloc, aligned allocations and free) and mutex locks
// (pthread_mutex_lock, which is what std::mutex and juce::CriticalSection come down to). Other threads are not
// counted. The test program interposes those functions once, in AllocationCount.cpp, and forwards each call to
// the implementation it would otherwise have reached (the C library's, or a sanitizer's). To see where a counted
// call comes from, run the test under a debugger with WUMP_TRAP_REALTIME set: the call traps where it is made.
class AllocationCount
{
public:
    AllocationCount();
    ~AllocationCount();

    AllocationCount(const AllocationCount&) = delete;
    AllocationCount& operator=(const AllocationCount&) = delete;

    // Heap operations since construction.
    long operator()() const noexcept;

    // Mutex locks taken since construction.
    long locks() const noexcept;

    // False under ThreadSanitizer and AddressSanitizer, where the C functions cannot be interposed: there only
    // operator new and delete are counted, and no lock.
    static bool countsCFunctions() noexcept;

private:
    long heapStart;
    long lockStart;
};
