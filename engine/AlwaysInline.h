#pragma once

// For the few small per-sample steps that must stay inside the loops that call them.
#if defined(__GNUC__)
 #define KORVANE_ALWAYS_INLINE inline __attribute__ ((always_inline))
#elif defined(_MSC_VER)
 #define KORVANE_ALWAYS_INLINE __forceinline
#else
 #define KORVANE_ALWAYS_INLINE inline
#endif
