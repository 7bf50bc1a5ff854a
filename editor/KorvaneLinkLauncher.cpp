/*
 * Checks each address before handing it to the current launcher. open checks the address with
 * isSafeAddress and then calls the launcher that current() holds. That launcher is a
 * function-local static that starts as the system launcher, and replace swaps it.
 */
#include "editor/KorvaneLinkLauncher.h"

namespace KorvaneGUI::LinkLauncher
{
namespace
{
void launchInSystem (const juce::String& address)
{
    // A mail address goes to the default mail client.
    juce::URL (address).launchInDefaultBrowser();
}

Function& current()
{
    static Function launcher { launchInSystem };
    return launcher;
}

bool isPlainAddressCharacter (juce::juce_wchar c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;

    // The zero character is rejected explicitly rather than looked up in the list.
    return c != 0 && juce::CharPointer_ASCII ("-._~:/?#@=&%+,").indexOf (c) >= 0;
}
} // namespace

bool isSafeAddress (const juce::String& address)
{
    const auto hasScheme = address.startsWith ("https://") ? address.length() > 8
                                                            : address.startsWith ("mailto:") && address.length() > 7;

    if (! hasScheme)
        return false;

    for (auto p = address.getCharPointer(); ! p.isEmpty(); ++p)
        if (! isPlainAddressCharacter (*p))
            return false;

    return true;
}

bool open (const juce::String& address)
{
    if (! isSafeAddress (address) || current() == nullptr)
        return false;

    current() (address);
    return true;
}

Function replace (Function launcher)
{
    auto previous = std::move (current());
    // Replacing with an empty function restores the system launcher, so replace never leaves
    // current() empty.
    current() = launcher != nullptr ? std::move (launcher) : Function { launchInSystem };
    return previous;
}
} // namespace KorvaneGUI::LinkLauncher
