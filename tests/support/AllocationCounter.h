#pragma once

/** Counts heap allocations and frees made on the current thread while a scope is alive: every
    malloc, calloc, realloc, aligned_alloc, posix_memalign and memalign, and operator new, which
    goes through them. The test binary interposes the C allocator to make this possible (or, in a
    sanitizer build, installs the sanitizer's allocation hooks). */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    int count() const;
    int frees() const;

private:
    int startCount, startFrees;
};
