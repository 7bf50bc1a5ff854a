#pragma once

#include "editor/KorvaneLinkLauncher.h"

/** For its lifetime, the addresses the editor opens are recorded here instead of reaching a browser. */
struct RecordedLinks
{
    RecordedLinks()
        : previous (KorvaneGUI::LinkLauncher::replace ([this] (const juce::String& address) { opened.add (address); }))
    {
    }

    ~RecordedLinks() { KorvaneGUI::LinkLauncher::replace (std::move (previous)); }

    juce::StringArray opened;
    KorvaneGUI::LinkLauncher::Function previous;

    JUCE_DECLARE_NON_COPYABLE (RecordedLinks)
};
