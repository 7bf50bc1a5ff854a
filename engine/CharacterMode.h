#pragma once

#include <algorithm>
#include <cmath>

namespace KorvaneDSP
{
/** The four saturation characters, in the order of each band's Mode parameter. */
enum class CharacterMode
{
    Soft = 0,
    Warm,
    Punchy,
    Vintage
};

constexpr int numCharacterModes = 4;

/** Display names in CharacterMode order; these are also the Mode parameters' choice texts. */
inline constexpr const char* characterModeNames[numCharacterModes] { "Soft", "Warm", "Punchy", "Vintage" };

/** A Mode parameter's raw value as a character, truncated like a choice index.

    A value that is not finite means the parameter's default (Soft), and one beyond the choices
    is held to the nearest one: converting such a float to int would be undefined behaviour.
*/
inline CharacterMode characterModeFromRaw (float raw) noexcept
{
    if (! std::isfinite (raw))
        return CharacterMode::Soft;

    return static_cast<CharacterMode> (static_cast<int> (std::clamp (raw, 0.0f, static_cast<float> (numCharacterModes - 1))));
}
} // namespace KorvaneDSP
