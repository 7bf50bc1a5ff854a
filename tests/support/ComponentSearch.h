#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** Finding the editor's widgets the way a test names them: by type, title or any other test,
    anywhere below a root component, in depth-first order (a parent before its children). */
namespace ComponentSearch
{
/** The first component of type T below `root` for which `matches` holds, or nullptr. */
template <typename T = juce::Component>
T* findFirst (juce::Component& root, const std::function<bool (juce::Component&)>& matches = [] (juce::Component&) { return true; })
{
    for (auto* child : root.getChildren())
    {
        if (auto* found = dynamic_cast<T*> (child); found != nullptr && matches (*child))
            return found;
        if (auto* inside = findFirst<T> (*child, matches))
            return inside;
    }
    return nullptr;
}

/** Every component of type T below `root`. */
template <typename T>
std::vector<T*> findAll (juce::Component& root)
{
    std::vector<T*> found;
    for (auto* child : root.getChildren())
    {
        if (auto* match = dynamic_cast<T*> (child))
            found.push_back (match);
        const auto inside = findAll<T> (*child);
        found.insert (found.end(), inside.begin(), inside.end());
    }
    return found;
}

/** The first component below `root` with this accessibility title, or nullptr. */
inline juce::Component* findByTitle (juce::Component& root, const juce::String& title)
{
    return findFirst (root, [&title] (juce::Component& c) { return c.getTitle() == title; });
}
} // namespace ComponentSearch
