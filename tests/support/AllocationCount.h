#pragma once

// Counts the heap allocations made on the calling thread while an AllocationCount lives. The test
// program's global operator new is replaced once, in AllocationCount.cpp, to make this possible.
class AllocationCount
{
public:
    AllocationCount();
    ~AllocationCount();
    long operator()() const noexcept;

private:
    long start;
};
