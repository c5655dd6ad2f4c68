#include "support/AllocationCount.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local bool counting = false;
thread_local long allocations = 0;

void* allocate(std::size_t size, bool mayThrow)
{
    if (counting)
        ++allocations;
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr && mayThrow)
        throw std::bad_alloc();
    return p;
}
} // namespace

AllocationCount::AllocationCount() : start(allocations)
{
    counting = true;
}

AllocationCount::~AllocationCount()
{
    counting = false;
}

long AllocationCount::operator()() const noexcept
{
    return allocations - start;
}

void* operator new(std::size_t size)
{
    return allocate(size, true);
}
void* operator new[](std::size_t size)
{
    return allocate(size, true);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size, false);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size, false);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
