#pragma once

/** Counts heap allocations made on the current thread while a scope is alive. The test binary
    replaces the global operator new to make this possible. */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    int count() const;

private:
    int startCount;
};
