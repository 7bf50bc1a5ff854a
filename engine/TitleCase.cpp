/*
 * Lower-cases the text, splits it at each single space, capitalises each word's first letter and
 * rejoins the words with spaces.
 */
#include "engine/TitleCase.h"

namespace KorvaneText
{
juce::String titleCase (const juce::String& text)
{
    juce::StringArray words;
    auto rest = text.toLowerCase();
    for (;;)
    {
        const auto space = rest.indexOfChar (' ');
        // Adjacent spaces give empty words, so the join puts every space back.
        words.add (space < 0 ? rest : rest.substring (0, space));
        if (space < 0)
            break;
        rest = rest.substring (space + 1);
    }

    for (auto& word : words)
        if (word.isNotEmpty())
            word = juce::String::charToString (juce::CharacterFunctions::toUpperCase (word[0])) + word.substring (1);

    return words.joinIntoString (" ");
}
} // namespace KorvaneText
