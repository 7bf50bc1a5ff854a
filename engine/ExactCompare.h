#pragma once

#include <cmath>
#include <functional>

namespace KorvaneDSP
{
/** Bitwise-intent float equality for the places where the engine means it: a ramp retargets only on
    a value that really differs, and a gate of exactly 1 is skipped. */
template <typename T>
inline bool exactlyEqual (T a, T b) noexcept
{
    return std::equal_to<T>() (a, b);
}

/** A parameter value that isn't finite stands for the parameter's default. */
inline float finiteOr (float value, float fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}
} // namespace KorvaneDSP
