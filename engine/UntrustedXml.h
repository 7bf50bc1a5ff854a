#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace OstrandPresets
{
/** Host states and preset files are a few KB; anything far larger is refused unread. */
constexpr size_t maxUntrustedXmlBytes = 256 * 1024;

/** Real documents nest four levels at most; the parser recurses once per level. */
constexpr int maxUntrustedXmlDepth = 32;

/** Parses XML that came from outside (a project, a downloaded preset).

    JUCE's parser expands DTD entities recursively and recurses once per element level, so a
    tiny self-referencing entity or a deeply nested document can overflow the stack. Text that
    is too large, carries a DTD or entity declaration (or any other markup declaration), or
    nests deeper than the bound is refused before the parser sees it. Returns nullptr when
    refused or unparsable.

    The bytes are UTF-8, with or without a byte-order mark, or UTF-16 of either byte order
    behind its byte-order mark, as text editors save them. */
std::unique_ptr<juce::XmlElement> parseUntrustedXml (const void* data, size_t numBytes);
} // namespace OstrandPresets
