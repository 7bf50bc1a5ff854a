/*
 * Screens XML that came from outside before JUCE's parser sees it. parseUntrustedXml caps the raw
 * size, converts UTF-16 behind a byte-order mark to UTF-8 or strips a UTF-8 mark, and passes UTF-8
 * bytes to parseUtf8. That refuses empty text, any DOCTYPE or ENTITY text in any letter case, and
 * markup that hasSafeStructure finds unclosed or too deep. Only then does it copy the bytes into a
 * zero-padded buffer and parse them.
 */
#include "engine/UntrustedXml.h"

#include <cstring>
#include <vector>

namespace OstrandPresets
{
namespace
{
bool startsWith (const char* p, size_t available, const char* prefix)
{
    const auto length = std::strlen (prefix);
    return available >= length && std::memcmp (p, prefix, length) == 0;
}

// Only the haystack is upper-cased, so needles must already be upper-case ASCII, as both callers'
// are; a match anywhere, even inside a comment or attribute, counts.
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

    // Returning one past the end lets the caller's i > numBytes check tell a missing terminator
    // from one that ends exactly at the last byte.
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

        // The '<!--' and '<![CDATA[' forms are tried before the bare '<!', so only other markup
        // declarations reach the refusal.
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
            // Clamped at zero, so stray closing tags can't buy room for deeper nesting later.
            depth = juce::jmax (0, depth - 1);
            i = skipPast (p, numBytes, i + 2, ">");
        }
        else
        {
            // Scans to the tag's closing '>', skipping any '>' inside quoted attribute values; a
            // tag that never closes refuses the text.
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

            // A tag ending in '/>' closes itself and adds no depth; with the bound at 32, the 33rd
            // open tag without a closer is refused.
            if (p[k - 1] != '/' && ++depth > maxUntrustedXmlDepth)
                return false;

            i = k + 1;
        }

        // Only reached when skipPast found no terminator, so an unclosed instruction, comment,
        // CDATA section or closing tag is refused.
        if (i > numBytes)
            return false;
    }

    return true;
}

/** UTF-16 behind a byte-order mark, as UTF-8. Surrogate pairs combine; a lone surrogate becomes
    U+FFFD; a NUL ends the text, as it would in the parser. */
juce::String decodeUtf16 (const unsigned char* bytes, size_t numBytes)
{
    // Byte 0 is 0xfe only for the big-endian mark FE FF; the loop starts at 2 to skip the mark,
    // and a trailing odd byte is dropped.
    const auto bigEndian = bytes[0] == 0xfe;
    const auto unitAt = [&] (size_t i)
    {
        const auto a = (juce::uint32) bytes[i], b = (juce::uint32) bytes[i + 1];
        return bigEndian ? (a << 8) | b : (b << 8) | a;
    };

    std::vector<juce::juce_wchar> text;
    text.reserve (numBytes / 2 + 1);

    for (size_t i = 2; i + 1 < numBytes; i += 2)
    {
        auto c = unitAt (i);

        if (c == 0)
            break;

        // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the low unit is
        // skipped.
        if (c >= 0xd800 && c < 0xdc00 && i + 3 < numBytes && unitAt (i + 2) >= 0xdc00 && unitAt (i + 2) < 0xe000)
        {
            c = 0x10000 + ((c - 0xd800) << 10) + (unitAt (i + 2) - 0xdc00);
            i += 2;
        }
        else if (c >= 0xd800 && c < 0xe000)
        {
            c = 0xfffd;
        }

        text.push_back ((juce::juce_wchar) c);
    }

    text.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (text.data()));
}

std::unique_ptr<juce::XmlElement> parseUtf8 (const char* text, size_t numBytes)
{
    if (numBytes == 0 || containsIgnoringCase (text, numBytes, "<!DOCTYPE") || containsIgnoringCase (text, numBytes, "<!ENTITY")
        || ! hasSafeStructure (text, numBytes))
        return {};

    // A multi-byte sequence cut off at the end must not make the decoder read past the data.
    juce::HeapBlock<char> padded (numBytes + 4, true);
    std::memcpy (padded.get(), text, numBytes);

    // The end pointer bounds the string at numBytes, so the padding never becomes text.
    const juce::String document (juce::CharPointer_UTF8 (padded.get()), juce::CharPointer_UTF8 (padded.get() + numBytes));
    return juce::parseXML (document);
}
} // namespace

std::unique_ptr<juce::XmlElement> parseUntrustedXml (const void* data, size_t numBytes)
{
    // The limit applies to the raw bytes, before any UTF-16 conversion.
    if (data == nullptr || numBytes == 0 || numBytes > maxUntrustedXmlBytes)
        return {};

    const auto* bytes = static_cast<const unsigned char*> (data);

    // The checks below read UTF-8, so other encodings are converted before anything is checked.
    if (numBytes >= 2 && ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff)))
    {
        const auto text = decodeUtf16 (bytes, numBytes);
        return parseUtf8 (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    if (numBytes >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
        return parseUtf8 (static_cast<const char*> (data) + 3, numBytes - 3);

    return parseUtf8 (static_cast<const char*> (data), numBytes);
}
} // namespace OstrandPresets
