#include "support/AllocationCounter.h"

#include <cerrno>
#include <cstddef>

namespace
{
// Plain ints in the executable's static TLS: touching them never allocates.
thread_local int allocationsOnThisThread = 0;
thread_local int freesOnThisThread = 0;
thread_local int countingDepth = 0;

void noteAllocation()
{
    if (countingDepth > 0)
        ++allocationsOnThisThread;
}

void noteFree (const volatile void* p)
{
    if (countingDepth > 0 && p != nullptr)
        ++freesOnThisThread;
}
} // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

// The sanitizers own malloc; they report every allocation and free of their allocator to these hooks.
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, std::size_t),
                                                           void (*) (const volatile void*));

namespace
{
void mallocHook (const volatile void*, std::size_t) { noteAllocation(); }
void freeHook (const volatile void* p) { noteFree (p); }

[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (mallocHook, freeHook);
} // namespace

#else

// glibc's own entry points: the replacements below count, then forward. libstdc++'s operator new
// and every shared library's malloc resolve to these, since the executable exports them.
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);

void* malloc (std::size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* p, std::size_t size)
{
    noteAllocation();
    return __libc_realloc (p, size);
}

void* memalign (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    noteAllocation();
    if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    auto* p = __libc_memalign (alignment, size);
    if (p == nullptr && size != 0)
        return ENOMEM;
    *result = p;
    return 0;
}

void free (void* p)
{
    noteFree (p);
    __libc_free (p);
}
}

#endif

ScopedAllocationCounter::ScopedAllocationCounter() : startCount (allocationsOnThisThread), startFrees (freesOnThisThread)
{
    ++countingDepth;
}

ScopedAllocationCounter::~ScopedAllocationCounter() { --countingDepth; }
int ScopedAllocationCounter::count() const { return allocationsOnThisThread - startCount; }
int ScopedAllocationCounter::frees() const { return freesOnThisThread - startFrees; }
