#pragma once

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
} // namespace KorvaneDSP
