#include "engine/UntrustedXml.h"

#include <cstring>

namespace OstrandPresets
{
namespace
{
bool startsWith (const char* p, size_t available, const char* prefix)
{
    const auto length = std::strlen (prefix);
    return available >= length && std::memcmp (p, prefix, length) == 0;
}

bool containsIgnoringCase (const char* p, size_t numBytes, const char* needle)
{
    const auto length = std::strlen (needle);

    for (size_t i = 0; i + length <= numBytes; ++i)
    {
        size_t k = 0;
        while (k < length && juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) (unsigned char) p[i + k])
                                 == (juce::juce_wchar) (unsigned char) needle[k])
            ++k;

        if (k == length)
            return true;
    }

    return false;
}

/** Index just past the terminator, or numBytes + 1 when it never comes. */
size_t skipPast (const char* p, size_t numBytes, size_t from, const char* terminator)
{
    const auto length = std::strlen (terminator);

    for (size_t i = from; i + length <= numBytes; ++i)
        if (std::memcmp (p + i, terminator, length) == 0)
            return i + length;

    return numBytes + 1;
}

/** A conservative markup scan: every '<' outside comments, processing instructions, CDATA and
    quoted attribute values counts, so it never sees less nesting than the parser would. */
bool hasSafeStructure (const char* p, size_t numBytes)
{
    int depth = 0;
    size_t i = 0;

    while (i < numBytes)
    {
        if (p[i] != '<')
        {
            ++i;
            continue;
        }

        const auto rest = numBytes - i;

        if (startsWith (p + i, rest, "<?"))
            i = skipPast (p, numBytes, i + 2, "?>");
        else if (startsWith (p + i, rest, "<!--"))
            i = skipPast (p, numBytes, i + 4, "-->");
        else if (startsWith (p + i, rest, "<![CDATA["))
            i = skipPast (p, numBytes, i + 9, "]]>");
        else if (startsWith (p + i, rest, "<!"))
            return false;
        else if (startsWith (p + i, rest, "</"))
        {
            depth = juce::jmax (0, depth - 1);
            i = skipPast (p, numBytes, i + 2, ">");
        }
        else
        {
            char quote = 0;
            size_t k = i + 1;

            for (; k < numBytes; ++k)
            {
                if (quote != 0)
                {
                    if (p[k] == quote)
                        quote = 0;
                }
                else if (p[k] == '"' || p[k] == '\'')
                {
                    quote = p[k];
                }
                else if (p[k] == '>')
                {
                    break;
                }
            }

            if (k >= numBytes)
                return false;

            if (p[k - 1] != '/' && ++depth > maxUntrustedXmlDepth)
                return false;

            i = k + 1;
        }

        if (i > numBytes)
            return false;
    }

    return true;
}
} // namespace

std::unique_ptr<juce::XmlElement> parseUntrustedXml (const void* utf8, size_t numBytes)
{
    if (utf8 == nullptr || numBytes == 0 || numBytes > maxUntrustedXmlBytes)
        return {};

    const auto* text = static_cast<const char*> (utf8);

    if (containsIgnoringCase (text, numBytes, "<!DOCTYPE") || containsIgnoringCase (text, numBytes, "<!ENTITY")
        || ! hasSafeStructure (text, numBytes))
        return {};

    // A multi-byte sequence cut off at the end must not make the decoder read past the data.
    juce::HeapBlock<char> padded (numBytes + 4, true);
    std::memcpy (padded.get(), text, numBytes);

    const juce::String document (juce::CharPointer_UTF8 (padded.get()), juce::CharPointer_UTF8 (padded.get() + numBytes));
    return juce::parseXML (document);
}
} // namespace OstrandPresets
