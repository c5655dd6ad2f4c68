#include "support/AllocationCount.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include <dlfcn.h>
#include <pthread.h>

// The test program's own malloc, calloc, realloc, free, aligned allocations and pthread_mutex_lock: the dynamic
// linker looks in the executable first, so every library (JUCE, the C++ library) reaches these. Each counts the
// call when the calling thread is being counted and forwards to the next definition (found with
// dlsym(RTLD_NEXT, ...)), the C library's.
//
// dlsym may itself allocate while it looks the functions up; those few calls are served from a small static
// arena, whose blocks free() recognises and never hands on.
//
// ThreadSanitizer and AddressSanitizer bring their own malloc and call it while they start, before code of
// ours may run; interposing the C functions there crashes at start-up. Under them only operator new and delete
// are counted; the plain build counts everything.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define WUMP_SANITIZER_OWNS_MALLOC 1
#else
#define WUMP_SANITIZER_OWNS_MALLOC 0
#endif

namespace
{
thread_local int countingDepth = 0;
thread_local long heapOperations = 0;
thread_local long locksTaken = 0;
thread_local bool resolvingHere = false;

// With WUMP_TRAP_REALTIME set, a counted call stops the program where it happens, for a debugger's backtrace.
inline void trapIfAsked() noexcept
{
    if (std::getenv("WUMP_TRAP_REALTIME") != nullptr)
        __builtin_trap();
}

inline void countHeap() noexcept
{
    if (countingDepth > 0)
    {
        ++heapOperations;
        trapIfAsked();
    }
}

using MallocFn = void* (*)(std::size_t);
using CallocFn = void* (*)(std::size_t, std::size_t);
using ReallocFn = void* (*)(void*, std::size_t);
using FreeFn = void (*)(void*);
using AlignedAllocFn = void* (*)(std::size_t, std::size_t);
using PosixMemalignFn = int (*)(void**, std::size_t, std::size_t);
using MutexLockFn = int (*)(pthread_mutex_t*);

struct NextFunctions
{
    MallocFn malloc = nullptr;
    CallocFn calloc = nullptr;
    ReallocFn realloc = nullptr;
    FreeFn free = nullptr;
    AlignedAllocFn alignedAlloc = nullptr;
    PosixMemalignFn posixMemalign = nullptr;
    MutexLockFn mutexLock = nullptr;
};

NextFunctions next;
std::atomic<int> resolution{0}; // 0 not yet, 1 under way, 2 done

// The start-up arena: a block is a size header followed by the bytes, aligned as malloc aligns.
constexpr std::size_t arenaSize = 256 * 1024;
constexpr std::size_t arenaAlign = alignof(std::max_align_t);
alignas(arenaAlign) unsigned char arena[arenaSize];
std::atomic<std::size_t> arenaUsed{0};

bool inArena(const void* p) noexcept
{
    const auto* byte = static_cast<const unsigned char*>(p);
    return byte >= arena && byte < arena + arenaSize;
}

void* arenaAllocate(std::size_t size) noexcept
{
    const std::size_t rounded = (size + arenaAlign - 1) / arenaAlign * arenaAlign;
    const std::size_t offset = arenaUsed.fetch_add(rounded + arenaAlign);
    if (offset + rounded + arenaAlign > arenaSize)
        return nullptr;
    std::memcpy(arena + offset, &size, sizeof size);
    return arena + offset + arenaAlign;
}

std::size_t arenaBlockSize(const void* p) noexcept
{
    std::size_t size = 0;
    std::memcpy(&size, static_cast<const unsigned char*>(p) - arenaAlign, sizeof size);
    return size;
}

template <typename Fn> Fn lookUp(const char* name) noexcept
{
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

// The next definitions, or nullptr while this thread is looking them up.
const NextFunctions* nextFunctions() noexcept
{
    if (resolution.load(std::memory_order_acquire) == 2)
        return &next;
    if (resolvingHere)
        return nullptr;

    int expected = 0;
    if (resolution.compare_exchange_strong(expected, 1, std::memory_order_acq_rel))
    {
        resolvingHere = true;
        next.malloc = lookUp<MallocFn>("malloc");
        next.calloc = lookUp<CallocFn>("calloc");
        next.realloc = lookUp<ReallocFn>("realloc");
        next.free = lookUp<FreeFn>("free");
        next.alignedAlloc = lookUp<AlignedAllocFn>("aligned_alloc");
        next.posixMemalign = lookUp<PosixMemalignFn>("posix_memalign");
        next.mutexLock = lookUp<MutexLockFn>("pthread_mutex_lock");
        resolvingHere = false;
        if (next.malloc == nullptr || next.calloc == nullptr || next.realloc == nullptr || next.free == nullptr ||
            next.alignedAlloc == nullptr || next.posixMemalign == nullptr || next.mutexLock == nullptr)
            std::abort();
        resolution.store(2, std::memory_order_release);
        return &next;
    }

    // Another thread is looking them up (it never waits for this one).
    while (resolution.load(std::memory_order_acquire) != 2)
    {
    }
    return &next;
}

void* allocate(std::size_t size, bool mayThrow)
{
#if WUMP_SANITIZER_OWNS_MALLOC
    countHeap(); // malloc is not interposed here
#endif
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr && mayThrow)
        throw std::bad_alloc();
    return p;
}
} // namespace

// ThreadSanitizer calls malloc while it starts, before any of our (instrumented) code may run: under it the C
// functions are left alone and only operator new and delete are counted (see countsCFunctions).
#if !WUMP_SANITIZER_OWNS_MALLOC
extern "C"
{
    void* malloc(std::size_t size)
    {
        countHeap();
        if (const auto* f = nextFunctions())
            return f->malloc(size);
        return arenaAllocate(size);
    }

    void* calloc(std::size_t count, std::size_t size)
    {
        countHeap();
        if (const auto* f = nextFunctions())
            return f->calloc(count, size);
        if (size != 0 && count > SIZE_MAX / size)
            return nullptr;
        return arenaAllocate(count * size); // the arena starts zeroed and is never reused
    }

    void* realloc(void* p, std::size_t size)
    {
        countHeap();
        const auto* f = nextFunctions();
        if (p != nullptr && inArena(p))
        {
            void* moved = f != nullptr ? f->malloc(size) : arenaAllocate(size);
            if (moved != nullptr)
                std::memcpy(moved, p, std::min(size, arenaBlockSize(p)));
            return moved;
        }
        if (f != nullptr)
            return f->realloc(p, size);
        return p == nullptr ? arenaAllocate(size) : nullptr;
    }

    void free(void* p)
    {
        if (p == nullptr)
            return;
        countHeap();
        if (inArena(p))
            return;
        if (const auto* f = nextFunctions())
            f->free(p);
    }

    void* aligned_alloc(std::size_t alignment, std::size_t size)
    {
        countHeap();
        const auto* f = nextFunctions();
        return f != nullptr ? f->alignedAlloc(alignment, size) : nullptr;
    }

    int posix_memalign(void** result, std::size_t alignment, std::size_t size)
    {
        countHeap();
        const auto* f = nextFunctions();
        return f != nullptr ? f->posixMemalign(result, alignment, size) : ENOMEM;
    }

    int pthread_mutex_lock(pthread_mutex_t* mutex)
    {
        if (countingDepth > 0)
        {
            ++locksTaken;
            trapIfAsked();
        }
        if (const auto* f = nextFunctions())
            return f->mutexLock(mutex);
        // A lock taken while this thread looks the functions up: the dynamic linker takes its own locks without
        // coming here, so this lookup does not come back either.
        return lookUp<MutexLockFn>("pthread_mutex_lock")(mutex);
    }
}
#endif

bool AllocationCount::countsCFunctions() noexcept
{
#if WUMP_SANITIZER_OWNS_MALLOC
    return false;
#else
    return true;
#endif
}

AllocationCount::AllocationCount() : heapStart(heapOperations), lockStart(locksTaken)
{
    ++countingDepth;
}

AllocationCount::~AllocationCount()
{
    --countingDepth;
}

long AllocationCount::operator()() const noexcept
{
    return heapOperations - heapStart;
}

long AllocationCount::locks() const noexcept
{
    return locksTaken - lockStart;
}

// operator new and delete come here too, so a sanitizer's own operator new cannot pass the count by.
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
namespace
{
void release(void* p) noexcept
{
#if WUMP_SANITIZER_OWNS_MALLOC
    if (p != nullptr)
        countHeap(); // free is not interposed here
#endif
    std::free(p);
}
} // namespace

void operator delete(void* p) noexcept
{
    release(p);
}
void operator delete[](void* p) noexcept
{
    release(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    release(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    release(p);
}
